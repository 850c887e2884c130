// quaternion (x, y, z, w; axis-angle and yaw-pitch-roll rotations) and color
// (r, g, b, a; constructors only).

#include <initializer_list>
#include <new>
#include <utility>

#include "script/registration_helpers.h"
#include "scriptapi/math_api_parts.h"
#include "scriptapi/math_types.h"

namespace dp {

namespace {

using Q = D3DXQUATERNION;
using C = D3DXCOLOR;

// The default is the identity rotation (w = 1), not all zeros, unlike color's default constructor.
void quaternionIdentity(Q* self) { new (self) Q(0.0f, 0.0f, 0.0f, 1.0f); }
// The floats come by const reference to match the "float &in" parameters of the script
// declaration.
void quaternionXYZW(const float& x, const float& y, const float& z, const float& w, Q* self) {
    new (self) Q(x, y, z, w);
}
// Writes the axis and the angle through the script's out references and leaves the quaternion
// unchanged.
void toAxisAngle(D3DXVECTOR3& axis, float& angle, const Q* self) { D3DXQuaternionToAxisAngle(self, &axis, &angle); }
// Both rotation setters replace the value; they do not combine with it.
void rotateAxisAngle(const D3DXVECTOR3& axis, const float& angle, Q* self) {
    D3DXQuaternionRotationAxis(self, &axis, angle);
}
// Follows the D3DX convention, so the three angles are in radians.
void rotateYawPitchRoll(float yaw, float pitch, float roll, Q* self) {
    D3DXQuaternionRotationYawPitchRoll(self, yaw, pitch, roll);
}

// The engine leaves a default-constructed color unset; zero it for
// repeatable runs.
void colorDefault(C* self) { new (self) C(0.0f, 0.0f, 0.0f, 0.0f); }
// Takes floats by value, matching this constructor's plain "float" declaration.
void colorRGBA(float r, float g, float b, float a, C* self) { new (self) C(r, g, b, a); }

} // namespace

void registerQuaternionApi(asIScriptEngine* engine) {
    // The offsets 0, 4, 8 and 12 are the four consecutive floats x, y, z and w, so scripts read
    // and write the members in place.
    for (auto [decl, offset] : {std::pair{"float x", 0}, {"float y", 4}, {"float z", 8}, {"float w", 12}})
        registerObjectProperty(engine, "quaternion", decl, offset);
    auto behaviour = [&](const char* decl, const asSFuncPtr& f) {
        registerBehaviour(engine, "quaternion", asBEHAVE_CONSTRUCT, decl, f);
    };
    behaviour("void f()", asFUNCTION(quaternionIdentity));
    behaviour("void f(float &in,float &in,float &in,float &in)", asFUNCTION(quaternionXYZW));
    auto method = [&](const char* decl, const asSFuncPtr& f) {
        registerMethod(engine, "quaternion", decl, f);
    };
    method("void toAxisAngle(vector3 &out,float &out)", asFUNCTION(toAxisAngle));
    method("void rotateAxisAngle(vector3 &in,float &in)", asFUNCTION(rotateAxisAngle));
    method("void rotateYawPitchRoll(float,float,float)", asFUNCTION(rotateYawPitchRoll));
}

void registerColorApi(asIScriptEngine* engine) {
    // Same layout as the quaternion: r, g, b and a as four consecutive floats.
    for (auto [decl, offset] : {std::pair{"float r", 0}, {"float g", 4}, {"float b", 8}, {"float a", 12}})
        registerObjectProperty(engine, "color", decl, offset);
    auto behaviour = [&](const char* decl, const asSFuncPtr& f) {
        registerBehaviour(engine, "color", asBEHAVE_CONSTRUCT, decl, f);
    };
    behaviour("void f()", asFUNCTION(colorDefault));
    behaviour("void f(float,float,float,float)", asFUNCTION(colorRGBA));
}

} // namespace dp

// vector3: fields x, y, z; length, normalisation, angles, projection, the
// arithmetic operators and the global dot and cross.

#include <cmath>
#include <initializer_list>
#include <new>

#include "script/registration_helpers.h"
#include "scriptapi/math_api_parts.h"
#include "scriptapi/math_types.h"
#include "scriptapi/vector3_ops.h"

namespace dp {

namespace {

using V3 = D3DXVECTOR3;

// The engine leaves a default-constructed vector3 unset; we zero it so a
// script that reads before writing at least sees the same value every run.
void constructDefault(V3* self) { new (self) V3(0.0f, 0.0f, 0.0f); }
// The components arrive by reference because the script declaration uses float &in.
void constructXYZ(const float& x, const float& y, const float& z, V3* self) { new (self) V3(x, y, z); }

float length(const V3* self) { return D3DXVec3Length(self); }
float lengthSq(const V3* self) { return D3DXVec3LengthSq(self); }
// Source and destination are the same vector, so the vector is normalised in place.
void normalize(V3* self) { D3DXVec3Normalize(self, self); }
float getAngleTo(const V3& other, const V3* self) { return dp::vector3AngleBetween(*self, other); }
V3 projectOn(const V3& other, const V3* self) { return dp::vector3ProjectOnto(*self, other); }

// Each of these returns a new vector3 and leaves self unchanged.
V3 add(const V3& b, const V3* a) { return V3(a->x + b.x, a->y + b.y, a->z + b.z); }
V3 subtract(const V3& b, const V3* a) { return V3(a->x - b.x, a->y - b.y, a->z - b.z); }
V3 scale(const float& f, const V3* a) { return V3(a->x * f, a->y * f, a->z * f); }
V3 divide(const float& f, const V3* a) { return dp::vector3Divide(*a, f); }
// Backs vector3 * matrix4. The point is treated as (x, y, z, 1) and the resulting w is discarded.
V3 transform(const D3DXMATRIX& m, const V3* a) { return dp::vector3TransformDropW(*a, m); }

float dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Example: (1,0,0) cross (0,1,0) gives (0,0,1). The separate output vector keeps the inputs from
// being overwritten while they are read.
V3 cross(const V3& a, const V3& b) {
    V3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

} // namespace

void registerVector3Api(asIScriptEngine* engine) {
    struct Property {
        const char* decl;
        // Byte offsets of the three floats in D3DXVECTOR3: x at 0, y at 4, z at 8.
        int offset;
    };
    for (const Property& p : {Property{"float x", 0}, Property{"float y", 4}, Property{"float z", 8}})
        registerObjectProperty(engine, "vector3", p.decl, p.offset);

    auto behaviour = [&](asEBehaviours b, const char* decl, const asSFuncPtr& f) {
        registerBehaviour(engine, "vector3", b, decl, f);
    };
    // Both constructors build the vector in place in memory that the engine supplies.
    behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(constructDefault));
    behaviour(asBEHAVE_CONSTRUCT, "void f(float &in,float &in,float &in)", asFUNCTION(constructXYZ));

    auto method = [&](const char* decl, const asSFuncPtr& f) {
        registerMethod(engine, "vector3", decl, f);
    };
    method("float length()", asFUNCTION(length));
    method("float lengthsq()", asFUNCTION(lengthSq));
    method("void normalize()", asFUNCTION(normalize));
    method("float getAngleTo(vector3 &in)", asFUNCTION(getAngleTo));
    method("vector3 projectOn(vector3 &in)", asFUNCTION(projectOn));
    method("vector3 opAdd(const vector3 &in) const", asFUNCTION(add));
    method("vector3 opSub(const vector3 &in) const", asFUNCTION(subtract));
    method("vector3 opMul(const float &in) const", asFUNCTION(scale));
    method("vector3 opDiv(const float &in) const", asFUNCTION(divide));
    method("vector3 opMul(const matrix4 &in) const", asFUNCTION(transform));

    // dot and cross are registered as global functions, not as vector3 methods.
    registerGlobal(engine, "float dot(vector3 &in v1,vector3 &in v2)", asFUNCTION(dot));
    registerGlobal(engine, "vector3 cross(vector3 &in v1,vector3 &in v2)", asFUNCTION(cross));
}

} // namespace dp

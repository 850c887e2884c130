// matrix4: sixteen float fields _11 ... _44 row by row, the D3DX matrix
// builders, the product, and the device's view and projection transforms.

#include <cstdio>
#include <new>
#include <string>

#include "core/runtime.h"
#include "platform/d3d9/d3d9.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"
#include "scriptapi/math_api_parts.h"
#include "scriptapi/math_types.h"
#include "scriptapi/matrix4_ops.h"

namespace dp {

namespace {

using M = D3DXMATRIX;
using V3 = D3DXVECTOR3;

// The default constructor gives an all-zero matrix, not the identity; a script calls identity()
// for that.
void constructDefault(M* self) { new (self) M(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }
void constructFields(const float& f11, const float& f12, const float& f13, const float& f14, const float& f21,
                     const float& f22, const float& f23, const float& f24, const float& f31, const float& f32,
                     const float& f33, const float& f34, const float& f41, const float& f42, const float& f43,
                     const float& f44, M* self) {
    // Placement new into the storage the script engine provides. The arguments are taken row by
    // row, from f11 to f44.
    new (self) M(f11, f12, f13, f14, f21, f22, f23, f24, f31, f32, f33, f34, f41, f42, f43, f44);
}

void identity(M* self) { D3DXMatrixIdentity(self); }
// Returning the determinant lets a script detect a singular matrix by testing for 0.
float inverse(M* self) { return dp::matrixInvertInPlace(*self); }
// The angle is passed to D3DX unchanged, so it is in radians.
void rotateAxis(const V3& axis, const float& angle, M* self) { D3DXMatrixRotationAxis(self, &axis, angle); }
void translation(const V3& v, M* self) { D3DXMatrixTranslation(self, v.x, v.y, v.z); }
// Replaces the whole matrix. Only v.x and v.y are used, and v.z is ignored.
void translation2DTex(const V3& v, M* self) { dp::matrixTexTranslation(*self, v); }
void scaling(const V3& v, M* self) { D3DXMatrixScaling(self, v.x, v.y, v.z); }
// The arguments come by value. matrixPerspectiveWithDefaults replaces any that is 0, using the
// current runtime's viewport for the aspect.
void perspective(float fovY, float aspect, float zNear, float zFar, M* self) {
    dp::matrixPerspectiveWithDefaults(dp::currentRuntime(), *self, fovY, aspect, zNear, zFar);
}
// A left-handed look-at, the same handedness as the perspective builder.
void lookAt(const V3& eye, const V3& at, const V3& up, M* self) { D3DXMatrixLookAtLH(self, &eye, &at, &up); }
// self is the left operand: a script a * b calls this with a as self and gives a·b. In the
// row-vector convention, a vector is transformed by a first and then by b.
M multiply(const M& b, const M* a) {
    M out;
    D3DXMatrixMultiply(&out, a, &b);
    return out;
}

// Without a device the getters return an all-zero matrix and the setters do nothing.
M getViewMatrix() { return dp::deviceTransform(dp::currentRuntime(), D3DTS_VIEW); }
M getProjectionMatrix() { return dp::deviceTransform(dp::currentRuntime(), D3DTS_PROJECTION); }
void setViewMatrix(const M& m) { dp::setDeviceTransform(dp::currentRuntime(), D3DTS_VIEW, m); }
void setProjectionMatrix(const M& m) { dp::setDeviceTransform(dp::currentRuntime(), D3DTS_PROJECTION, m); }

} // namespace

void registerMatrix4Api(asIScriptEngine* engine) {
    // "float _11" at 0 ... "float _44" at 60.
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 4; ++c) {
            // Example: r 2 and c 3 give "float _23" at offset ((2 - 1) * 4 + (3 - 1)) * 4 = 24.
            std::string decl = "float _" + std::to_string(r) + std::to_string(c);
            registerObjectProperty(engine, "matrix4", decl.c_str(), matrixFieldOffset(r, c));
        }
    auto behaviour = [&](const char* decl, const asSFuncPtr& f) {
        registerBehaviour(engine, "matrix4", asBEHAVE_CONSTRUCT, decl, f);
    };
    behaviour("void f()", asFUNCTION(constructDefault));
    behaviour("void f(float &in,float &in,float &in,float &in,float &in,float &in,float &in,float &in,float &in,"
              "float &in,float &in,float &in,float &in,float &in,float &in,float &in)",
              asFUNCTION(constructFields));
    auto method = [&](const char* decl, const asSFuncPtr& f) {
        registerMethod(engine, "matrix4", decl, f);
    };
    method("void identity()", asFUNCTION(identity));
    method("float inverse()", asFUNCTION(inverse));
    method("void rotateAxis(vector3 &in,float &in)", asFUNCTION(rotateAxis));
    method("void translation(vector3 &in)", asFUNCTION(translation));
    method("void translation2DTex(vector3 &in)", asFUNCTION(translation2DTex));
    method("void scaling(vector3 &in)", asFUNCTION(scaling));
    method("void perspective(float,float,float,float)", asFUNCTION(perspective));
    method("void lookAt(vector3 &in,vector3 &in,vector3 &in)", asFUNCTION(lookAt));
    // Declared const, since multiply only reads self.
    method("matrix4 opMul(const matrix4 &in) const", asFUNCTION(multiply));

    auto global = [&](const char* decl, const asSFuncPtr& f) {
        registerGlobal(engine, decl, f);
    };
    // These four globals read and write the device's view and projection transforms through the
    // matrix4_ops functions.
    global("matrix4 getViewMatrix()", asFUNCTION(getViewMatrix));
    global("matrix4 getProjectionMatrix()", asFUNCTION(getProjectionMatrix));
    global("void setViewMatrix(matrix4 &in)", asFUNCTION(setViewMatrix));
    global("void setProjectionMatrix(matrix4 &in)", asFUNCTION(setProjectionMatrix));
}

} // namespace dp

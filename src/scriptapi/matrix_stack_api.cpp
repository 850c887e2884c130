// matrixStack: a shared D3DX matrix stack, with helpers that exchange the
// top with the device's world transform.

#include <new>

#include "core/runtime.h"
#include "platform/d3d9/d3d9.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"
#include "scriptapi/math_api_parts.h"
#include "scriptapi/math_types.h"
#include "scriptapi/matrix4_ops.h"
#include "scriptapi/matrix_stack_ops.h"
#include "scriptapi/matrix_stack_proxy.h"

namespace dp {

namespace {

using H = MatrixStackHandle;

// Placement-new an empty handle first, so the memory the engine hands over holds a valid handle
// before makeMatrixStack binds it. If the stack cannot be made, the handle stays empty and every
// method below does nothing.
void construct(H* self) {
    new (self) H();
    makeMatrixStack(dp::currentRuntime(), *self);
}
// Runs the handle's destructor in place. The engine owns the memory itself, so it is not freed
// here.
void destruct(H* self) { self->~H(); }
// Assigns the handle, not the matrices, so both script objects then use one stack. It returns
// *self because the script declaration returns matrixStack &.
H& assign(const H& other, H* self) {
    *self = other;
    return *self;
}

// Every method does nothing on a handle without a stack (only possible when
// the stack could not be made).
ID3DXMatrixStack* stackOf(H* self) { return self->get() ? self->get()->stack : nullptr; }

void loadIdentity(H* self) {
    if (auto* s = stackOf(self))
        s->LoadIdentity();
}
// The script gets a reference it can write through. On an empty handle it is the runtime's scratch
// matrix, so a write there is seen by getTop on every empty handle in that runtime and never
// reaches a stack.
D3DXMATRIX& getTop(H* self) {
    if (auto* s = stackOf(self))
        return *s->GetTop();
    return dp::currentRuntime().get<EmptyMatrixStackTop>().matrix;
}
void loadMatrix(const D3DXMATRIX& m, H* self) {
    if (auto* s = stackOf(self))
        s->LoadMatrix(&m);
}
void multMatrix(const D3DXMATRIX& m, H* self) {
    if (auto* s = stackOf(self))
        s->MultMatrix(&m);
}
void multMatrixLocal(const D3DXMATRIX& m, H* self) {
    if (auto* s = stackOf(self))
        s->MultMatrixLocal(&m);
}
void push(H* self) {
    if (auto* s = stackOf(self))
        s->Push();
}
void pop(H* self) {
    if (auto* s = stackOf(self))
        s->Pop();
}
// Leaves two extra levels on the stack. Only a matching popWM removes both, and a plain pop
// between them would set the device's world matrix from the wrong level.
void pushWM(H* self) {
    if (auto* s = stackOf(self))
        dp::matrixStackPushWorld(dp::currentRuntime(), *s);
}
void popWM(H* self) {
    if (auto* s = stackOf(self))
        dp::matrixStackPopWorld(dp::currentRuntime(), *s);
}
void rotateAxis(const D3DXVECTOR3& axis, float angle, H* self) {
    if (auto* s = stackOf(self))
        s->RotateAxis(&axis, angle);
}
void rotateAxisLocal(const D3DXVECTOR3& axis, float angle, H* self) {
    if (auto* s = stackOf(self))
        s->RotateAxisLocal(&axis, angle);
}
void scale(float x, float y, float z, H* self) {
    if (auto* s = stackOf(self))
        s->Scale(x, y, z);
}
void scaleLocal(float x, float y, float z, H* self) {
    if (auto* s = stackOf(self))
        s->ScaleLocal(x, y, z);
}
void translate(float x, float y, float z, H* self) {
    if (auto* s = stackOf(self))
        s->Translate(x, y, z);
}
void translateLocal(float x, float y, float z, H* self) {
    if (auto* s = stackOf(self))
        s->TranslateLocal(x, y, z);
}
// Replaces only the top level with the device's world matrix. Unlike pushWM, it pushes nothing, so
// no pop is owed afterwards.
void loadWorldMatrix(H* self) {
    if (auto* s = stackOf(self)) {
        D3DXMATRIX world = dp::deviceTransform(dp::currentRuntime(), D3DTS_WORLD);
        s->LoadMatrix(&world);
    }
}
// Copies the top to the device's world transform and leaves the stack unchanged. Example: after
// loadWorldMatrix, translate(1,0,0) and then updateWorldMatrix, the device's world matrix is the
// old one combined with that translation.
void updateWorldMatrix(H* self) {
    if (auto* s = stackOf(self))
        dp::setDeviceTransform(dp::currentRuntime(), D3DTS_WORLD, *s->GetTop());
}

} // namespace

void registerMatrixStackApi(asIScriptEngine* engine) {
    const char* type = "matrixStack";
    registerBehaviour(engine, type, asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(construct));
    registerBehaviour(engine, type, asBEHAVE_DESTRUCT, "void f()", asFUNCTION(destruct));
    // Binds the engine and the type name once, so each registration below states only its
    // declaration and function.
    auto method = [&](const char* decl, const asSFuncPtr& f) {
        registerMethod(engine, type, decl, f);
    };
    method("matrixStack &opAssign(const matrixStack &in)", asFUNCTION(assign));
    method("void loadIdentity()", asFUNCTION(loadIdentity));
    method("matrix4 &getTop()", asFUNCTION(getTop));
    method("void loadMatrix(matrix4 &in)", asFUNCTION(loadMatrix));
    method("void multMatrix(matrix4 &in)", asFUNCTION(multMatrix));
    method("void multMatrixLocal(matrix4 &in)", asFUNCTION(multMatrixLocal));
    method("void push()", asFUNCTION(push));
    method("void pop()", asFUNCTION(pop));
    method("void popAll()", asFUNCTION(pop)); // one level, exactly like pop()
    method("void pushWM()", asFUNCTION(pushWM));
    method("void popWM()", asFUNCTION(popWM));
    method("void rotateAxis(vector3 &in,float)", asFUNCTION(rotateAxis));
    method("void rotateAxisLocal(vector3 &in,float)", asFUNCTION(rotateAxisLocal));
    method("void scale(float,float,float)", asFUNCTION(scale));
    method("void scaleLocal(float,float,float)", asFUNCTION(scaleLocal));
    method("void translate(float,float,float)", asFUNCTION(translate));
    method("void translateLocal(float,float,float)", asFUNCTION(translateLocal));
    method("void loadWorldMatrix()", asFUNCTION(loadWorldMatrix));
    method("void updateWorldMatrix()", asFUNCTION(updateWorldMatrix));
}

} // namespace dp

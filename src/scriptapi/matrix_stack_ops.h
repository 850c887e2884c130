#pragma once
// The matrixStack operations that exchange matrices with the device's world
// transform.

#include "platform/d3dx9/d3dx9matrixstack.h"
#include "scriptapi/math_types.h"

namespace dp {

class Runtime;

// Push; load the device's world matrix into the top; push again. The lower
// level keeps the saved world matrix, the upper is a working copy.
void matrixStackPushWorld(Runtime& rt, ID3DXMatrixStack& stack);
// Pop; set the device's world matrix to the new top (the one pushWM saved);
// pop again.
void matrixStackPopWorld(Runtime& rt, ID3DXMatrixStack& stack);

// What getTop() refers to on a matrixStack without a stack: a harmless
// scratch matrix, one per runtime.
struct EmptyMatrixStackTop {
    D3DXMATRIX matrix{};
};

} // namespace dp

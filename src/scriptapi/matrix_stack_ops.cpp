/*
 * Moves matrices between a D3DX stack and the device's world transform. pushWM and popWM each move
 * two levels, so calls must come in matching pairs.
 */
#include "scriptapi/matrix_stack_ops.h"

#include "scriptapi/matrix4_ops.h"

namespace dp {

void matrixStackPushWorld(Runtime& rt, ID3DXMatrixStack& stack) {
    stack.Push();
    D3DXMATRIX world = deviceTransform(rt, D3DTS_WORLD);
    stack.LoadMatrix(&world);
    stack.Push();
}

void matrixStackPopWorld(Runtime& rt, ID3DXMatrixStack& stack) {
    stack.Pop();
    setDeviceTransform(rt, D3DTS_WORLD, *stack.GetTop());
    stack.Pop();
}

} // namespace dp

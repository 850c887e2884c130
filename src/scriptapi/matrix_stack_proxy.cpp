/*
 * Creates and releases the D3DX stack that stands behind each script matrixStack.
 */
#include "scriptapi/matrix_stack_proxy.h"

#include "core/runtime.h"

namespace dp {

MatrixStackProxy::~MatrixStackProxy() {
    if (stack)
        stack->Release();
}

void makeMatrixStack(Runtime& rt, MatrixStackHandle& handle) {
    ID3DXMatrixStack* stack = nullptr;
    // A failed result and a null stack both count as failure. The function returns before any
    // proxy is allocated.
    if (D3DXCreateMatrixStack(0, &stack) != D3D_OK || !stack)
        return;
    auto* proxy = new MatrixStackProxy;
    proxy->stack = stack;
    handle.bind(proxy, rt.countCells.take(), true);
}

} // namespace dp

#include "scriptapi/matrix_stack_proxy.h"

#include "core/runtime.h"

int32_t* MatrixStackCountCells::take() {
    if (!unused.empty()) {
        int32_t* cell = unused.back();
        unused.pop_back();
        *cell = 0;
        return cell;
    }
    cells.push_back(0);
    return &cells.back();
}

MatrixStackProxy::~MatrixStackProxy() {
    if (stack)
        stack->Release();
    if (pool && countCell)
        pool->giveBack(countCell);
}

void makeMatrixStack(dp::Runtime& rt, MatrixStackHandle& handle) {
    ID3DXMatrixStack* stack = nullptr;
    if (D3DXCreateMatrixStack(0, &stack) != D3D_OK || !stack)
        return;
    auto* proxy = new MatrixStackProxy;
    proxy->stack = stack;
    proxy->pool = &rt.get<MatrixStackCountCells>();
    proxy->countCell = proxy->pool->take();
    handle.bind(proxy, proxy->countCell, true);
}

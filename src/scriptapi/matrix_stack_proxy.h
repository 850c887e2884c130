#pragma once
// The script type matrixStack is one resource handle to a MatrixStackProxy,
// which owns a D3DX matrix stack. Assigning one matrixStack to another shares
// the stack; the last handle deletes the proxy, which releases the stack.
//
// Handles made by code count references in a cell that must outlive the
// object (the handle writes to it after the last release). The cells come
// from the runtime's count-cell store, like every other resource made by
// code, and are reused once their count is back at 0, so scripts that make
// stacks every frame do not grow memory.

#include "platform/d3dx9/d3dx9matrixstack.h"
#include "resources/rz_smart_pointer.h"

namespace dp {

class Runtime;

struct MatrixStackProxy {
    ID3DXMatrixStack* stack = nullptr;

    MatrixStackProxy() = default;
    MatrixStackProxy(const MatrixStackProxy&) = delete;
    MatrixStackProxy& operator=(const MatrixStackProxy&) = delete;
    ~MatrixStackProxy();
};

using MatrixStackHandle = RZSmartPointer<MatrixStackProxy, DeleteDestruct<MatrixStackProxy>>;

// Binds an empty handle to a new proxy holding a new stack (flags 0). The
// handle stays empty if the stack cannot be made.
void makeMatrixStack(Runtime& rt, MatrixStackHandle& handle);

} // namespace dp

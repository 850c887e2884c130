// D3DXFrameFind and D3DXFrameDestroy, walking with an explicit stack.
#include "platform/d3dx9/d3dx9anim.h"

#include <cstring>
#include <vector>

D3DXFRAME* D3DXFrameFind(const D3DXFRAME* root, const char* name) {
    if (!name)
        return nullptr;
    std::vector<const D3DXFRAME*> stack;
    if (root)
        stack.push_back(root);
    while (!stack.empty()) {
        const D3DXFRAME* frame = stack.back();
        stack.pop_back();
        if (frame->Name && std::strcmp(frame->Name, name) == 0)
            return const_cast<D3DXFRAME*>(frame);
        // The sibling waits until the whole child subtree has been searched.
        if (frame->pFrameSibling)
            stack.push_back(frame->pFrameSibling);
        if (frame->pFrameFirstChild)
            stack.push_back(frame->pFrameFirstChild);
    }
    return nullptr;
}

HRESULT D3DXFrameDestroy(D3DXFRAME* root, ID3DXAllocateHierarchy* alloc) {
    if (!root || !alloc)
        return D3DERR_INVALIDCALL;
    // Every frame in depth-first order; freed in reverse, so nothing is read
    // after its frame is gone.
    std::vector<D3DXFRAME*> order, stack{root};
    while (!stack.empty()) {
        D3DXFRAME* frame = stack.back();
        stack.pop_back();
        order.push_back(frame);
        if (frame->pFrameSibling)
            stack.push_back(frame->pFrameSibling);
        if (frame->pFrameFirstChild)
            stack.push_back(frame->pFrameFirstChild);
    }
    HRESULT result = D3D_OK;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        D3DXFRAME* frame = *it;
        for (D3DXMESHCONTAINER* c = frame->pMeshContainer; c;) {
            D3DXMESHCONTAINER* next = c->pNextMeshContainer;
            if (FAILED(alloc->DestroyMeshContainer(c)))
                result = E_FAIL;
            c = next;
        }
        if (FAILED(alloc->DestroyFrame(frame)))
            result = E_FAIL;
    }
    return result;
}

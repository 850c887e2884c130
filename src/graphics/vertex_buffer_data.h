#pragma once
// The record behind the script type vertexBuffer: a Direct3D vertex buffer
// and how to draw it. The last owning handle deletes the record, which
// releases the buffer.

#include "platform/d3d9/d3d9.h"
#include "resources/rz_smart_pointer.h"

#include <cstdint>

namespace dp {

struct VertexBufferData {
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    uint32_t fvf = 0;
    D3DPRIMITIVETYPE primitiveType = D3DPT_TRIANGLESTRIP;
    uint32_t primitiveCount = 0; // per draw call
    int32_t subsetCount = 1;     // draw calls "draw" makes
    int32_t subsetStride = 0;    // vertices between the first vertices of consecutive subsets
    uint32_t stride = 0;         // bytes per vertex
    bool textured = true;        // false: texture stage 0 is emptied while drawing

    VertexBufferData() = default;
    VertexBufferData(const VertexBufferData&) = delete;
    VertexBufferData& operator=(const VertexBufferData&) = delete;
    ~VertexBufferData() {
        if (vertexBuffer)
            vertexBuffer->Release();
    }
};

using VertexBufferHandle = RZSmartPointer<VertexBufferData, DeleteDestruct<VertexBufferData>>;

} // namespace dp

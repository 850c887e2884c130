#pragma once
// The script type `postProcess`: a blur made once (17 shifted copies of the
// picture in one vertex buffer, each with a blend weight and a render-target
// switch) and executed every frame, ping-ponging between two render-target
// textures so that the result ends in the first.

#include "graphics/texture_handles.h"
#include "platform/d3d9/d3d9.h"
#include "resources/rz_smart_pointer.h"

#include <cstdint>
#include <vector>

namespace dp {

class Runtime;

class PostProcessData {
public:
    PostProcessData() = default;
    PostProcessData(const PostProcessData&) = delete;
    PostProcessData& operator=(const PostProcessData&) = delete;
    // Releases the vertex buffer; the weights, the switches and the hold on
    // the pooled target go with the record.
    virtual ~PostProcessData();

    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    std::vector<float> weights;
    // Before each quad: 0 keep drawing where we are, -1 draw into the first
    // texture from the second, -2 draw into the second from the first.
    std::vector<int32_t> targetSwitches;
    uint32_t fvf = 0;
    D3DPRIMITIVETYPE primitiveType = D3DPT_TRIANGLESTRIP;
    uint32_t primitiveCount = 0;
    int32_t quadCount = 1;
    int32_t quadBytes = 0;
    uint32_t stride = 0;
    // A reference on the common render target of the blur's size, held for
    // the record's life so scripts asking the pool for it share one texture.
    TextureHandle sharedTarget;

    // Bad arguments are reported once per record, not every frame.
    bool reportedBadArguments = false;
};

// The pre-transformed vertex of the blur quads (FVF 0x144, 28 bytes).
struct BlurVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
static_assert(sizeof(BlurVertex) == 28);

// The script type `postProcess`.
using PostProcessHandle = RZSmartPointer<PostProcessData, DeleteDestruct<PostProcessData>>;

// The blur of a W x H picture with spread s. An empty handle (and one line
// on standard error) when the vertex buffer cannot be made or filled.
PostProcessHandle createBlur(Runtime& rt, int32_t width, int32_t height, double spread);

// Copies the current render target into `first`, blurs it with strength k
// through `second` and leaves the result in `first`. Must run inside a
// scene; ends it and begins a new one on the render target it found. Bad
// arguments (empty or non-render-target textures, the same texture twice, a
// surface that cannot be had) make no device call and are reported once.
void executePostProcess(Runtime& rt, PostProcessData& data, const TextureHandle& first, const TextureHandle& second,
                        float strength);

} // namespace dp

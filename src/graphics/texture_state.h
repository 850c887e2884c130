#pragma once
// Process-wide texture state kept in the Runtime: the count cells of
// textures made directly by code, the common render target pool, the
// three shared texture registries and the buffers the loaders keep.

#include "graphics/texture_handles.h"
#include "platform/d3dx9/d3dx9tex_scratch.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace dp {

struct RenderTargetRecord {
    int32_t width = 0;  // as requested
    int32_t height = 0; // as requested
    int32_t key = 0;
    TextureHandle target;
    int32_t mipmapped = 0;
};

struct TextureState {
    // Declared first so that it is destroyed last: the handles below write
    // to their cells when they go. A cell whose count is back at 0 belongs
    // to no handle any more and is handed out again.
    std::deque<int32_t> countCells;
    size_t nextCell = 0;

    // Searched in insertion order, never shrunk.
    std::vector<RenderTargetRecord> renderTargetPool;

    // Identifier (exact bytes) to texture; an entry keeps its texture alive.
    std::map<std::string, TextureHandle> sharedTextures;
    std::map<std::string, VolumeTextureHandle> sharedVolumeTextures;
    std::map<std::string, CubeTextureHandle> sharedCubeTextures;

    // Buffers the texture loaders keep from one load to the next.
    TextureLoadScratch loadScratch;

    // A count cell at 0 for a new directly made resource.
    int32_t* takeCountCell();
};

// Binds an empty handle to a directly made object with a fresh count cell
// and owns set. A null object leaves the handle empty.
template <class Handle, class Object> void bindCreated(TextureState& state, Handle& handle, Object* object) {
    if (object)
        handle.bind(object, state.takeCountCell(), true);
}

} // namespace dp

#pragma once
// Process-wide texture state kept in the Runtime: the common render target
// pool, the three shared texture registries and the buffers the loaders
// keep. Textures made directly by code take their count cells from the
// runtime's store (graphics/resource_handles.h).

#include "graphics/texture_handles.h"
#include "platform/d3dx9/d3dx9tex_scratch.h"

#include <cstdint>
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
    // Searched in insertion order, never shrunk.
    std::vector<RenderTargetRecord> renderTargetPool;

    // Identifier (exact bytes) to texture; an entry keeps its texture alive.
    std::map<std::string, TextureHandle> sharedTextures;
    std::map<std::string, VolumeTextureHandle> sharedVolumeTextures;
    std::map<std::string, CubeTextureHandle> sharedCubeTextures;

    // Buffers the texture loaders keep from one load to the next.
    TextureLoadScratch loadScratch;
};

} // namespace dp

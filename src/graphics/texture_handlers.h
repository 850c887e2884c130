#pragma once
// Data handlers that turn image bytes from the resource database into
// Direct3D textures through our D3DX loaders. They report success even when
// no texture could be made (the handle is then bound to null); `lastError`
// says why, for the caller's warning.

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9tex_scratch.h"
#include "resources/rz_data_handler.h"

#include <string>

class RZDataHandler_Texture : public RZDataHandler {
public:
    explicit RZDataHandler_Texture(IDirect3DDevice9* device, bool dynamic = false) : device(device), dynamic(dynamic) {}

    IDirect3DDevice9* device;
    bool dynamic; // D3DUSAGE_DYNAMIC instead of no usage
    std::string lastError;
    // Buffers kept between loads (the Runtime's); null: the C heap.
    dp::TextureLoadScratch* scratch = nullptr;

    // Width and height from the file (rounded up to powers of two), 4 mip
    // levels, the file's format, default pool, default filters, colour key
    // 0xFF000000.
    bool load(const void* data, int32_t size, void*& object, std::string& error) override;
    bool save(void*, int32_t, void*&, int32_t&, void*) override { return true; }
};

class RZDataHandler_CubeTexture : public RZDataHandler {
public:
    explicit RZDataHandler_CubeTexture(IDirect3DDevice9* device) : device(device) {}

    IDirect3DDevice9* device;
    std::string lastError;
    dp::TextureLoadScratch* scratch = nullptr;

    bool load(const void* data, int32_t size, void*& object, std::string& error) override;
    bool save(void*, int32_t, void*&, int32_t&, void*) override { return true; }
};

class RZDataHandler_VolumeTexture : public RZDataHandler {
public:
    explicit RZDataHandler_VolumeTexture(IDirect3DDevice9* device) : device(device) {}

    IDirect3DDevice9* device;
    std::string lastError;
    dp::TextureLoadScratch* scratch = nullptr;

    bool load(const void* data, int32_t size, void*& object, std::string& error) override;
    bool save(void*, int32_t, void*&, int32_t&, void*) override { return true; }
};

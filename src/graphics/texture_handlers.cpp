/*
 * Turns image bytes held in memory into Direct3D 2D, cube and volume textures through the dp
 * loaders, sharing the runtime's load buffers via `scratch`. Each load clears `lastError`, calls
 * its loader only for a positive size and returns true with whatever pointer resulted, so a failed
 * load binds the handle to null and `lastError` is the only sign of it.
 */
#include "graphics/texture_handlers.h"

#include "platform/d3dx9/d3dx9tex.h"

bool RZDataHandler_Texture::load(const void* data, int32_t size, void*& object, std::string&) {
    IDirect3DTexture9* texture = nullptr;
    lastError.clear();
    // A zero or negative size never reaches the loader: the object stays null and the error reads
    // "empty file".
    if (size > 0)
        dp::createTextureFromFileInMemoryEx(device, data, UINT(size), 0, 0, 4, dynamic ? D3DUSAGE_DYNAMIC : 0,
                                            D3DFMT_FROM_FILE, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                            0xFF000000u, nullptr, &texture, &lastError, scratch);
    else
        lastError = "empty file";
    object = texture;
    return true;
}

// Unlike the 2D handler this one lets D3DX pick the size, format and mip count, uses the managed
// pool and applies no colour key.
bool RZDataHandler_CubeTexture::load(const void* data, int32_t size, void*& object, std::string&) {
    IDirect3DCubeTexture9* texture = nullptr;
    lastError.clear();
    if (size > 0)
        dp::createCubeTextureFromFileInMemoryEx(device, data, UINT(size), D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                &texture, &lastError, scratch);
    else
        lastError = "empty file";
    object = texture;
    return true;
}

// Same pattern as the cube handler, with D3DX choosing width, height, depth and mip count.
bool RZDataHandler_VolumeTexture::load(const void* data, int32_t size, void*& object, std::string&) {
    IDirect3DVolumeTexture9* texture = nullptr;
    lastError.clear();
    if (size > 0)
        dp::createVolumeTextureFromFileInMemoryEx(device, data, UINT(size), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 0, nullptr, &texture, &lastError, scratch);
    else
        lastError = "empty file";
    object = texture;
    return true;
}

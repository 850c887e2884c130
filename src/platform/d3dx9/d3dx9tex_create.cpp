// Empty textures with D3DX's size, level and format rules.
#include "platform/d3d9/format_info.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/d3dx9tex_device.h"

#include <algorithm>

namespace {

// Null, 0 and D3DX_FROM_FILE, D3DX_DEFAULT_NONPOW2 and D3DX_DEFAULT (the top three UINT values)
// all become 256; D3DX_DEFAULT_NONPOW2 gets no different treatment.
UINT requestedSize(const UINT* p) { return (!p || *p == 0 || *p >= D3DX_FROM_FILE) ? 256u : *p; }

// Without a file, D3DX_FROM_FILE levels mean the full chain.
UINT fitLevels(const UINT* p, DWORD usage, UINT full) {
    // A null pointer reads as 0 and so also yields the full chain.
    return dp::fitLevelCount(p ? *p : 0, usage, full, full);
}

} // namespace

HRESULT D3DXCheckTextureRequirements(LPDIRECT3DDEVICE9 device, UINT* pWidth, UINT* pHeight, UINT* pNumMipLevels,
                                     DWORD usage, D3DFORMAT* pFormat, D3DPOOL pool) {
    if (!device)
        return D3DERR_INVALIDCALL;
    const dp::TextureLimits limits = dp::textureLimitsOf(device);
    // Example: 300 on a device needing powers of two with a 4096 limit becomes 512; 5000 on a
    // device without that need becomes 4096.
    const UINT w = dp::fitTextureSize(requestedSize(pWidth), limits.maxWidth, limits.pow2Only);
    const UINT h = dp::fitTextureSize(requestedSize(pHeight), limits.maxHeight, limits.pow2Only);
    // A null pFormat asks for D3DFMT_UNKNOWN, which closestSupportedFormat turns into A8R8G8B8
    // when the device supports it.
    const D3DFORMAT format =
        dp::closestSupportedFormat(device, usage, D3DRTYPE_TEXTURE, pFormat ? *pFormat : D3DFMT_UNKNOWN);
    // Returning here, before any output is written, leaves the caller's values unchanged on
    // failure.
    if (format == D3DFMT_UNKNOWN)
        return D3DERR_NOTAVAILABLE;
    if (pWidth)
        *pWidth = w;
    if (pHeight)
        *pHeight = h;
    if (pNumMipLevels)
        *pNumMipLevels = fitLevels(pNumMipLevels, usage, dp::fullMipLevelCount(w, h));
    if (pFormat)
        *pFormat = format;
    return D3D_OK;
}

HRESULT D3DXCheckCubeTextureRequirements(LPDIRECT3DDEVICE9 device, UINT* pSize, UINT* pNumMipLevels, DWORD usage,
                                         D3DFORMAT* pFormat, D3DPOOL pool) {
    if (!device)
        return D3DERR_INVALIDCALL;
    const dp::TextureLimits limits = dp::textureLimitsOf(device);
    const UINT edge =
        dp::fitTextureSize(requestedSize(pSize), std::min(limits.maxWidth, limits.maxHeight), limits.pow2Only);
    const D3DFORMAT format =
        dp::closestSupportedFormat(device, usage, D3DRTYPE_CUBETEXTURE, pFormat ? *pFormat : D3DFMT_UNKNOWN);
    if (format == D3DFMT_UNKNOWN)
        return D3DERR_NOTAVAILABLE;
    if (pSize)
        *pSize = edge;
    if (pNumMipLevels)
        *pNumMipLevels = fitLevels(pNumMipLevels, usage, dp::fullMipLevelCount(edge, edge));
    if (pFormat)
        *pFormat = format;
    return D3D_OK;
}

HRESULT D3DXCreateTexture(LPDIRECT3DDEVICE9 device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, LPDIRECT3DTEXTURE9* ppTexture) {
    if (!device || !ppTexture)
        return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    // The by-value arguments are passed by address, so the check rewrites them in place and
    // CreateTexture receives the fitted values.
    const HRESULT hr = D3DXCheckTextureRequirements(device, &width, &height, &mipLevels, usage, &format, pool);
    if (FAILED(hr))
        return hr;
    return device->CreateTexture(width, height, mipLevels, usage, format, pool, ppTexture, nullptr);
}

HRESULT D3DXCreateCubeTexture(LPDIRECT3DDEVICE9 device, UINT size, UINT mipLevels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, LPDIRECT3DCUBETEXTURE9* ppCubeTexture) {
    if (!device || !ppCubeTexture)
        return D3DERR_INVALIDCALL;
    *ppCubeTexture = nullptr;
    const HRESULT hr = D3DXCheckCubeTextureRequirements(device, &size, &mipLevels, usage, &format, pool);
    if (FAILED(hr))
        return hr;
    return device->CreateCubeTexture(size, mipLevels, usage, format, pool, ppCubeTexture, nullptr);
}

HRESULT D3DXCreateVolumeTexture(LPDIRECT3DDEVICE9 device, UINT width, UINT height, UINT depth, UINT mipLevels,
                                DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                LPDIRECT3DVOLUMETEXTURE9* ppVolumeTexture) {
    if (!device || !ppVolumeTexture)
        return D3DERR_INVALIDCALL;
    *ppVolumeTexture = nullptr;
    const dp::TextureLimits limits = dp::textureLimitsOf(device);
    // Volumes are fitted here directly, each axis against maxVolumeExtent.
    width = dp::fitTextureSize(requestedSize(&width), limits.maxVolumeExtent, limits.pow2Only);
    height = dp::fitTextureSize(requestedSize(&height), limits.maxVolumeExtent, limits.pow2Only);
    // Unlike width and height, a depth of 0 or a pick-for-me value becomes 1, not 256.
    depth = dp::fitTextureSize(depth == 0 || depth >= D3DX_FROM_FILE ? 1u : depth, limits.maxVolumeExtent,
                               limits.pow2Only);
    // Levels are fixed before the format check, from the fitted width, height and depth.
    mipLevels = fitLevels(&mipLevels, usage, dp::fullMipLevelCount(width, height, depth));
    format = dp::closestSupportedFormat(device, usage, D3DRTYPE_VOLUMETEXTURE, format);
    if (format == D3DFMT_UNKNOWN)
        return D3DERR_NOTAVAILABLE;
    return device->CreateVolumeTexture(width, height, depth, mipLevels, usage, format, pool, ppVolumeTexture,
                                       nullptr);
}

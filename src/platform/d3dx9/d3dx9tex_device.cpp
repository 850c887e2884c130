/*
 * Device queries and sizing arithmetic for the texture functions. Limits come from GetDeviceCaps,
 * keeping the TextureLimits defaults for any cap reported as 0 or when the call fails; format
 * checks go through the device's IDirect3D9, and closestSupportedFormat tries candidates in order
 * through deviceSupportsFormat. Nothing is cached, so each call asks the device again.
 */
#include "platform/d3dx9/d3dx9tex_device.h"

#include "platform/d3d9/d3d9caps.h"
#include "platform/d3d9/format_info.h"
#include "platform/d3dx9/d3dx9tex.h"

#include <algorithm>

namespace dp {

TextureLimits textureLimitsOf(IDirect3DDevice9* device) {
    TextureLimits limits;
    D3DCAPS9 caps{};
    if (device && SUCCEEDED(device->GetDeviceCaps(&caps))) {
        if (caps.MaxTextureWidth)
            limits.maxWidth = caps.MaxTextureWidth;
        if (caps.MaxTextureHeight)
            limits.maxHeight = caps.MaxTextureHeight;
        if (caps.MaxVolumeExtent)
            limits.maxVolumeExtent = caps.MaxVolumeExtent;
        limits.pow2Only = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    }
    return limits;
}

bool deviceSupportsFormat(IDirect3DDevice9* device, DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) {
    IDirect3D9* d3d = nullptr;
    if (!device || FAILED(device->GetDirect3D(&d3d)) || !d3d)
        return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
    // Other usage bits are not passed on, so they never make a format fail.
    const DWORD relevant = usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP);
    // Checked on adapter 0, the HAL device type and an X8R8G8B8 display format, whatever the
    // device was created with.
    const HRESULT hr = d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, relevant, type, format);
    // GetDirect3D adds a COM reference, released after the single check.
    d3d->Release();
    return SUCCEEDED(hr);
}

D3DFORMAT closestSupportedFormat(IDirect3DDevice9* device, DWORD usage, D3DRESOURCETYPE type, D3DFORMAT wanted) {
    if (wanted == D3DFMT_UNKNOWN)
        wanted = D3DFMT_A8R8G8B8;
    if (deviceSupportsFormat(device, usage, type, wanted))
        return wanted;
    const FormatInfo info = formatInfo(wanted);
    static constexpr D3DFORMAT withAlpha[] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5};
    static constexpr D3DFORMAT opaque[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    // Compressed requests fall back through the alpha list.
    if (info.hasAlpha || info.compressed) {
        for (D3DFORMAT f : withAlpha)
            if (deviceSupportsFormat(device, usage, type, f))
                return f;
    } else {
        for (D3DFORMAT f : opaque)
            if (deviceSupportsFormat(device, usage, type, f))
                return f;
    }
    return D3DFMT_UNKNOWN;
}

UINT roundUpToPowerOfTwo(UINT v) {
    UINT p = 1;
    // Stops at 2^31 so p cannot overflow; any v above that returns 2^31.
    while (p < v && p < (1u << 31))
        p <<= 1;
    return p;
}

UINT fitTextureSize(UINT size, UINT limit, bool pow2Only) {
    if (pow2Only)
        size = roundUpToPowerOfTwo(size);
    // Example: 5000 with powers of two and limit 4096 rounds to 8192, then halves once to 4096.
    while (size > limit)
        size = pow2Only ? size / 2 : limit;
    return std::max(1u, size);
}

UINT fitLevelCount(UINT asked, DWORD usage, UINT fileLevels, UINT full) {
    if (usage & D3DUSAGE_AUTOGENMIPMAP)
        return asked == 1 ? 1u : 0u;
    if (asked == D3DX_FROM_FILE)
        return std::min(fileLevels, full);
    if (asked == 0 || asked == D3DX_DEFAULT)
        return full;
    return std::min(asked, full);
}

} // namespace dp

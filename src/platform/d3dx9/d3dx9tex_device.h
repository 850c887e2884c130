#pragma once
// What the texture functions ask the device: its texture limits and which
// formats it can create for a given use.

#include "platform/d3d9/d3d9.h"

namespace dp {

struct TextureLimits {
    UINT maxWidth = 4096, maxHeight = 4096, maxVolumeExtent = 256;
    bool pow2Only = false; // D3DPTEXTURECAPS_POW2
};

TextureLimits textureLimitsOf(IDirect3DDevice9* device);

// Whether the device can create a resource of the type in the format with
// the usage. A device that cannot be asked supports the two 32-bit formats.
bool deviceSupportsFormat(IDirect3DDevice9* device, DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format);

// The format D3DX picks for a request: D3DFMT_UNKNOWN means A8R8G8B8; an
// unsupported format becomes the closest supported one (keeping alpha when
// the request has alpha). Returns D3DFMT_UNKNOWN when nothing fits.
D3DFORMAT closestSupportedFormat(IDirect3DDevice9* device, DWORD usage, D3DRESOURCETYPE type, D3DFORMAT wanted);

UINT roundUpToPowerOfTwo(UINT v);

} // namespace dp

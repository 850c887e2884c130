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

// A size the device can make: rounded up to a power of two when the device
// needs one, then halved (powers of two) or cut to the limit.
UINT fitTextureSize(UINT size, UINT limit, bool pow2Only);

// The level count D3DX asks the device for. AUTOGENMIPMAP: 1 if 1 was asked,
// else 0 (the device builds the chain itself). D3DX_FROM_FILE: the file's
// levels (a texture made without a file passes the full chain as
// `fileLevels`). 0 and D3DX_DEFAULT: the full chain. Anything else: the
// count asked, at most the full chain.
UINT fitLevelCount(UINT asked, DWORD usage, UINT fileLevels, UINT full);

} // namespace dp

#pragma once
// Memory layout of surface formats, shared by the backends: bytes per
// pixel, DXT block sizes, and the pitch and size of a level.

#include "platform/d3d9/d3d9types.h"

namespace dp {

struct FormatInfo {
    UINT bitsPerPixel = 0;   // 0 for block-compressed and unknown formats
    UINT blockBytes = 0;     // bytes per 4x4 block (DXT), else 0
    bool compressed = false; // DXT1..5
    bool depth = false;      // depth / stencil formats
    bool hasAlpha = false;
    bool known = false; // false: the backends cannot store this format
};

FormatInfo formatInfo(D3DFORMAT format);

// Bytes per pixel of an uncompressed format (0 for DXT and unknown ones).
UINT formatBytesPerPixel(D3DFORMAT format);

// Bytes from one row to the next: width * bytes per pixel, or, for DXT,
// the bytes of one row of 4x4 blocks. 0 for an unknown format.
UINT formatRowPitch(D3DFORMAT format, UINT width);

// Rows of pitch-sized data a level has: its height, or its block rows for DXT.
UINT formatRowCount(D3DFORMAT format, UINT height);

// Bytes of a whole 2D level (pitch * rows); 0 for an unknown format or on
// overflow past 4 GiB.
unsigned long long formatSurfaceBytes(D3DFORMAT format, UINT width, UINT height);

// Size of mip level `level` of a dimension (never below 1).
inline UINT mipDimension(UINT size, UINT level) {
    const UINT shifted = level >= 32 ? 0 : size >> level;
    return shifted == 0 ? 1 : shifted;
}

// Levels of a full mip chain down to 1x1(x1).
UINT fullMipLevelCount(UINT width, UINT height, UINT depth = 1);

} // namespace dp

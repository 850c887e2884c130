#pragma once
// CPU memory of one surface or volume level, with Direct3D's pitches: a row
// is width * bytes per pixel (or one row of 4x4 blocks for DXT), plus the
// configured padding.

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9types.h"

namespace dp {

struct TracePixels {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT width = 0;
    UINT height = 0;
    UINT depth = 1;
    UINT pitch = 0;      // bytes from one row (or block row) to the next
    UINT rows = 0;       // rows (or block rows) per slice
    UINT slicePitch = 0; // bytes from one slice to the next
    std::vector<std::uint8_t> bytes;

    // Sizes the memory (zero-filled); false for an unknown format, zero
    // sizes, or more than `limit` bytes.
    bool allocate(D3DFORMAT format, UINT width, UINT height, UINT depth, UINT padding,
                  unsigned long long limit);

    // Byte offset of pixel (x, y, z); for DXT, x and y must be multiples of 4.
    std::size_t offsetOf(UINT x, UINT y, UINT z = 0) const;
    bool compressed() const;
};

// Writes `colour` (ARGB) over the rectangle [left, right) x [top, bottom)
// of slice 0, converted to the surface format. False for formats it cannot
// write (compressed, depth, float, unknown).
bool traceFillRect(TracePixels& pixels, const RECT& rect, D3DCOLOR colour);

// Reads pixel (x, y) of an 8-bit-per-channel or 16-bit colour format as
// ARGB; 0 for formats it cannot read.
D3DCOLOR traceReadPixel(const TracePixels& pixels, UINT x, UINT y);

}  // namespace dp

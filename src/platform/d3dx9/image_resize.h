#pragma once
// Resampling of 8-bit RGBA pictures with a triangle filter and clamped edges.

#include <cstdint>

namespace dp {

// Resizes src (srcW x srcH, rows srcW * 4 bytes apart) into dst (dstW x dstH,
// rows dstW * 4 bytes apart). Never aborts, whatever the size ratio.
void resizeRgba8(const uint8_t* src, int srcW, int srcH, uint8_t* dst, int dstW, int dstH);

} // namespace dp

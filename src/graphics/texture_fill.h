#pragma once
// Packing of the floats a scriplet writes in fill() into 32-bit texels.

#include <cstddef>
#include <cstdint>

namespace dp {

// |c| * 255 truncated, capped at 255 so that a value above 1 cannot spill
// into the neighbouring channel; NaN gives 0.
uint8_t fillComponentByte(float c);

// c0 | c1 << 8 | c2 << 16 | c3 << 24 (in A8R8G8B8: blue, green, red, alpha).
uint32_t packFillTexel(const float c[4]);

// Writes width x height texels from 4 floats each (row-major, no padding)
// into rows `pitch` bytes apart.
void packFillTexels(const float* values, uint8_t* texels, size_t pitch, uint32_t width, uint32_t height);

} // namespace dp

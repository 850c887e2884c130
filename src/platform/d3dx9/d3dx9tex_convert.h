#pragma once
// Texel work of the texture loaders, all on A8R8G8B8 images (B, G, R, A
// bytes): colour keying, resampling to the texture size, box-filtered mip
// levels, and writing into the texture's own format.

#include "platform/d3dx9/d3dx9tex_pixel_format.h"
#include "platform/d3dx9/d3dx9tex_texel_buffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dp {

struct Image32 {
    uint32_t width = 0, height = 0, depth = 1;
    TexelBuffer texels; // width * height * depth * 4 bytes, slice after slice
};

// Texels equal to the ARGB key become transparent black (0x00000000). A key
// of 0 disables keying. Returns whether any texel matched.
bool applyColourKey(Image32& image, uint32_t argbKey);

// Resamples every slice to width x height with a triangle (tent) filter, the
// default filter of the loaders; the depth is resampled by nearest slice.
// An image that already has the size is moved through unchanged.
Image32 resampleImage(Image32&& source, uint32_t width, uint32_t height, uint32_t depth);

// The next mip level: every 2 x 2 (x 2) block averaged, dimensions halved but
// never below 1.
Image32 boxFilterHalf(const Image32& source);

// Whether writeTexels can produce the format.
bool canEncode(PixelFormat format);

// Writes one 2D slice (width x height A8R8G8B8 texels) into `dest`, rows
// `pitch` bytes apart, in `format` (a plain format; see canEncode).
void writeTexels(PixelFormat format, const uint8_t* bgra, uint32_t width, uint32_t height, uint8_t* dest,
                 size_t pitch);

} // namespace dp

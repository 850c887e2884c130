#pragma once
// CPU decompression of DXT1, DXT3 and DXT5 surfaces, for backends that
// cannot sample S3TC textures themselves.

#include "platform/d3dx9/d3dx9tex_pixel_format.h"

#include <cstdint>

namespace dp {

// Decodes one 4 x 4 block into 16 texels of A8R8G8B8 (B, G, R, A bytes),
// row by row.
void decodeDxtBlock(PixelFormat format, const uint8_t* block, uint8_t out[64]);

// Decodes a whole surface of width x height texels (blocks of 4 x 4, partial
// blocks at the right and bottom edges) into `out`, which must hold
// width * height * 4 bytes; `src` holds surfaceBytes(format, width, height).
void decodeDxt(PixelFormat format, const uint8_t* src, uint32_t width, uint32_t height, uint8_t* out);

} // namespace dp

#pragma once
// Decoding of image files held in memory, the first step of every D3DX
// texture loader: stb_image for JPEG, PNG, BMP, TGA, GIF (first frame), PSD
// and HDR; our own reader for DDS.

#include "platform/d3dx9/d3dx9tex_pixel_format.h"
#include "platform/d3dx9/dds_reader.h"
#include "platform/d3dx9/d3dx9tex_texel_buffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dp {

// File types in the numbering of D3DXIMAGE_FILEFORMAT.
enum class ImageFileType : uint32_t { Bmp = 0, Jpg = 1, Tga = 2, Png = 3, Dds = 4, Ppm = 5, Dib = 6, Hdr = 7, Pfm = 8 };

// Largest picture the decoders are allowed to expand, in texels (a lying
// header must not make us allocate gigabytes).
constexpr uint64_t kMaxImageTexels = uint64_t(1) << 26;
// Compressed pictures may claim at most this many texels per file byte
// (beyond a small size that is always accepted).
constexpr uint64_t kMaxTexelsPerByte = 8192;
constexpr uint64_t kAlwaysAllowedTexels = uint64_t(1) << 20;

struct DecodedImage {
    ImageFileType fileType = ImageFileType::Bmp;
    DdsKind kind = DdsKind::Plain;
    PixelFormat fileFormat = PixelFormat::Unknown; // the format the file stores
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t levels = 1, faces = 1;
    // DDS files keep their parsed surfaces, pointing into the caller's bytes.
    DdsImage dds;
    // Every other type is decoded to A8R8G8B8 (B, G, R, A bytes), one level.
    TexelBuffer pixels;
    // The colour key already applied to `pixels` while decoding (0: none),
    // and whether it matched any texel.
    uint32_t pixelsKey = 0;
    bool pixelsKeyMatched = false;

    // One surface (face, level, every depth slice) as A8R8G8B8.
    bool surfaceA8R8G8B8(uint32_t face, uint32_t level, TexelBuffer& out) const;
    // The same, but decoded pixels of non-DDS files are moved out instead of
    // copied (the image has no pixels afterwards).
    bool takeSurfaceA8R8G8B8(uint32_t face, uint32_t level, TexelBuffer& out);
};

// Decodes the file. The bytes must stay alive as long as the result is used
// (DDS surfaces point into them). On failure returns false with a reason.
// A non-zero `colourKey` is applied to decoded pixels in the same pass that
// orders their bytes (see applyColourKey); DDS surfaces are not keyed here.
bool decodeImageFile(const void* data, size_t size, DecodedImage& image, std::string& error, uint32_t colourKey = 0);

} // namespace dp

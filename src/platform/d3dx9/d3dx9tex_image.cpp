#include "platform/d3dx9/d3dx9tex_image.h"

#include "platform/d3dx9/d3dx9tex_jpeg_check.h"
#include "platform/d3dx9/d3dx9tex_scratch.h"
#include "platform/d3dx9/d3dx9tex_stb_image.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace dp {
namespace {

ImageFileType sniffType(const uint8_t* p, size_t n) {
    auto starts = [&](const char* magic, size_t len) { return n >= len && std::memcmp(p, magic, len) == 0; };
    if (starts("\x89PNG", 4))
        return ImageFileType::Png;
    if (starts("\xFF\xD8", 2))
        return ImageFileType::Jpg;
    if (starts("BM", 2))
        return ImageFileType::Bmp;
    if (starts("#?RADIANCE", 10) || starts("#?RGBE", 6))
        return ImageFileType::Hdr;
    // GIF and PSD have no D3DX file type of their own; stb_image reads them.
    return ImageFileType::Tga;
}

PixelFormat formatForChannels(int channels) {
    switch (channels) {
    case 1: return PixelFormat::L8;
    case 2: return PixelFormat::A8L8;
    case 3: return PixelFormat::X8R8G8B8;
    default: return PixelFormat::A8R8G8B8;
    }
}

bool decodeDds(const uint8_t* p, size_t n, DecodedImage& image, std::string& error) {
    if (!readDds(p, n, image.dds, error))
        return false;
    image.fileType = ImageFileType::Dds;
    image.kind = image.dds.kind;
    image.fileFormat = image.dds.format;
    image.width = image.dds.width;
    image.height = image.dds.height;
    image.depth = image.dds.depth;
    image.levels = image.dds.levels;
    image.faces = image.dds.faces;
    if (uint64_t(image.width) * image.height * image.depth > kMaxImageTexels) {
        error = "image too large";
        return false;
    }
    return true;
}

bool decodeWithStb(const uint8_t* p, size_t n, DecodedImage& image, std::string& error, uint32_t colourKey) {
    if (n > size_t(INT_MAX)) {
        error = "image file too large";
        return false;
    }
    if (!jpegHuffmanTablesFit(p, n)) {
        error = "bad Huffman table (more than 256 codes)";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    if (!stbImageInfo(p, int(n), &w, &h, &channels)) {
        const char* reason = stbImageFailureReason();
        error = reason ? reason : "unknown image format";
        return false;
    }
    if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > kMaxImageTexels) {
        error = "image too large";
        return false;
    }
    // No image format packs more than a few thousand texels into one byte
    // (deflate, LZW and run lengths all stay below that), so a header that
    // claims more is lying, and decoding it would only allocate for nothing.
    if (uint64_t(w) * uint64_t(h) > std::max<uint64_t>(kAlwaysAllowedTexels, uint64_t(n) * kMaxTexelsPerByte)) {
        error = "image claims more texels than its file can hold";
        return false;
    }
    uint8_t* rgba = stbImageLoadRgba(p, int(n), &w, &h, &channels);
    if (!rgba) {
        const char* reason = stbImageFailureReason();
        error = reason ? reason : "image decoding failed";
        return false;
    }
    image.fileType = sniffType(p, n);
    image.fileFormat = formatForChannels(channels);
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    // R, G, B, A bytes become B, G, R, A in the decoder's own buffer.
    const size_t texels = size_t(w) * size_t(h);
    // One pass over whole words (vectorised by the compiler): R and B trade
    // places, and texels equal to the key become 0 (with a key of 0 that
    // changes nothing).
    uint32_t hits = 0;
    for (size_t i = 0; i < texels; ++i) {
        uint32_t v;
        std::memcpy(&v, rgba + 4 * i, 4);
        v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
        const uint32_t hit = 0u - uint32_t(v == colourKey);
        hits |= hit;
        v &= ~hit;
        std::memcpy(rgba + 4 * i, &v, 4);
    }
    image.pixelsKey = colourKey;
    image.pixelsKeyMatched = colourKey != 0 && hits != 0;
    image.pixels.adopt(rgba, texels * 4, scratchFree); // the decoder allocates with scratchMalloc
    return true;
}

} // namespace

bool DecodedImage::surfaceA8R8G8B8(uint32_t face, uint32_t level, TexelBuffer& out) const {
    if (fileType != ImageFileType::Dds) {
        if (face != 0 || level != 0)
            return false;
        out = pixels;
        return true;
    }
    if (face >= faces || level >= levels)
        return false;
    const DdsSurface& s = dds.surface(face, level);
    const uint64_t sliceBytes = surfaceBytes(dds.format, s.width, s.height);
    const size_t sliceTexels = size_t(s.width) * s.height;
    out.resize(sliceTexels * 4 * s.depth);
    for (uint32_t z = 0; z < s.depth; ++z)
        if (!convertToA8R8G8B8(dds.format, s.data + z * sliceBytes, s.width, s.height, out.data() + z * sliceTexels * 4))
            return false;
    return true;
}

bool DecodedImage::takeSurfaceA8R8G8B8(uint32_t face, uint32_t level, TexelBuffer& out) {
    if (fileType != ImageFileType::Dds && face == 0 && level == 0 && !pixels.empty()) {
        out = std::move(pixels);
        pixels.clear();
        return true;
    }
    return surfaceA8R8G8B8(face, level, out);
}

bool decodeImageFile(const void* data, size_t size, DecodedImage& image, std::string& error, uint32_t colourKey) {
    image = DecodedImage{};
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || size == 0) {
        error = "empty image file";
        return false;
    }
    if (isDdsFile(p, size))
        return decodeDds(p, size, image, error);
    return decodeWithStb(p, size, image, error, colourKey);
}

} // namespace dp

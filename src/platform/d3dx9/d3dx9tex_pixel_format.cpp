/*
 * Describes the supported pixel formats and converts one tightly packed surface of any of them
 * into A8R8G8B8, stored as bytes B, G, R, A. surfaceBytes builds on isBlockCompressed and
 * bytesPerTexel, so a format neither knows gets size 0. The converter widens packed 16-bit
 * channels through small helpers and hands the three DXT formats to decodeDxt. The vector overload
 * sizes and zero-fills the output, then calls the pointer overload.
 */
#include "platform/d3dx9/d3dx9tex_pixel_format.h"

#include "platform/d3dx9/dxt_decoder.h"

#include <cstring>

namespace dp {

bool isBlockCompressed(PixelFormat f) {
    return f == PixelFormat::DXT1 || f == PixelFormat::DXT3 || f == PixelFormat::DXT5;
}

bool hasAlpha(PixelFormat f) {
    switch (f) {
    case PixelFormat::A8R8G8B8:
    case PixelFormat::A1R5G5B5:
    case PixelFormat::A4R4G4B4:
    case PixelFormat::A8B8G8R8:
    case PixelFormat::A8L8:
    case PixelFormat::DXT1:
    case PixelFormat::DXT3:
    case PixelFormat::DXT5:
        return true;
    default:
        return false;
    }
}

// Block-compressed formats fall to the default and get 0, since surfaceBytes sizes them by blocks
// instead.
uint32_t bytesPerTexel(PixelFormat f) {
    switch (f) {
    case PixelFormat::A8R8G8B8:
    case PixelFormat::X8R8G8B8:
    case PixelFormat::A8B8G8R8:
    case PixelFormat::X8B8G8R8:
        return 4;
    case PixelFormat::R8G8B8:
        return 3;
    case PixelFormat::R5G6B5:
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5:
    case PixelFormat::A4R4G4B4:
    case PixelFormat::A8L8:
        return 2;
    case PixelFormat::L8:
        return 1;
    default:
        return 0;
    }
}

uint64_t surfaceBytes(PixelFormat f, uint32_t width, uint32_t height) {
    if (isBlockCompressed(f)) {
        // Edges round up to whole 4 x 4 blocks: a 5 x 3 DXT1 surface is 2 x 1 blocks of 8 bytes,
        // so 16 bytes; DXT3 and DXT5 blocks are 16 bytes, giving 32.
        const uint64_t blocks = uint64_t((width + 3) / 4) * ((height + 3) / 4);
        return blocks * (f == PixelFormat::DXT1 ? 8 : 16);
    }
    // Plain formats are texel size times area, e.g. R5G6B5 at 10 x 10 is 200 bytes; an unknown
    // format gives 0.
    return uint64_t(bytesPerTexel(f)) * width * height;
}

const char* formatName(PixelFormat f) {
    switch (f) {
    case PixelFormat::R8G8B8: return "R8G8B8";
    case PixelFormat::A8R8G8B8: return "A8R8G8B8";
    case PixelFormat::X8R8G8B8: return "X8R8G8B8";
    case PixelFormat::R5G6B5: return "R5G6B5";
    case PixelFormat::X1R5G5B5: return "X1R5G5B5";
    case PixelFormat::A1R5G5B5: return "A1R5G5B5";
    case PixelFormat::A4R4G4B4: return "A4R4G4B4";
    case PixelFormat::A8B8G8R8: return "A8B8G8R8";
    case PixelFormat::X8B8G8R8: return "X8B8G8R8";
    case PixelFormat::L8: return "L8";
    case PixelFormat::A8L8: return "A8L8";
    case PixelFormat::DXT1: return "DXT1";
    case PixelFormat::DXT3: return "DXT3";
    case PixelFormat::DXT5: return "DXT5";
    default: return "unknown";
    }
}

namespace {

// Each widens an n-bit channel to 8 bits by repeating its top bits in the low bits, so 0 stays 0
// and the maximum reaches 255: expand5(31) = 248 | 7 = 255, expand5(16) = 128 | 4 = 132,
// expand4(15) = 15 * 17 = 255.
inline uint8_t expand5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }
inline uint8_t expand6(uint32_t v) { return uint8_t((v << 2) | (v >> 4)); }
inline uint8_t expand4(uint32_t v) { return uint8_t(v * 17); }

inline uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

} // namespace

bool convertToA8R8G8B8(PixelFormat format, const uint8_t* src, uint32_t width, uint32_t height,
                       std::vector<uint8_t>& out) {
    out.assign(size_t(width) * height * 4, 0);
    if (convertToA8R8G8B8(format, src, width, height, out.data()))
        return true;
    // On failure the output is left empty rather than holding a zeroed surface of the requested
    // size.
    out.clear();
    return false;
}

bool convertToA8R8G8B8(PixelFormat format, const uint8_t* src, uint32_t width, uint32_t height, uint8_t* out) {
    const size_t texels = size_t(width) * height;
    uint8_t* d = out;
    switch (format) {
    case PixelFormat::A8R8G8B8:
        std::memcpy(d, src, texels * 4);
        return true;
    case PixelFormat::X8R8G8B8:
        for (size_t i = 0; i < texels; ++i, d += 4, src += 4) {
            d[0] = src[0], d[1] = src[1], d[2] = src[2], d[3] = 255;
        }
        return true;
    case PixelFormat::A8B8G8R8:
    case PixelFormat::X8B8G8R8: {
        const bool alpha = format == PixelFormat::A8B8G8R8;
        for (size_t i = 0; i < texels; ++i, d += 4, src += 4) {
            // A8B8G8R8 and X8B8G8R8 hold R, G, B, A in memory, so bytes 0 and 2 swap; the X form
            // ignores its fourth byte.
            d[0] = src[2], d[1] = src[1], d[2] = src[0], d[3] = alpha ? src[3] : 255;
        }
        return true;
    }
    case PixelFormat::R8G8B8:
        // R8G8B8 texels are three bytes B, G, R, so the source steps by 3 while the output steps
        // by 4.
        for (size_t i = 0; i < texels; ++i, d += 4, src += 3) {
            d[0] = src[0], d[1] = src[1], d[2] = src[2], d[3] = 255;
        }
        return true;
    case PixelFormat::R5G6B5:
        for (size_t i = 0; i < texels; ++i, d += 4, src += 2) {
            const uint32_t v = read16(src);
            // Blue sits in bits 0-4, green in 5-10 and red in 11-15; output byte 0 is blue.
            d[0] = expand5(v & 31), d[1] = expand6((v >> 5) & 63), d[2] = expand5(v >> 11), d[3] = 255;
        }
        return true;
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5: {
        const bool alpha = format == PixelFormat::A1R5G5B5;
        for (size_t i = 0; i < texels; ++i, d += 4, src += 2) {
            const uint32_t v = read16(src);
            d[0] = expand5(v & 31), d[1] = expand5((v >> 5) & 31), d[2] = expand5((v >> 10) & 31);
            // Bit 15 is alpha only for A1R5G5B5: set gives 255, clear gives 0; X1R5G5B5 is always
            // opaque.
            d[3] = (!alpha || (v & 0x8000)) ? 255 : 0;
        }
        return true;
    }
    case PixelFormat::A4R4G4B4:
        for (size_t i = 0; i < texels; ++i, d += 4, src += 2) {
            const uint32_t v = read16(src);
            d[0] = expand4(v & 15), d[1] = expand4((v >> 4) & 15), d[2] = expand4((v >> 8) & 15);
            d[3] = expand4(v >> 12);
        }
        return true;
    case PixelFormat::L8:
        for (size_t i = 0; i < texels; ++i, d += 4, ++src) {
            d[0] = d[1] = d[2] = src[0], d[3] = 255;
        }
        return true;
    case PixelFormat::A8L8:
        for (size_t i = 0; i < texels; ++i, d += 4, src += 2) {
            // A8L8 keeps luminance in the low byte and alpha in the high one; luminance fills all
            // three colour bytes.
            d[0] = d[1] = d[2] = src[0], d[3] = src[1];
        }
        return true;
    case PixelFormat::DXT1:
    case PixelFormat::DXT3:
    case PixelFormat::DXT5:
        // Block formats are decoded by decodeDxt straight into out, and this case returns true
        // after it.
        decodeDxt(format, src, width, height, out);
        return true;
    default:
        return false;
    }
}

} // namespace dp

#pragma once
// Small image files made in memory for the texture tests, the fuzz seed
// corpus and the benchmarks: PNG, JPEG, BMP and TGA through stb_image_write,
// DDS through a header writer of our own, DXT blocks through stb_dxt.

#include <stb_dxt.h>
#include <stb_image_write.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// RGBA texel list, row-major.
struct Rgba {
    uint8_t r, g, b, a;
};
using Picture = std::vector<Rgba>;

inline Picture solid(int w, int h, Rgba c) { return Picture(size_t(w) * h, c); }

// A picture whose texels are all different: red = x * 16, green = y * 16.
inline Picture gradient(int w, int h) {
    Picture p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * w + x] = {uint8_t(x * 16), uint8_t(y * 16), uint8_t(128), 255};
    return p;
}

inline void appendTo(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

inline Bytes encodePng(int w, int h, const Picture& p) {
    Bytes out;
    stbi_write_png_to_func(appendTo, &out, w, h, 4, p.data(), w * 4);
    return out;
}
inline Bytes encodeJpg(int w, int h, const Picture& p, int quality = 95) {
    Bytes out;
    stbi_write_jpg_to_func(appendTo, &out, w, h, 4, p.data(), quality);
    return out;
}
inline Bytes encodeBmp(int w, int h, const Picture& p) {
    Bytes out;
    stbi_write_bmp_to_func(appendTo, &out, w, h, 4, p.data());
    return out;
}
inline Bytes encodeTga(int w, int h, const Picture& p) {
    Bytes out;
    stbi_write_tga_to_func(appendTo, &out, w, h, 4, p.data());
    return out;
}

// --- DDS ---------------------------------------------------------------

constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

struct DdsPixelFormat {
    uint32_t flags = 0, fourCC = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
};
inline DdsPixelFormat ddsA8R8G8B8() { return {0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u}; }
inline DdsPixelFormat ddsX8R8G8B8() { return {0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}; }
inline DdsPixelFormat ddsR5G6B5() { return {0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0}; }
inline DdsPixelFormat ddsA1R5G5B5() { return {0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}; }
inline DdsPixelFormat ddsA4R4G4B4() { return {0x41, 0, 16, 0xF00, 0xF0, 0xF, 0xF000}; }
inline DdsPixelFormat ddsL8() { return {0x20000, 0, 8, 0xFF, 0, 0, 0}; }
inline DdsPixelFormat ddsA8L8() { return {0x20001, 0, 16, 0xFF, 0, 0, 0xFF00}; }
inline DdsPixelFormat ddsFourCC(uint32_t code) { return {0x4, code, 0, 0, 0, 0, 0}; }

enum class DdsShape { Plain, Cube, Volume };

inline void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Header followed by `payload` (the caller lays out faces / levels / slices).
inline Bytes ddsFile(uint32_t w, uint32_t h, uint32_t levels, DdsPixelFormat pf, const Bytes& payload,
                     DdsShape shape = DdsShape::Plain, uint32_t depth = 1) {
    Bytes b;
    put32(b, fourCC('D', 'D', 'S', ' '));
    uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000;
    if (levels > 1)
        flags |= 0x20000;
    if (shape == DdsShape::Volume)
        flags |= 0x800000;
    put32(b, 124);
    put32(b, flags);
    put32(b, h);
    put32(b, w);
    put32(b, 0); // pitch or linear size: readers must not trust it
    put32(b, shape == DdsShape::Volume ? depth : 0);
    put32(b, levels);
    for (int i = 0; i < 11; ++i)
        put32(b, 0);
    put32(b, 32);
    put32(b, pf.flags);
    put32(b, pf.fourCC);
    put32(b, pf.bits);
    put32(b, pf.r);
    put32(b, pf.g);
    put32(b, pf.b);
    put32(b, pf.a);
    uint32_t caps = 0x1000, caps2 = 0;
    if (levels > 1)
        caps |= 0x400008;
    if (shape == DdsShape::Cube) {
        caps |= 0x8;
        caps2 = 0x200 | 0xFC00;
    }
    if (shape == DdsShape::Volume) {
        caps |= 0x8;
        caps2 = 0x200000;
    }
    put32(b, caps);
    put32(b, caps2);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// A8R8G8B8 bytes (B, G, R, A) of a picture.
inline Bytes bgra(const Picture& p) {
    Bytes out;
    for (const Rgba& c : p) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(c.a);
    }
    return out;
}

// DXT1 (alpha = false) or DXT5 (alpha = true) blocks of a picture whose sides
// are multiples of 4, compressed by stb_dxt.
inline Bytes dxtBlocks(int w, int h, const Picture& p, bool alpha) {
    Bytes out;
    for (int by = 0; by < h; by += 4) {
        for (int bx = 0; bx < w; bx += 4) {
            uint8_t block[64];
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    std::memcpy(block + 4 * (y * 4 + x), &p[size_t(by + y) * w + bx + x], 4);
            uint8_t packed[16];
            stb_compress_dxt_block(packed, block, alpha ? 1 : 0, STB_DXT_HIGHQUAL);
            out.insert(out.end(), packed, packed + (alpha ? 16 : 8));
        }
    }
    return out;
}

} // namespace fixtures

#pragma once
// Pixel formats the texture loaders understand, with the numeric values of
// the matching D3DFORMAT constants so that a cast converts between them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dp {

constexpr uint32_t makeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

enum class PixelFormat : uint32_t {
    Unknown = 0,
    R8G8B8 = 20,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    X1R5G5B5 = 24,
    A1R5G5B5 = 25,
    A4R4G4B4 = 26,
    A8B8G8R8 = 32,
    X8B8G8R8 = 33,
    L8 = 50,
    A8L8 = 51,
    DXT1 = makeFourCC('D', 'X', 'T', '1'),
    DXT3 = makeFourCC('D', 'X', 'T', '3'),
    DXT5 = makeFourCC('D', 'X', 'T', '5'),
};

bool isBlockCompressed(PixelFormat f);
bool hasAlpha(PixelFormat f);
// Bytes per texel for plain formats, 0 for block-compressed or unknown ones.
uint32_t bytesPerTexel(PixelFormat f);
// Bytes of one w x h surface of the format, tightly packed (blocks of 4 x 4
// for the compressed ones). Returns 0 for an unknown format.
uint64_t surfaceBytes(PixelFormat f, uint32_t width, uint32_t height);
const char* formatName(PixelFormat f);

// Converts one tightly packed surface to A8R8G8B8 (bytes B, G, R, A per
// texel). `src` must hold surfaceBytes(format, width, height) bytes. Returns
// false for a format it cannot convert.
bool convertToA8R8G8B8(PixelFormat format, const uint8_t* src, uint32_t width, uint32_t height,
                       std::vector<uint8_t>& out);
// The same into width * height * 4 bytes at `out`.
bool convertToA8R8G8B8(PixelFormat format, const uint8_t* src, uint32_t width, uint32_t height, uint8_t* out);

} // namespace dp

/*
 * Decompresses DXT1, DXT3 and DXT5 data into B, G, R, A texels. decodeDxtBlock builds the colour
 * half with decodeColour and fills only the alpha bytes of that output with the format's alpha
 * decoder, so colour must be decoded first. decodeDxt walks the blocks row by row and copies each
 * decoded 4 x 4 block into the destination image.
 */
#include "platform/d3dx9/dxt_decoder.h"

#include <cstring>

namespace dp {
namespace {

struct Rgb {
    uint32_t r, g, b;
};

// Widens the 5- and 6-bit channels to 8 bits by repeating their top bits in the low bits, so full
// scale stays full: r = 31 gives 248 | 7 = 255.
Rgb unpack565(uint16_t v) {
    const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// The colour half of a block. DXT1 blocks with c0 <= c1 use the three-colour
// mode with transparent black as the fourth entry; DXT3 and DXT5 always use
// four colours.
void decodeColour(const uint8_t* p, bool dxt1, uint8_t out[64]) {
    const uint16_t c0 = uint16_t(p[0] | (p[1] << 8));
    const uint16_t c1 = uint16_t(p[2] | (p[3] << 8));
    const Rgb a = unpack565(c0), b = unpack565(c1);
    uint8_t palette[4][4];
    auto set = [&](int i, uint32_t r, uint32_t g, uint32_t bl, uint32_t al) {
        palette[i][0] = uint8_t(bl), palette[i][1] = uint8_t(g), palette[i][2] = uint8_t(r);
        palette[i][3] = uint8_t(al);
    };
    set(0, a.r, a.g, a.b, 255);
    set(1, b.r, b.g, b.b, 255);
    if (!dxt1 || c0 > c1) {
        set(2, (2 * a.r + b.r) / 3, (2 * a.g + b.g) / 3, (2 * a.b + b.b) / 3, 255);
        set(3, (a.r + 2 * b.r) / 3, (a.g + 2 * b.g) / 3, (a.b + 2 * b.b) / 3, 255);
    } else {
        set(2, (a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2, 255);
        set(3, 0, 0, 0, 0);
    }
    // Two bits per texel, texel 0 in the lowest bits, texels in row order.
    const uint32_t indices = uint32_t(p[4]) | (uint32_t(p[5]) << 8) | (uint32_t(p[6]) << 16) |
                             (uint32_t(p[7]) << 24);
    for (int i = 0; i < 16; ++i)
        std::memcpy(out + 4 * i, palette[(indices >> (2 * i)) & 3], 4);
}

void decodeExplicitAlpha(const uint8_t* p, uint8_t out[64]) {
    for (int i = 0; i < 16; ++i) {
        // Two texels per byte, the even one in the low nibble; multiplying by 17 maps 0..15 onto
        // 0..255.
        const uint32_t nibble = (p[i / 2] >> ((i & 1) * 4)) & 15;
        out[4 * i + 3] = uint8_t(nibble * 17);
    }
}

void decodeInterpolatedAlpha(const uint8_t* p, uint8_t out[64]) {
    uint32_t alpha[8];
    alpha[0] = p[0];
    alpha[1] = p[1];
    // Example with a0 = 200 and a1 = 60: alpha[2] = (6 * 200 + 60) / 7 = 180. Otherwise six steps
    // are interpolated and the last two codes are fixed at 0 and 255.
    if (alpha[0] > alpha[1]) {
        for (uint32_t i = 1; i < 7; ++i)
            alpha[i + 1] = ((7 - i) * alpha[0] + i * alpha[1]) / 7;
    } else {
        for (uint32_t i = 1; i < 5; ++i)
            alpha[i + 1] = ((5 - i) * alpha[0] + i * alpha[1]) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
    // Sixteen 3-bit indices, 48 bits in all, come from bytes 2 to 7.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(p[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        out[4 * i + 3] = uint8_t(alpha[(bits >> (3 * i)) & 7]);
}

} // namespace

void decodeDxtBlock(PixelFormat format, const uint8_t* block, uint8_t out[64]) {
    switch (format) {
    case PixelFormat::DXT1:
        decodeColour(block, true, out);
        break;
    case PixelFormat::DXT3:
        // In DXT3 and DXT5 the alpha half comes first and the colour half is the second 8 bytes.
        decodeColour(block + 8, false, out);
        decodeExplicitAlpha(block, out);
        break;
    case PixelFormat::DXT5:
        decodeColour(block + 8, false, out);
        decodeInterpolatedAlpha(block, out);
        break;
    default:
        std::memset(out, 0, 64);
        break;
    }
}

void decodeDxt(PixelFormat format, const uint8_t* src, uint32_t width, uint32_t height, uint8_t* out) {
    const uint32_t blockBytes = format == PixelFormat::DXT1 ? 8 : 16;
    const uint32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    uint8_t texels[64];
    for (uint32_t by = 0; by < blocksY; ++by) {
        for (uint32_t bx = 0; bx < blocksX; ++bx, src += blockBytes) {
            decodeDxtBlock(format, src, texels);
            for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y) {
                // A partial block is clipped to the image: with width 6 and bx = 1, only 2 columns
                // are copied. `src` still moves on by a whole block.
                const uint32_t columns = width - bx * 4 < 4 ? width - bx * 4 : 4;
                std::memcpy(out + (size_t(by * 4 + y) * width + bx * 4) * 4, texels + y * 16, columns * 4);
            }
        }
    }
}

} // namespace dp

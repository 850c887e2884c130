/*
 * Translates Direct3D 9 formats into OpenGL internal formats, pixel formats and types, and decodes
 * DXT blocks on the CPU. glFormatFor adds a channel swizzle where GL stores channels differently,
 * sets the renderable, depth and stencil flags, and for DXT chooses native S3TC or a decompress
 * flag. With that flag the texture is uploaded as GL_BGRA bytes, which decompressDxt produces from
 * DXT1 to DXT5 blocks using the 565 colour expansion and the colour-block decoder below.
 */
#include "platform/d3d9/gl/gl_formats.h"

#include <algorithm>

namespace dp::gl {

namespace {
// Each entry names the GL source channel for red, green, blue and alpha, in that order.
void setSwizzle(GlFormat& f, GLint r, GLint g, GLint b, GLint a) {
    f.swizzle[0] = r;
    f.swizzle[1] = g;
    f.swizzle[2] = b;
    f.swizzle[3] = a;
}
}  // namespace

GlFormat glFormatFor(D3DFORMAT format, bool s3tc) {
    GlFormat f;
    f.supported = true;
    switch (format) {
    case D3DFMT_A8R8G8B8:
        f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        f.renderable = true;
        break;
    case D3DFMT_X8R8G8B8:
        // RGB8 storage makes the missing alpha read as 1, also as a render
        // target (destination-alpha blending sees 1 as on Direct3D).
        f = {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE};
        f.renderable = true;
        break;
    case D3DFMT_A8B8G8R8:
        f = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        f.renderable = true;
        break;
    case D3DFMT_X8B8G8R8:
        f = {GL_RGB8, GL_RGBA, GL_UNSIGNED_BYTE};
        f.renderable = true;
        break;
    case D3DFMT_R8G8B8: f = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE}; break;
    case D3DFMT_R5G6B5:
        f = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        f.renderable = true;
        break;
    case D3DFMT_A1R5G5B5: f = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; break;
    // The unused top bit lands in alpha, so alpha is forced to one through the swizzle.
    case D3DFMT_X1R5G5B5:
        f = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        setSwizzle(f, GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
        break;
    case D3DFMT_A4R4G4B4: f = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; break;
    case D3DFMT_X4R4G4B4:
        f = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        setSwizzle(f, GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
        break;
    case D3DFMT_A2R10G10B10:
        f = {GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV};
        f.renderable = true;
        break;
    case D3DFMT_A2B10G10R10:
        f = {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV};
        f.renderable = true;
        break;
    case D3DFMT_L8:
        f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        setSwizzle(f, GL_RED, GL_RED, GL_RED, GL_ONE);
        break;
    case D3DFMT_L16:
        f = {GL_R16, GL_RED, GL_UNSIGNED_SHORT};
        setSwizzle(f, GL_RED, GL_RED, GL_RED, GL_ONE);
        break;
    // The single stored channel feeds alpha, and the colour channels read as zero.
    case D3DFMT_A8:
        f = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        setSwizzle(f, GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
        break;
    case D3DFMT_A8L8:
        // Little-endian 16 bits, luminance in the low byte: R = L, G = A.
        f = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
        setSwizzle(f, GL_RED, GL_RED, GL_RED, GL_GREEN);
        break;
    case D3DFMT_G16R16:
        f = {GL_RG16, GL_RG, GL_UNSIGNED_SHORT};
        setSwizzle(f, GL_RED, GL_GREEN, GL_ONE, GL_ONE);
        f.renderable = true;
        break;
    case D3DFMT_A16B16G16R16:
        f = {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT};
        f.renderable = true;
        break;
    case D3DFMT_R16F:
        f = {GL_R16F, GL_RED, GL_HALF_FLOAT};
        setSwizzle(f, GL_RED, GL_ONE, GL_ONE, GL_ONE);
        f.renderable = true;
        break;
    case D3DFMT_G16R16F:
        f = {GL_RG16F, GL_RG, GL_HALF_FLOAT};
        setSwizzle(f, GL_RED, GL_GREEN, GL_ONE, GL_ONE);
        f.renderable = true;
        break;
    case D3DFMT_A16B16G16R16F:
        f = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
        f.renderable = true;
        break;
    case D3DFMT_R32F:
        f = {GL_R32F, GL_RED, GL_FLOAT};
        setSwizzle(f, GL_RED, GL_ONE, GL_ONE, GL_ONE);
        f.renderable = true;
        break;
    case D3DFMT_G32R32F:
        f = {GL_RG32F, GL_RG, GL_FLOAT};
        setSwizzle(f, GL_RED, GL_GREEN, GL_ONE, GL_ONE);
        f.renderable = true;
        break;
    case D3DFMT_A32B32G32R32F:
        f = {GL_RGBA32F, GL_RGBA, GL_FLOAT};
        f.renderable = true;
        break;
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        // DXT2 shares DXT3's GL format, and DXT4 shares DXT5's.
        if (s3tc) {
            f = {};
            f.internalFormat = static_cast<GLenum>(format == D3DFMT_DXT1 ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                                                   : format == D3DFMT_DXT2 || format == D3DFMT_DXT3
                                                       ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                                       : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
            f.compressed = true;
        } else {
            // The decompressed bytes are uploaded as BGRA8, which is the byte order decompressDxt
            // writes.
            f = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
            f.decompress = true;
        }
        break;
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
        f = {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
        f.depth = true;
        f.renderable = true;
        break;
    // D32 and D32F_LOCKABLE are stored with 24-bit depth.
    case D3DFMT_D24X8:
    case D3DFMT_D32:
    case D3DFMT_D32F_LOCKABLE:
        f = {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
        f.depth = true;
        f.renderable = true;
        break;
    // All four depth-and-stencil formats share one packed 24/8 format.
    case D3DFMT_D24S8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D15S1:
    case D3DFMT_D24FS8:
        f = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
        f.depth = true;
        f.stencil = true;
        f.renderable = true;
        break;
    default:
        f = {};
        f.supported = false;
        return f;
    }
    // Each case's aggregate assignment resets the other fields, so supported is set again here for
    // every handled format.
    f.supported = true;
    return f;
}

namespace {

// The top bits are repeated to fill 8 bits, so 31 becomes 255 and 16 becomes 132 (128 | 4). A
// 6-bit 63 becomes 255.
void rgb565(uint16_t c, uint8_t out[3]) {
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
    out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
    out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
}

// Reads a little-endian 16-bit value.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The colour half of a block: four colours, 2-bit indices. DXT1 with
// c0 <= c1 has three colours and transparent black.
void colorBlock(const uint8_t* p, bool dxt1, uint8_t rgba[16][4]) {
    const uint16_t c0 = le16(p), c1 = le16(p + 2);
    uint8_t pal[4][4];
    rgb565(c0, pal[0]);
    rgb565(c1, pal[1]);
    pal[0][3] = pal[1][3] = 255;
    // In four-colour mode the two extra colours sit at 1/3 and 2/3, rounded. With red 255 and 0
    // they come out as 170 and 85.
    if (!dxt1 || c0 > c1) {
        for (int k = 0; k < 3; ++k) {
            pal[2][k] = static_cast<uint8_t>((2 * pal[0][k] + pal[1][k] + 1) / 3);
            pal[3][k] = static_cast<uint8_t>((pal[0][k] + 2 * pal[1][k] + 1) / 3);
        }
        pal[2][3] = pal[3][3] = 255;
    } else {
        for (int k = 0; k < 3; ++k) pal[2][k] = static_cast<uint8_t>((pal[0][k] + pal[1][k]) / 2);
        pal[2][3] = 255;
        pal[3][0] = pal[3][1] = pal[3][2] = pal[3][3] = 0;
    }
    // The 32 index bits are 2 per pixel. Pixel i uses bits 2i and 2i+1, in row-major order from
    // the top-left of the block.
    const uint32_t bits = static_cast<uint32_t>(p[4]) | (static_cast<uint32_t>(p[5]) << 8) |
                          (static_cast<uint32_t>(p[6]) << 16) | (static_cast<uint32_t>(p[7]) << 24);
    for (int i = 0; i < 16; ++i) {
        const int idx = (bits >> (2 * i)) & 3;
        for (int k = 0; k < 4; ++k) rgba[i][k] = pal[idx][k];
    }
}

}  // namespace

void decompressDxt(D3DFORMAT format, const uint8_t* blocks, UINT width, UINT height, std::vector<uint8_t>& out) {
    // The output is zeroed to width*height*4 bytes. blocks must hold bw*bh blocks: for example,
    // 10x6 DXT1 needs 3x2 blocks, which is 48 bytes.
    out.assign(static_cast<size_t>(width) * height * 4, 0);
    const bool dxt1 = format == D3DFMT_DXT1;
    const size_t blockBytes = dxt1 ? 8 : 16;
    const UINT bw = (width + 3) / 4, bh = (height + 3) / 4;
    for (UINT by = 0; by < bh; ++by) {
        for (UINT bx = 0; bx < bw; ++bx) {
            const uint8_t* b = blocks + (static_cast<size_t>(by) * bw + bx) * blockBytes;
            uint8_t px[16][4];
            // A DXT1 block is colour only. DXT2 to DXT5 blocks store 8 bytes of alpha first, then
            // the colour half.
            colorBlock(dxt1 ? b : b + 8, dxt1, px);
            if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
                for (int i = 0; i < 16; ++i) {
                    // Pixel i takes its 4-bit alpha from byte i/2, the low nibble for even i.
                    // Multiplying by 17 maps 15 to 255.
                    const int a = (b[i / 2] >> (4 * (i & 1))) & 15;
                    px[i][3] = static_cast<uint8_t>(a * 17);
                }
            } else if (!dxt1) {
                const uint8_t a0 = b[0], a1 = b[1];
                uint8_t pal[8];
                pal[0] = a0;
                pal[1] = a1;
                // With a0 > a1 there are six interpolated alphas. Otherwise there are four, plus 0
                // and 255. For a0=255 and a1=0, the first interpolated value is (1530+3)/7 = 219.
                if (a0 > a1) {
                    for (int k = 1; k < 7; ++k) pal[k + 1] = static_cast<uint8_t>(((7 - k) * a0 + k * a1 + 3) / 7);
                } else {
                    for (int k = 1; k < 5; ++k) pal[k + 1] = static_cast<uint8_t>(((5 - k) * a0 + k * a1 + 2) / 5);
                    pal[6] = 0;
                    pal[7] = 255;
                }
                // The six bytes after a0 and a1 hold 48 bits: a 3-bit palette index for each of
                // the 16 pixels.
                uint64_t bits = 0;
                for (int k = 0; k < 6; ++k) bits |= static_cast<uint64_t>(b[2 + k]) << (8 * k);
                for (int i = 0; i < 16; ++i) px[i][3] = pal[(bits >> (3 * i)) & 7];
            }
            for (int i = 0; i < 16; ++i) {
                const UINT x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
                // Pixels of edge blocks that fall outside the image are dropped.
                if (x >= width || y >= height) continue;
                uint8_t* o = &out[(static_cast<size_t>(y) * width + x) * 4];
                // Output is written as B, G, R, A, matching the GL_BGRA upload used for the
                // decompress fallback.
                o[0] = px[i][2];  // B
                o[1] = px[i][1];  // G
                o[2] = px[i][0];  // R
                o[3] = px[i][3];
            }
        }
    }
}

}  // namespace dp::gl

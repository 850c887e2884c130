/*
 * Texel operations on 32-bit images held as B, G, R, A bytes, with no state shared between the
 * functions. applyColourKey edits an image in place, resampleImage consumes its source and returns
 * either that same buffer or a new one, boxFilterHalf builds the next smaller level from a
 * finished one, and writeTexels encodes one 2D slice into rows that may be wider than the texels
 * written. Each function indexes on width * height * depth * 4 bytes, slice after slice.
 */
#include "platform/d3dx9/d3dx9tex_convert.h"

#include "platform/d3dx9/image_resize.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dp {

// Keying with 0 would leave every texel as it was, so the loop is skipped and the result is false
// even when transparent black texels are present.
bool applyColourKey(Image32& image, uint32_t argbKey) {
    if (argbKey == 0)
        return false;
    // Texels are B, G, R, A bytes: read as a little-endian word they are ARGB.
    // Masks instead of branches, so that the compiler vectorises the loop.
    uint32_t hits = 0;
    uint8_t* p = image.texels.data();
    const size_t n = image.texels.size() / 4;
    for (size_t i = 0; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        // 0 - 1 wraps to 0xFFFFFFFF, so a match gives an all-ones mask that v &= ~hit clears, and
        // a miss gives 0. Example: opaque magenta bytes FF 00 FF FF read as 0xFFFF00FF and, with
        // that key, become 0.
        const uint32_t hit = 0u - uint32_t(v == argbKey);
        hits |= hit;
        v &= ~hit;
        std::memcpy(p + 4 * i, &v, 4);
    }
    return hits != 0;
}

Image32 resampleImage(Image32&& source, uint32_t width, uint32_t height, uint32_t depth) {
    if (width == source.width && height == source.height && depth == source.depth)
        return std::move(source);
    Image32 out;
    out.width = width;
    out.height = height;
    out.depth = depth;
    const size_t srcSlice = size_t(source.width) * source.height * 4;
    const size_t dstSlice = size_t(width) * height * 4;
    out.texels.resize(dstSlice * depth);
    for (uint32_t z = 0; z < depth; ++z) {
        // Nearest slice by truncation: from 4 slices to 2, z = 0 and 1 read source slices 0 and 2,
        // so slices 1 and 3 are dropped, not blended. The 64-bit product keeps z * source.depth
        // from overflowing.
        const uint32_t sz = uint32_t(uint64_t(z) * source.depth / depth);
        const uint8_t* src = source.texels.data() + sz * srcSlice;
        uint8_t* dst = out.texels.data() + z * dstSlice;
        if (width == source.width && height == source.height) {
            std::memcpy(dst, src, dstSlice);
            continue;
        }
        resizeRgba8(src, int(source.width), int(source.height), dst, int(width), int(height));
    }
    return out;
}

namespace {

// One row of the next mip level from two rows of 2 * width texels: every
// byte is (a + b + c + d + 2) >> 2 of its 2 x 2 block.
void halveRowPair(const uint8_t* r0, const uint8_t* r1, uint8_t* d, uint32_t width) {
    // x is shared with the scalar loop below, which finishes the odd last texel after the SSE2
    // loop, or every texel when SSE2 is absent.
    uint32_t x = 0;
#if defined(__SSE2__)
    // Two texels out per step: 16-bit sums of the two rows, then of the
    // horizontal pairs, rounded and packed back to bytes.
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    for (; x + 2 <= width; x += 2) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 8 * size_t(x)));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 8 * size_t(x)));
        // left holds the vertical sums of source texels 0 and 1 (output texel x), right those of
        // texels 2 and 3 (output x + 1), each channel widened to 16 bits.
        const __m128i left = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i right = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        // Pairing low halves with high halves adds texel 0 to 1 and texel 2 to 3, so the low 64
        // bits hold output x and the high 64 bits output x + 1.
        __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(left, right), _mm_unpackhi_epi64(left, right));
        // The largest sum is 4 * 255 + 2 = 1022, which fits in 16 bits and is at most 255 after
        // the shift, so the pack never saturates. Example: 10, 11, 12, 13 gives (46 + 2) >> 2 =
        // 12.
        sum = _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 4 * size_t(x)), _mm_packus_epi16(sum, sum));
    }
#endif
    for (; x < width; ++x) {
        const uint8_t* a = r0 + 8 * size_t(x);
        const uint8_t* b = r1 + 8 * size_t(x);
        for (int c = 0; c < 4; ++c)
            d[4 * size_t(x) + c] = uint8_t((uint32_t(a[c]) + a[4 + c] + b[c] + b[4 + c] + 2) >> 2);
    }
}

} // namespace

Image32 boxFilterHalf(const Image32& s) {
    Image32 out;
    // Dimensions are halved downward: a width of 5 gives 2 and the fifth column is not read; an
    // axis of 1 stays 1.
    out.width = std::max(1u, s.width / 2);
    out.height = std::max(1u, s.height / 2);
    out.depth = std::max(1u, s.depth / 2);
    out.texels.resize(size_t(out.width) * out.height * out.depth * 4);
    if (s.depth == 1 && s.width >= 2 && s.height >= 2) { // the common case: 2 x 2 blocks of one slice
        const size_t srcPitch = size_t(s.width) * 4;
        for (uint32_t y = 0; y < out.height; ++y) {
            const uint8_t* r0 = s.texels.data() + size_t(2 * y) * srcPitch;
            halveRowPair(r0, r0 + srcPitch, out.texels.data() + size_t(y) * out.width * 4, out.width);
        }
        return out;
    }
    // An axis already at 1 is not stepped, so a 4 x 1 image averages 2 x 1 blocks and count is 2;
    // count is 1, 2, 4 or 8.
    const uint32_t stepX = s.width > 1 ? 2 : 1, stepY = s.height > 1 ? 2 : 1, stepZ = s.depth > 1 ? 2 : 1;
    const uint32_t count = stepX * stepY * stepZ;
    for (uint32_t z = 0; z < out.depth; ++z) {
        for (uint32_t y = 0; y < out.height; ++y) {
            for (uint32_t x = 0; x < out.width; ++x) {
                uint32_t sum[4] = {0, 0, 0, 0};
                for (uint32_t dz = 0; dz < stepZ; ++dz)
                    for (uint32_t dy = 0; dy < stepY; ++dy)
                        for (uint32_t dx = 0; dx < stepX; ++dx) {
                            const uint8_t* p = &s.texels[((size_t(z * stepZ + dz) * s.height + (y * stepY + dy)) *
                                                              s.width +
                                                          (x * stepX + dx)) *
                                                         4];
                            for (int c = 0; c < 4; ++c)
                                sum[c] += p[c];
                        }
                uint8_t* d = &out.texels[((size_t(z) * out.height + y) * out.width + x) * 4];
                // Rounded average: count 2 with 1 and 2 gives (3 + 1) / 2 = 2; with count 4 it
                // equals the fast path's (sum + 2) >> 2.
                for (int c = 0; c < 4; ++c)
                    d[c] = uint8_t((sum[c] + count / 2) / count);
            }
        }
    }
    return out;
}

bool canEncode(PixelFormat format) { return !isBlockCompressed(format) && bytesPerTexel(format) != 0; }

namespace {

// Rounded rescale from 0..255 to 0..31: 255 gives 31, and 128 gives (3968 + 127) / 255 = 16.
inline uint32_t to5(uint8_t v) { return (uint32_t(v) * 31 + 127) / 255; }
inline uint32_t to6(uint8_t v) { return (uint32_t(v) * 63 + 127) / 255; }
inline uint32_t to4(uint8_t v) { return (uint32_t(v) * 15 + 127) / 255; }
inline uint8_t luminance(const uint8_t* p) {
    // Rec. 709 weights on R (p[2]), G (p[1]) and B (p[0]) in ten-thousandths, plus 5000 to round;
    // they sum to 10000, so white stays 255.
    return uint8_t((p[2] * 2126u + p[1] * 7152u + p[0] * 722u + 5000u) / 10000u);
}
inline void put16(uint8_t* d, uint32_t v) {
    d[0] = uint8_t(v);
    d[1] = uint8_t(v >> 8);
}

} // namespace

void writeTexels(PixelFormat format, const uint8_t* bgra, uint32_t width, uint32_t height, uint8_t* dest,
                 size_t pitch) {
    if (format == PixelFormat::A8R8G8B8) { // the common case: whole rows
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(dest + y * pitch, bgra + size_t(y) * width * 4, size_t(width) * 4);
        return;
    }
    if (format == PixelFormat::X8R8G8B8) { // whole words with the alpha byte set
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* s = bgra + size_t(y) * width * 4;
            uint8_t* d = dest + y * pitch;
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t v;
                std::memcpy(&v, s + 4 * size_t(x), 4);
                v |= 0xFF000000u;
                std::memcpy(d + 4 * size_t(x), &v, 4);
            }
        }
        return;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = bgra + size_t(y) * width * 4;
        uint8_t* d = dest + y * pitch;
        for (uint32_t x = 0; x < width; ++x, s += 4) {
            switch (format) {
            case PixelFormat::A8R8G8B8:
                std::memcpy(d, s, 4), d += 4;
                break;
            case PixelFormat::X8R8G8B8:
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255, d += 4;
                break;
            case PixelFormat::A8B8G8R8:
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3], d += 4;
                break;
            case PixelFormat::X8B8G8R8:
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255, d += 4;
                break;
            case PixelFormat::R8G8B8:
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d += 3;
                break;
            case PixelFormat::R5G6B5:
                // Red in bits 11-15, green in 5-10, blue in 0-4. Example: B 255, G 0, R 255 gives
                // (31 << 11) | 31 = 0xF81F.
                put16(d, (to5(s[2]) << 11) | (to6(s[1]) << 5) | to5(s[0])), d += 2;
                break;
            case PixelFormat::X1R5G5B5:
                put16(d, 0x8000 | (to5(s[2]) << 10) | (to5(s[1]) << 5) | to5(s[0])), d += 2;
                break;
            case PixelFormat::A1R5G5B5:
                put16(d, (s[3] >= 128 ? 0x8000 : 0) | (to5(s[2]) << 10) | (to5(s[1]) << 5) | to5(s[0])), d += 2;
                break;
            case PixelFormat::A4R4G4B4:
                put16(d, (to4(s[3]) << 12) | (to4(s[2]) << 8) | (to4(s[1]) << 4) | to4(s[0])), d += 2;
                break;
            case PixelFormat::L8:
                *d++ = luminance(s);
                break;
            case PixelFormat::A8L8:
                d[0] = luminance(s), d[1] = s[3], d += 2;
                break;
            default:
                // A format with no case stops at the first texel, so nothing is written for it.
                return;
            }
        }
    }
}

} // namespace dp

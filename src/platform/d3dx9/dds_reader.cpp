/*
 * Parses a DDS container held in memory. It checks the magic and the 124-byte header, maps the
 * pixel-format block to a PixelFormat and decides whether the image is 2D, a cube or a volume. It
 * then lists every surface as a pointer and size into the caller's bytes. Surfaces are not copied,
 * so data must outlive the returned image; they run face by face, each face holding its mip chain
 * from largest to smallest.
 */
#include "platform/d3dx9/dds_reader.h"

#include <algorithm>
#include <cstring>

namespace dp {
namespace {

constexpr uint32_t kMagic = makeFourCC('D', 'D', 'S', ' ');
// The magic plus the fixed header; every header field read below lies inside these bytes.
constexpr size_t kHeaderBytes = 4 + 124;

// Header flags, pixel format flags and caps bits of the container.
constexpr uint32_t kFlagMipMapCount = 0x20000;
constexpr uint32_t kFlagDepth = 0x800000;
constexpr uint32_t kPfAlphaPixels = 0x1;
constexpr uint32_t kPfFourCC = 0x4;
constexpr uint32_t kPfRgb = 0x40;
constexpr uint32_t kPfLuminance = 0x20000;
constexpr uint32_t kCaps2Cubemap = 0x200;
constexpr uint32_t kCaps2AllFaces = 0xFC00;
constexpr uint32_t kCaps2Volume = 0x200000;

uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct PixelFormatBlock {
    uint32_t flags, fourCC, bits, r, g, b, a;
};

PixelFormat identify(const PixelFormatBlock& pf) {
    if (pf.flags & kPfFourCC) {
        switch (pf.fourCC) {
        case makeFourCC('D', 'X', 'T', '1'): return PixelFormat::DXT1;
        case makeFourCC('D', 'X', 'T', '3'): return PixelFormat::DXT3;
        case makeFourCC('D', 'X', 'T', '5'): return PixelFormat::DXT5;
        default: break;
        }
        // Some writers store the D3DFORMAT number in the FourCC field.
        switch (pf.fourCC) {
        case 20: case 21: case 22: case 23: case 24: case 25: case 26: case 32: case 33: case 50: case 51:
            // These numbers equal the enum's values, so the cast yields the matching format.
            return PixelFormat(pf.fourCC);
        default:
            return PixelFormat::Unknown;
        }
    }
    // An alpha mask counts only when the alpha flag is set, so a file with a stray mask still
    // reads as the X variant.
    const uint32_t a = (pf.flags & kPfAlphaPixels) ? pf.a : 0;
    if (pf.flags & kPfRgb) {
        // A red mask in the high byte means B, G, R, A in memory (A8R8G8B8); red in the low byte
        // is the A8B8G8R8 layout.
        if (pf.bits == 32 && pf.r == 0xFF0000 && pf.g == 0xFF00 && pf.b == 0xFF)
            return a == 0xFF000000u ? PixelFormat::A8R8G8B8 : PixelFormat::X8R8G8B8;
        if (pf.bits == 32 && pf.r == 0xFF && pf.g == 0xFF00 && pf.b == 0xFF0000)
            return a == 0xFF000000u ? PixelFormat::A8B8G8R8 : PixelFormat::X8B8G8R8;
        if (pf.bits == 24 && pf.r == 0xFF0000 && pf.g == 0xFF00 && pf.b == 0xFF)
            return PixelFormat::R8G8B8;
        if (pf.bits == 16 && pf.r == 0xF800 && pf.g == 0x7E0 && pf.b == 0x1F)
            return PixelFormat::R5G6B5;
        if (pf.bits == 16 && pf.r == 0x7C00 && pf.g == 0x3E0 && pf.b == 0x1F)
            return a == 0x8000 ? PixelFormat::A1R5G5B5 : PixelFormat::X1R5G5B5;
        // A 4-bit layout without the full alpha mask is not accepted, unlike the 8-bit and 5-bit
        // ones, which fall back to an X variant.
        if (pf.bits == 16 && pf.r == 0xF00 && pf.g == 0xF0 && pf.b == 0xF && a == 0xF000)
            return PixelFormat::A4R4G4B4;
        return PixelFormat::Unknown;
    }
    if (pf.flags & kPfLuminance) {
        if (pf.bits == 8 && pf.r == 0xFF)
            return PixelFormat::L8;
        if (pf.bits == 16 && pf.r == 0xFF && a == 0xFF00)
            return PixelFormat::A8L8;
    }
    return PixelFormat::Unknown;
}

// Counts halvings of the largest edge down to 1: 256 x 64 x 1 gives 9 levels, and 5 x 5 x 1 gives
// 3 (5, 2, 1).
uint32_t fullChainLength(uint32_t w, uint32_t h, uint32_t d) {
    uint32_t largest = std::max({w, h, d}), levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

} // namespace

bool isDdsFile(const uint8_t* data, size_t size) { return data && size >= 4 && read32(data) == kMagic; }

bool readDds(const uint8_t* data, size_t size, DdsImage& image, std::string& error) {
    // Starts from a default image, so earlier contents never survive into this read.
    image = DdsImage{};
    if (!isDdsFile(data, size)) {
        error = "not a DDS file";
        return false;
    }
    if (size < kHeaderBytes) {
        error = "truncated DDS header";
        return false;
    }
    const uint8_t* h = data + 4;
    if (read32(h) != 124) {
        error = "bad DDS header size";
        return false;
    }
    const uint32_t flags = read32(h + 4);
    const uint32_t height = read32(h + 8), width = read32(h + 12);
    const uint32_t depthField = read32(h + 20), mipField = read32(h + 24);
    const PixelFormatBlock pf{read32(h + 76), read32(h + 80), read32(h + 84), read32(h + 88),
                              read32(h + 92), read32(h + 96), read32(h + 100)};
    const uint32_t caps2 = read32(h + 108);

    // The DX10 FourCC is rejected before identify, giving a specific message rather than the
    // generic unsupported one.
    if (pf.flags & kPfFourCC && pf.fourCC == makeFourCC('D', 'X', '1', '0')) {
        error = "DDS files with the extended header are not supported";
        return false;
    }
    image.format = identify(pf);
    if (image.format == PixelFormat::Unknown) {
        error = "unsupported DDS pixel format";
        return false;
    }
    if (width == 0 || height == 0 || width > kDdsMaxEdge || height > kDdsMaxEdge) {
        error = "bad DDS size " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }

    if (caps2 & kCaps2Cubemap) {
        // All six face bits must be set, and faces must be square.
        if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces) {
            error = "DDS cube map without all six faces";
            return false;
        }
        if (width != height) {
            error = "DDS cube map with faces that are not square";
            return false;
        }
        image.kind = DdsKind::Cube;
        image.faces = 6;
    } else if ((caps2 & kCaps2Volume) && (flags & kFlagDepth) && depthField > 0) {
        if (depthField > kDdsMaxDepth) {
            error = "bad DDS volume depth " + std::to_string(depthField);
            return false;
        }
        image.kind = DdsKind::Volume;
        image.depth = depthField;
    }
    image.width = width;
    image.height = height;

    // The mip count field counts only with its flag and when nonzero, and is clamped to the full
    // chain: an 8 x 8 file claiming 10 levels gets 4.
    uint32_t levels = (flags & kFlagMipMapCount) && mipField > 0 ? mipField : 1;
    levels = std::min(levels, fullChainLength(width, height, image.depth));
    image.levels = levels;

    size_t offset = kHeaderBytes;
    image.surfaces.reserve(size_t(image.faces) * levels);
    for (uint32_t face = 0; face < image.faces; ++face) {
        for (uint32_t level = 0; level < levels; ++level) {
            DdsSurface s;
            s.width = std::max(1u, width >> level);
            s.height = std::max(1u, height >> level);
            s.depth = std::max(1u, image.depth >> level);
            // DXT sizes go per 4 x 4 block: level 0 of a 64 x 64 DXT1 image is 16 x 16 blocks of 8
            // bytes, 2048 bytes.
            const uint64_t bytes = surfaceBytes(image.format, s.width, s.height) * s.depth;
            // Comparing with size - offset avoids overflow: offset starts at 128, within size, and
            // grows only by amounts already checked to fit.
            if (bytes > size - offset) {
                error = "truncated DDS data";
                image.surfaces.clear();
                return false;
            }
            s.data = data + offset;
            s.size = size_t(bytes);
            offset += s.size;
            image.surfaces.push_back(s);
        }
    }
    return true;
}

} // namespace dp

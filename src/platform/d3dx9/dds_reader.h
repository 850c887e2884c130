#pragma once
// Reader for the DDS container: plain 2D textures with their mip chains,
// cube maps with all six faces, and volume textures, in the uncompressed and
// DXT formats data sets use. It only parses and checks; the surfaces point
// into the caller's bytes.

#include "platform/d3dx9/d3dx9tex_pixel_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dp {

enum class DdsKind { Plain, Cube, Volume };

struct DdsSurface {
    uint32_t width = 0, height = 0, depth = 1;
    const uint8_t* data = nullptr; // depth slices of surfaceBytes(width, height) each
    size_t size = 0;
};

struct DdsImage {
    DdsKind kind = DdsKind::Plain;
    PixelFormat format = PixelFormat::Unknown;
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t levels = 1;
    uint32_t faces = 1; // 6 for cube maps, in the order +X, -X, +Y, -Y, +Z, -Z
    std::vector<DdsSurface> surfaces; // face-major: surfaces[face * levels + level]

    const DdsSurface& surface(uint32_t face, uint32_t level) const { return surfaces[face * levels + level]; }
};

// Largest edge and volume depth the reader accepts; anything larger is a
// lying header rather than a texture a demo can use.
constexpr uint32_t kDdsMaxEdge = 16384;
constexpr uint32_t kDdsMaxDepth = 2048;

bool isDdsFile(const uint8_t* data, size_t size);

// Parses a DDS file. On failure returns false and sets `error` to a short
// reason (truncated data, unsupported format...).
bool readDds(const uint8_t* data, size_t size, DdsImage& image, std::string& error);

} // namespace dp

/*
 * Decodes an in-memory splash picture with stb_image into RGBA, reading the header first so that
 * oversized pictures are refused before any pixels are allocated.
 */
#include "app/splash.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstring>

namespace dp {
namespace {
// A splash is a small picture; anything beyond this is refused rather than
// allocated.
constexpr long long kMaxSplashPixels = 64LL * 1024 * 1024;
} // namespace

std::optional<RgbaImage> decodeSplash(const char* bytes, size_t count) {
    // stb takes an int length, so inputs over INT_MAX are refused.
    if (!bytes || count == 0 || count > static_cast<size_t>(INT_MAX))
        return std::nullopt;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes);
    int length = static_cast<int>(count);
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &w, &h, &channels))
        return std::nullopt;
    // The product is taken in long long so that a large width times height cannot overflow int.
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxSplashPixels)
        return std::nullopt;
    // Asking for 4 channels makes stb convert any source format to RGBA, which matches the
    // width*height*4 copy.
    stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
    if (!pixels)
        return std::nullopt;
    RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    std::memcpy(image.pixels.data(), pixels, image.pixels.size());
    stbi_image_free(pixels);
    return image;
}

} // namespace dp

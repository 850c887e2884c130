/*
 * Turns the floats a fill scriplet wrote into packed 32-bit texels. fillComponentByte maps each
 * float to one byte, packFillTexel puts four of them low byte first, and packFillTexels walks the
 * image row by row, stepping `pitch` bytes between rows.
 */
#include "graphics/texture_fill.h"

#include <cmath>
#include <cstring>

namespace dp {

uint8_t fillComponentByte(float c) {
    const float scaled = std::fabs(c * 255.0f);
    // Truncation gives 0.5 -> 127 (127.5 cut down), and -2 -> 255 because the sign is dropped
    // before scaling.
    if (!(scaled < 255.0f)) // above the range, infinite or NaN
        return std::isnan(scaled) ? 0 : 255;
    return uint8_t(scaled);
}

uint32_t packFillTexel(const float c[4]) {
    return uint32_t(fillComponentByte(c[0])) | (uint32_t(fillComponentByte(c[1])) << 8) |
           (uint32_t(fillComponentByte(c[2])) << 16) | (uint32_t(fillComponentByte(c[3])) << 24);
}

void packFillTexels(const float* values, uint8_t* texels, size_t pitch, uint32_t width, uint32_t height) {
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = texels + y * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t v = packFillTexel(values + 4 * (size_t(y) * width + x));
            std::memcpy(row + 4 * x, &v, 4);
        }
    }
}

} // namespace dp

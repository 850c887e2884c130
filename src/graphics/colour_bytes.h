#pragma once
// Colour channels as the scripting interface packs them into D3DCOLOR bytes.

#include <cmath>
#include <cstdint>

namespace dp {

// The low 8 bits of v * 255 truncated toward zero; values no 32-bit integer
// can hold (NaN, infinities, huge values) give 0.
inline uint32_t lowByteOf(float v) {
    const double scaled = std::trunc(double(v) * 255.0);
    if (!std::isfinite(scaled) || std::fabs(scaled) > 2147483647.0)
        return 0;
    return uint32_t(int64_t(scaled)) & 0xFFu;
}

} // namespace dp

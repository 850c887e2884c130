#pragma once
// Float-to-integer conversions that are defined for every float: values out
// of range saturate, NaN gives the caller's fallback.

#include <cmath>
#include <cstdint>

namespace dp {

// v truncated toward zero, clamped to int32; NaN gives `ifNaN`.
inline int32_t truncateToInt(float v, int32_t ifNaN) {
    if (std::isnan(v))
        return ifNaN;
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(v);
}

} // namespace dp

#pragma once
// Conversions of Direct3D state values shared by the GL device's files.

#include <cstring>

#include "platform/d3d9/d3d9types.h"

namespace dp::gl {

inline float asFloat(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

inline void colorToFloats(D3DCOLOR c, float out[4]) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>((c >> 24) & 0xFF) / 255.0f;
}


}  // namespace dp::gl

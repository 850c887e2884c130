#pragma once
// A decoded picture: 8-bit RGBA rows, top row first.

#include <cstdint>
#include <vector>

namespace dp {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 4 bytes
};

} // namespace dp

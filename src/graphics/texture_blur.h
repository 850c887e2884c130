#pragma once
// The Gaussian blur behind the script texture method blur(h, v, wrap): a
// separable, run-length based filter over 32-bit texels whose four bytes are
// blurred as independent 8-bit channels.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dp {

struct BlurKernel {
    int half = 0;             // n: the window is -n .. n
    std::vector<int> weights; // k(-n) .. k(n), 2n + 1 integers, k(0) = 255
    int64_t total = 0;        // sum of all weights
};

// Kernel for a radius r > 0: rho = |r| + 1, sigma = sqrt(-rho^2 / (2 ln(1/255))),
// length m = ceil(sqrt(-2 sigma^2 ln(1/255))) made odd, n = m / 2,
// k(i) = 255 exp(-i^2 / (2 sigma^2)) truncated. Radii beyond kMaxBlurRadius
// are treated as that radius.
constexpr float kMaxBlurRadius = 1024.0f;
BlurKernel makeBlurKernel(float radius);

// Blurs a width x height image in place. Rows are `pitch` bytes apart.
// Positions beyond the top and bottom edges take the edge texel; beyond the
// left and right ends they take the end texel, or with `wrap` the texels from
// the other end of the row (so a tileable texture stays tileable).
void blurTexels(uint8_t* texels, size_t pitch, uint32_t width, uint32_t height, float horizontal, float vertical,
                bool wrap);

} // namespace dp

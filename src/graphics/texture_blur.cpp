#include "graphics/texture_blur.h"

#include <algorithm>
#include <cmath>

namespace dp {
namespace {

// One line (a row or a column of one channel) blurred with running sums of
// the kernel: the input is run-length encoded and every run inside the window
// contributes value * (sum of the weights it covers), read as a difference of
// prefix sums.
class LineBlur {
public:
    explicit LineBlur(const BlurKernel& k) : kernel_(k) {
        prefix_.resize(k.weights.size() + 1);
        prefix_[0] = 0;
        for (size_t i = 0; i < k.weights.size(); ++i)
            prefix_[i + 1] = prefix_[i] + k.weights[i];
    }

    // `line` holds `count` samples `stride` bytes apart. Samples outside are
    // the edge sample, or with wrap the sample from the other end.
    void run(uint8_t* line, size_t stride, uint32_t count, bool wrap) {
        const int n = kernel_.half;
        const int64_t extended = int64_t(count) + 2 * n;
        values_.resize(size_t(extended));
        uint8_t* v = values_.data();
        for (uint32_t i = 0; i < count; ++i)
            v[n + i] = line[size_t(i) * stride];
        // The padding on both sides: the end texels, or the row continued
        // from its other end.
        for (int j = 1; j <= n; ++j) {
            const uint32_t back = uint32_t(j) % count; // j texels before the start
            v[n - j] = wrap ? v[n + (back == 0 ? 0 : count - back)] : v[n];
            v[n + count - 1 + j] = wrap ? v[n + (uint32_t(j - 1) % count)] : v[n + count - 1];
        }
        // Runs of equal values over the extended line.
        runStart_.clear();
        runValue_.clear();
        for (int64_t i = 0; i < extended; ++i) {
            if (i == 0 || values_[size_t(i)] != values_[size_t(i - 1)]) {
                runStart_.push_back(i);
                runValue_.push_back(values_[size_t(i)]);
            }
        }
        runStart_.push_back(extended);

        size_t first = 0; // first run that reaches into the current window
        for (uint32_t p = 0; p < count; ++p) {
            // Window over extended positions p .. p + 2n (centre p + n).
            const int64_t lo = p, hi = int64_t(p) + 2 * n;
            while (runStart_[first + 1] <= lo)
                ++first;
            int64_t sum = 0;
            for (size_t r = first; runStart_[r] <= hi; ++r) {
                const int64_t a = std::max(runStart_[r], lo) - lo;
                const int64_t b = std::min(runStart_[r + 1] - 1, hi) - lo;
                sum += int64_t(runValue_[r]) * (prefix_[size_t(b + 1)] - prefix_[size_t(a)]);
            }
            line[size_t(p) * stride] = uint8_t(sum / kernel_.total);
        }
    }

private:
    const BlurKernel& kernel_;
    std::vector<int64_t> prefix_;
    std::vector<uint8_t> values_;
    std::vector<int64_t> runStart_;
    std::vector<uint8_t> runValue_;
};

} // namespace

BlurKernel makeBlurKernel(float radius) {
    const double r = std::min<double>(std::fabs(radius), kMaxBlurRadius);
    const double rho = r + 1.0;
    const double lnCut = std::log(1.0 / 255.0);
    const double sigma = std::sqrt(-rho * rho / (2.0 * lnCut));
    int m = int(std::ceil(std::sqrt(-2.0 * sigma * sigma * lnCut)));
    if (m % 2 == 0)
        ++m;
    BlurKernel k;
    k.half = m / 2;
    k.weights.resize(size_t(2 * k.half + 1));
    for (int i = -k.half; i <= k.half; ++i) {
        const int w = i == 0 ? 255 : int(255.0 * std::exp(-double(i) * i / (2.0 * sigma * sigma)));
        k.weights[size_t(i + k.half)] = w;
        k.total += w;
    }
    return k;
}

void blurTexels(uint8_t* texels, size_t pitch, uint32_t width, uint32_t height, float horizontal, float vertical,
                bool wrap) {
    if (!texels || width == 0 || height == 0)
        return;
    // NaN radii compare false and are skipped like non-positive ones.
    const bool doVertical = vertical > 0.0f, doHorizontal = horizontal > 0.0f;
    if (!doVertical && !doHorizontal)
        return;
    BlurKernel kernel;
    if (doVertical) {
        kernel = makeBlurKernel(vertical);
        LineBlur line(kernel);
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                line.run(texels + 4 * size_t(x) + c, pitch, height, false);
    }
    if (doHorizontal) {
        if (!doVertical || horizontal != vertical)
            kernel = makeBlurKernel(horizontal);
        LineBlur line(kernel);
        for (uint32_t y = 0; y < height; ++y)
            for (int c = 0; c < 4; ++c)
                line.run(texels + y * pitch + c, 4, width, wrap);
    }
}

} // namespace dp

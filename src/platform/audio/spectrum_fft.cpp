/*
 * Computes a magnitude spectrum with kissfft's real FFT. The constructor allocates the FFT plan
 * and precomputes a periodic Hann window and its normalising scale. magnitudes() mixes to mono,
 * windows, transforms and scales, reusing State's buffers so no call allocates.
 */
#include "platform/audio/spectrum_fft.h"

#include <kissfft/kiss_fftr.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace dp::audio {

// State holds the kissfft types, so spectrum_fft.h needs no kissfft include.
struct SpectrumFft::State {
    kiss_fftr_cfg config = nullptr;
    std::vector<float> window = std::vector<float>(kFftSize);
    std::vector<float> input = std::vector<float>(kFftSize);
    // A real FFT of N points yields N/2 + 1 complex bins, from DC up to Nyquist.
    std::vector<kiss_fft_cpx> output = std::vector<kiss_fft_cpx>(kFftSize / 2 + 1);
    float scale = 0.0f; // 2 / sum of the window
};

SpectrumFft::SpectrumFft() : state_(std::make_unique<State>()) {
    state_->config = kiss_fftr_alloc(kFftSize, 0, nullptr, nullptr);
    double sum = 0.0;
    for (int n = 0; n < kFftSize; ++n) {
        // Periodic Hann divides by kFftSize, not kFftSize - 1. Its sum is then exactly kFftSize /
        // 2, e.g. 1024 for 2048 points, giving a scale of 2 / 1024.
        double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kFftSize);
        state_->window[static_cast<size_t>(n)] = static_cast<float>(w);
        sum += w;
    }
    state_->scale = static_cast<float>(2.0 / sum);
}

SpectrumFft::~SpectrumFft() { kiss_fftr_free(state_->config); }

void SpectrumFft::magnitudes(const float* stereo, float* bins) {
    State& s = *state_;
    for (size_t n = 0; n < static_cast<size_t>(kFftSize); ++n)
        s.input[n] = (stereo[n * 2] + stereo[n * 2 + 1]) * 0.5f * s.window[n];
    kiss_fftr(s.config, s.input.data(), s.output.data());
    for (size_t k = 0; k < static_cast<size_t>(kFftBins); ++k)
        // Audio magnitudes are far from float's range, so hypot's (slow)
        // care about overflow buys nothing here.
        bins[k] = std::sqrt(s.output[k].r * s.output[k].r + s.output[k].i * s.output[k].i) * s.scale;
}

} // namespace dp::audio

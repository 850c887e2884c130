#pragma once
// The 2048-point magnitude spectrum of a stretch of stereo music.

#include "platform/audio/audio_constants.h"

#include <memory>

namespace dp::audio {

class SpectrumFft {
public:
    SpectrumFft();
    ~SpectrumFft();
    SpectrumFft(const SpectrumFft&) = delete;
    SpectrumFft& operator=(const SpectrumFft&) = delete;

    // `stereo` holds kFftSize interleaved frames. Writes kFftBins magnitudes:
    // mono (L + R) / 2 under a periodic Hann window, bin k = 2|X[k]| / sum(w),
    // so a full-scale sine centred on bin k reads 1.0 there and 0.5 in both
    // neighbours.
    void magnitudes(const float* stereo, float* bins);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace dp::audio

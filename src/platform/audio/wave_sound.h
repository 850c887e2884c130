#pragma once
// One-shot sounds: a RIFF WAVE file decoded whole to 44.1 kHz stereo float.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace dp::audio {

// The frames of a RIFF WAVE file (any encoding libsndfile decodes inside a
// WAVE container), resampled to 44.1 kHz. Nothing for other formats or
// broken files; `reason` then says why.
std::optional<std::vector<float>> decodeWaveSound(const void* data, size_t size, std::string& reason);

} // namespace dp::audio

#pragma once
// Writing sound with libsndfile: whole files in memory (test fixtures, the
// showcase's generated sounds) and a 16-bit WAV written as it grows (the
// capture of a run's mix).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace dp::audio {

enum class SoundFileKind { Wav16, WavFloat, OggVorbis, Mp3 };

// `interleaved` frames of `channels` channels at `rate` Hz encoded as a file
// of the given kind. Empty on failure.
std::vector<unsigned char> encodeSound(const std::vector<float>& interleaved, int channels, int rate,
                                       SoundFileKind kind);

// A 16-bit stereo 44.1 kHz WAV file; frames are appended as they come and
// the header is complete after close() (or destruction).
class CaptureWaveFile {
public:
    ~CaptureWaveFile();
    bool open(const std::string& path);
    void write(const float* stereo, size_t frames);
    bool close();
    uint64_t frames() const { return frames_; }

private:
    void* file_ = nullptr; // SNDFILE*
    uint64_t frames_ = 0;
    bool failed_ = false;
};

} // namespace dp::audio

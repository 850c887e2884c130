/*
 * Generates every test input in memory: sine tones as interleaved float samples, the same tones
 * encoded into a sound file of a chosen kind, and a one-order song with a single four-channel
 * pattern of empty rows and three looping square-wave samples. toneFile builds on tone, so a
 * decoded file can be compared sample for sample with the tone it came from.
 */
#include "audio_fixtures.h"

#include <cmath>
#include <numbers>

namespace dp::audio::fixtures {

std::vector<float> tone(double seconds, double hz, int rate, int channels, double amplitude) {
    // The frame count truncates toward zero, so 0.3 s at 44100 Hz gives 13230 frames, and a
    // fraction of a frame is dropped.
    auto frames = static_cast<size_t>(seconds * rate);
    std::vector<float> out(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        // The phase comes from the frame index, not from a running sum, so frame i always holds
        // exactly sin(2πi·hz/rate) and two tones of the same settings match bit for bit; every
        // channel of a frame gets the same value.
        auto v = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
        for (int c = 0; c < channels; ++c)
            out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = v;
    }
    return out;
}

std::vector<unsigned char> toneFile(SoundFileKind kind, double seconds, double hz, int rate, int channels,
                                    double amplitude) {
    return encodeSound(tone(seconds, hz, rate, channels, amplitude), channels, rate, kind);
}

modwriter::Song emptySong(int rows) {
    modwriter::Song song;
    song.orders = {0};
    song.patterns.emplace_back(rows, 4);
    const int volumes[] = {40, 64, 20};
    for (int i = 0; i < 3; ++i) {
        modwriter::Sample sample;
        sample.name = "square " + std::to_string(i + 1);
        sample.data = modwriter::squareWave(4096, 32 << i, 0.5);
        sample.volume = volumes[i];
        sample.loopLength = 4096;
        song.samples.push_back(sample);
    }
    return song;
}

} // namespace dp::audio::fixtures

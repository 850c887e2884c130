#pragma once
// Values of the audio engine's operation table, as callers pass them.

#include <cstdint>

namespace dp::audio {

// Every channel is rendered and mixed at this rate, stereo float.
constexpr int kSampleRate = 44100;
// A byte position counts 4 bytes per frame (16-bit stereo), whatever the
// channel decodes internally.
constexpr int64_t kBytesPerFrame = 4;

// Module flag: volume ramping (the mixer always ramps; accepted and kept).
constexpr uint32_t kMusicRamp = 0x200;

// Sync type: a note-on of one instrument of a module. Parameter: the
// instrument in the low word, 0xFFFF (every note) in the high word. The sync
// data: note in the low word, volume in the high word.
constexpr uint32_t kSyncMusicInstrument = 1;
constexpr uint32_t instrumentSyncParam(int32_t instrument) {
    return (static_cast<uint32_t>(instrument) & 0xFFFFu) | 0xFFFF0000u;
}

// Data request: 1024 magnitudes of a 2048-point FFT.
constexpr uint32_t kDataFft2048 = 0x80000002u;
constexpr int kFftSize = 2048;
constexpr int kFftBins = 1024;

// The last error of an operation (our own numbering).
enum class AudioError : int32_t {
    Ok = 0,
    Memory = 1,
    Handle = 5,     // not a channel
    Init = 8,       // no output
    Position = 7,   // position out of range or not a number
    Type = 32,      // the operation does not apply to this kind of channel
    NotAvailable = 37,
    FileFormat = 41, // not a stream / not a module
    Unknown = -1,
};

} // namespace dp::audio

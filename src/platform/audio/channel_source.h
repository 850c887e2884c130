#pragma once
// What the mixer pulls from a music channel: 44.1 kHz stereo float frames,
// note-on events for modules, and positions in frames.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dp::audio {

// A note that starts sounding: instrument (1 = first; 0 = unknown), note
// (0 = C-0 ... 119 = B-9), volume 0..64, and the output frame it is heard at.
struct NoteHit {
    int32_t instrument = 0;
    int32_t note = 0;
    int32_t volume = 0;
    uint64_t frame = 0;
};

class ChannelSource {
public:
    virtual ~ChannelSource() = default;

    // Renders up to `frames` frames into `out` (interleaved stereo). Returns
    // the frames made; fewer than asked means the channel has ended.
    // `firstFrame` is the output frame of out[0], for dating note-ons, which
    // are appended to `hits`.
    virtual size_t render(float* out, size_t frames, uint64_t firstFrame, std::vector<NoteHit>& hits) = 0;

    // Length in 44.1 kHz frames.
    virtual int64_t lengthFrames() const = 0;

    // Moves to a frame in 0..lengthFrames(); false leaves the position.
    virtual bool seek(int64_t frame) = 0;

    // Whether this is a stream (else a module).
    virtual bool isStream() const = 0;
};

} // namespace dp::audio

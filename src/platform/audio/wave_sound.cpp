/*
 * Decodes a whole RIFF WAVE file to interleaved stereo float at kSampleRate. It opens the bytes as
 * a stream and renders 4096-frame chunks until one comes back short.
 */
#include "platform/audio/wave_sound.h"

#include "platform/audio/stream_source.h"

#include <cstring>

namespace dp::audio {

std::optional<std::vector<float>> decodeWaveSound(const void* data, size_t size, std::string& reason) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Only the 12-byte RIFF header is checked: "RIFF" at offset 0 and "WAVE" at offset 8. Other
    // formats libsndfile could read are refused here.
    if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        reason = "not a RIFF WAVE file";
        return std::nullopt;
    }
    std::unique_ptr<ChannelSource> stream = openStream(data, size, reason);
    if (!stream)
        return std::nullopt;
    std::vector<float> frames;
    std::vector<NoteHit> unused;
    constexpr size_t kChunk = 4096;
    for (;;) {
        size_t at = frames.size();
        // Grows the vector by one chunk, renders into the tail, then trims it to what came back.
        // For example, 10000 frames arrive as 4096, 4096 and 1808, and the short third chunk stops
        // the loop.
        frames.resize(at + kChunk * 2);
        size_t got = stream->render(frames.data() + at, kChunk, 0, unused);
        frames.resize(at + got * 2);
        if (got < kChunk)
            break;
    }
    return frames;
}

} // namespace dp::audio

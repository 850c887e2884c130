#pragma once
// The data handlers for music (a stream or module channel made from a
// private copy of the bytes) and for one-shot sounds (a copy of the bytes).

#include "resources/rz_data_handler.h"

#include <string>

namespace dp {
struct MusicState;
}

// Product: a new int32 holding the channel handle (music.handleCell). On
// success music.musicChannel, musicIsStream and musicBytes describe the
// channel. On failure the copy is freed, "BASS load error" is appended to the
// error text and `reason` says what the engine made of the bytes.
class RZDataHandler_BassMusic : public RZDataHandler {
public:
    explicit RZDataHandler_BassMusic(dp::MusicState& music) : music_(music) {}
    std::string reason;

    bool load(const void* data, int32_t size, void*& object, std::string& error) override;
    bool save(void* object, int32_t size, void*& data, int32_t& dataSize, void* unused) override { return true; }

private:
    dp::MusicState& music_;
};

// Product: a copy of the bytes in a new char[] buffer, kept (with its size)
// by the music state until it goes. Always succeeds.
class RZDataHandler_SoundWav : public RZDataHandler {
public:
    explicit RZDataHandler_SoundWav(dp::MusicState& music) : music_(music) {}

    bool load(const void* data, int32_t size, void*& object, std::string& error) override;
    bool save(void* object, int32_t size, void*& data, int32_t& dataSize, void* unused) override { return true; }

private:
    dp::MusicState& music_;
};

/*
 * Loads music and sound bytes for the database into a MusicState. Both handlers first copy the
 * data, allocating at least one byte so an empty input still gets a buffer. The music handler
 * tries the copy as a stream, then as a module. On success it gives the copy and channel to
 * MusicState and returns a new handle cell. The sound handler keeps the copy and its size in
 * MusicState and returns the buffer itself.
 */
#include "audio/music_handlers.h"

#include "audio/music_state.h"

#include <cstring>

bool RZDataHandler_BassMusic::load(const void* data, int32_t size, void*& object, std::string& error) {
    const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    auto copy = std::make_unique<unsigned char[]>(n > 0 ? n : 1);
    if (n > 0 && data)
        std::memcpy(copy.get(), data, n);
    dp::audio::AudioEngine& engine = music_.engine;
    bool stream = true;
    uint32_t handle = engine.streamCreateFile(copy.get(), n);
    // Saved before musicLoad runs, because that call replaces the engine's last load reason.
    std::string streamReason = engine.lastLoadReason();
    if (!handle) {
        stream = false;
        handle = engine.musicLoad(copy.get(), n, dp::audio::kMusicRamp, 0);
    }
    if (!handle) {
        reason = "not a stream (" + streamReason + "), not a module (" + engine.lastLoadReason() + ")";
        error += "BASS load error";
        return false; // the copy goes with `copy`
    }
    music_.musicBytes = std::move(copy);
    music_.musicSize = n;
    music_.musicChannel = handle;
    music_.musicIsStream = stream;
    // Any earlier cell is deleted so only the newest handle has one.
    delete music_.handleCell;
    music_.handleCell = new int32_t(static_cast<int32_t>(handle));
    object = music_.handleCell;
    return true;
}

bool RZDataHandler_SoundWav::load(const void* data, int32_t size, void*& object, std::string& error) {
    const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    auto copy = std::make_unique<char[]>(n > 0 ? n : 1);
    if (n > 0 && data)
        std::memcpy(copy.get(), data, n);
    object = copy.get();
    // Keyed by the buffer's address, so playSound can look up the size from the pointer the
    // database hands back.
    music_.soundSizes[copy.get()] = n;
    music_.soundBuffers.push_back(std::move(copy));
    return true;
}

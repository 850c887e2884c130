#pragma once
// Modules (MOD, XM, S3M, IT and every other format libopenmpt loads) played
// from bytes in memory, with the note-ons read from the pattern data as the
// rows go by.

#include "platform/audio/channel_source.h"

#include <memory>
#include <string>

namespace dp::audio {

// Loads a module over `size` bytes at `data`, which must outlive it. Null
// when the bytes are not a module; then `reason` holds the library's
// message (its log is kept out of the player's output).
std::unique_ptr<ChannelSource> openModule(const void* data, size_t size, std::string& reason);

// Rows are rendered in blocks of at most this many frames, so a note-on is
// dated within one block of where its row began.
constexpr size_t kHitBlockFrames = 64;

} // namespace dp::audio

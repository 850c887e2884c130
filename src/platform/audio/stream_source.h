#pragma once
// Streams (WAV, OGG Vorbis, MP3 and whatever else libsndfile reads) decoded
// from bytes in memory, resampled to 44.1 kHz when they are at another rate.

#include "platform/audio/channel_source.h"

#include <memory>
#include <string>

namespace dp::audio {

// Opens a stream over `size` bytes at `data`, which must outlive it. Null
// when the bytes are not a stream or the first block does not decode; then
// `reason` says why.
std::unique_ptr<ChannelSource> openStream(const void* data, size_t size, std::string& reason);

} // namespace dp::audio

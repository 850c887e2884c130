/*
 * Encodes interleaved float frames into a sound file kept in memory, and writes a capture WAV to
 * disk as it grows, both through libsndfile. encodeSound gives sf_open_virtual the five growing*
 * callbacks and a GrowingFile. libsndfile then seeks, reads and writes through them, and the bytes
 * are moved out after sf_close. CaptureWaveFile keeps its SNDFILE behind a void pointer. Only a
 * successful open makes write do anything, and close (also run by the destructor) finishes the
 * file.
 */
#include "platform/audio/sound_file_writer.h"

#include "platform/audio/audio_constants.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace dp::audio {
namespace {

// libsndfile writes into this file. position may point past the end of bytes, and the next write
// grows the vector to reach it, zero-filling any gap.
struct GrowingFile {
    std::vector<unsigned char> bytes;
    sf_count_t position = 0;
};

// The length is the number of bytes the vector holds so far, including any gap a write past the
// end has filled.
sf_count_t growingLength(void* user) { return static_cast<sf_count_t>(static_cast<GrowingFile*>(user)->bytes.size()); }

// Seeks from the start, the current position or the end. A target below zero fails with -1 and
// leaves position unchanged. A target past the end is accepted, because a later write grows the
// vector to meet it.
sf_count_t growingSeek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<GrowingFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? file->position
                      : whence == SEEK_END ? static_cast<sf_count_t>(file->bytes.size())
                                           : 0;
    if (base + offset < 0)
        return -1;
    file->position = base + offset;
    return file->position;
}

// Reads whatever lies between position and the end, clamped to [0, count], so a position at or
// past the end gives 0. Example: with 100 bytes, position 90 and count 32, it copies 10 bytes and
// leaves position at 100.
sf_count_t growingRead(void* out, sf_count_t count, void* user) {
    auto* file = static_cast<GrowingFile*>(user);
    auto size = static_cast<sf_count_t>(file->bytes.size());
    sf_count_t n = std::clamp<sf_count_t>(size - file->position, 0, count);
    if (n > 0)
        std::memcpy(out, file->bytes.data() + file->position, static_cast<size_t>(n));
    file->position += n;
    return n;
}

// Overwrites in place and extends the vector when the write reaches past its end. For example,
// position 40 with count 16 on a 44-byte vector resizes it to 56. It always reports the whole
// count as written.
sf_count_t growingWrite(const void* data, sf_count_t count, void* user) {
    auto* file = static_cast<GrowingFile*>(user);
    auto end = static_cast<size_t>(file->position + count);
    if (end > file->bytes.size())
        file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, data, static_cast<size_t>(count));
    file->position += count;
    return count;
}

sf_count_t growingTell(void* user) { return static_cast<GrowingFile*>(user)->position; }

// Maps each kind to libsndfile's container format OR'd with its sample encoding. A value outside
// the enum gives 0.
int formatOf(SoundFileKind kind) {
    switch (kind) {
    case SoundFileKind::Wav16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case SoundFileKind::WavFloat: return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case SoundFileKind::OggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SoundFileKind::Mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return 0;
}

} // namespace

std::vector<unsigned char> encodeSound(const std::vector<float>& interleaved, int channels, int rate,
                                       SoundFileKind kind) {
    // A non-positive channel count or rate returns an empty vector before libsndfile is touched.
    if (channels <= 0 || rate <= 0)
        return {};
    GrowingFile file;
    SF_VIRTUAL_IO io{growingLength, growingSeek, growingRead, growingWrite, growingTell};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = formatOf(kind);
    // file must stay alive until the sf_close below, because every callback reads or writes
    // through it.
    SNDFILE* out = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!out)
        return {};
    // In pieces: the Vorbis encoder puts a whole write's samples on the stack.
    constexpr sf_count_t kChunk = 4096;
    // Samples that do not fill a whole frame are dropped. For example, 10 samples at 3 channels
    // give 3 frames.
    sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    bool complete = true;
    // Stops at the first short write. For example, 10000 frames go out as 4096, 4096 and 1808.
    for (sf_count_t at = 0; at < frames && complete; at += kChunk) {
        sf_count_t n = std::min(kChunk, frames - at);
        complete = sf_writef_float(out, interleaved.data() + at * channels, n) == n;
    }
    // Closing comes before the bytes are taken, because sf_close finishes the file through the
    // same callbacks.
    sf_close(out);
    if (!complete)
        return {};
    return std::move(file.bytes);
}

// The destructor finishes the file through close and discards its result.
CaptureWaveFile::~CaptureWaveFile() { close(); }

// The format is fixed: stereo, 16-bit PCM WAV at kSampleRate, whatever the caller's data is.
bool CaptureWaveFile::open(const std::string& path) {
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    // Clip instead of wrapping when the mix goes past full scale.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    file_ = file;
    return true;
}

// Writes before open or after close are ignored. A short write sets failed_ for close to report,
// but frames_ still counts every frame that was passed in.
void CaptureWaveFile::write(const float* stereo, size_t frames) {
    if (!file_)
        return;
    auto n = static_cast<sf_count_t>(frames);
    if (sf_writef_float(static_cast<SNDFILE*>(file_), stereo, n) != n)
        failed_ = true;
    frames_ += frames;
}

// A second close finds file_ null and only reports failed_. The result is true only when sf_close
// returned 0 and no write came up short.
bool CaptureWaveFile::close() {
    if (!file_)
        return !failed_;
    int closed = sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
    return closed == 0 && !failed_;
}

} // namespace dp::audio

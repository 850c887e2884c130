/*
 * Decodes a sound stream held in memory with libsndfile and hands it out as stereo float frames at
 * kSampleRate. It resamples with libsamplerate's fastest sinc converter when the file's rate
 * differs. The MemoryFile callbacks let libsndfile read the caller's bytes in place. StreamSource
 * decodes blocks of kBlockFrames into pending_, doubling mono and keeping the first two channels
 * of wider files. render then copies those frames out, or feeds them to the resampler. openStream
 * builds the only instances, and returns null unless a first block decoded.
 */
#include "platform/audio/stream_source.h"

#include "platform/audio/audio_constants.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dp::audio {
namespace {

// libsndfile reads the bytes in place through these callbacks.
struct MemoryFile {
    // The bytes are not owned. They belong to the caller of openStream and must outlive the
    // stream.
    const unsigned char* data = nullptr;
    sf_count_t size = 0;
    sf_count_t position = 0;
};

sf_count_t memoryLength(void* user) { return static_cast<MemoryFile*>(user)->size; }

// Unlike a seek in a growing file, a target past size fails as well as a negative one, so position
// stays within [0, size].
sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size : 0;
    sf_count_t target = base + offset;
    if (target < 0 || target > file->size)
        return -1;
    file->position = target;
    return target;
}

// Reads are clamped to what remains after position, so a read at the end returns 0.
sf_count_t memoryRead(void* out, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    sf_count_t available = std::max<sf_count_t>(0, file->size - file->position);
    sf_count_t n = std::clamp<sf_count_t>(count, 0, available);
    if (n > 0)
        std::memcpy(out, file->data + file->position, static_cast<size_t>(n));
    file->position += n;
    return n;
}

// The file is read-only here: every write reports zero bytes.
sf_count_t memoryWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t memoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

constexpr sf_count_t kBlockFrames = 1024;

class StreamSource final : public ChannelSource {
public:
    // The resampler is freed first, then the file. Either may be null when open failed partway.
    ~StreamSource() override {
        if (resampler_)
            src_delete(resampler_);
        if (file_)
            sf_close(file_);
    }

    // Opens the file, checks the header's frame count, channel count and rate, decodes a first
    // block, and only then builds the resampler. The first block's frames stay in pending_, so
    // render starts with them.
    bool open(const void* data, size_t size, std::string& reason) {
        memory_.data = static_cast<const unsigned char*>(data);
        memory_.size = static_cast<sf_count_t>(size);
        SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
        file_ = sf_open_virtual(&io, SFM_READ, &info_, &memory_);
        if (!file_) {
            reason = sf_strerror(nullptr);
            return false;
        }
        if (info_.frames <= 0 || info_.channels <= 0 || info_.samplerate <= 0) {
            reason = "no frames";
            return false;
        }
        // The first block must decode, or the bytes are not a stream we can play.
        if (!fill()) {
            reason = error_.empty() ? std::string("the first block does not decode") : error_;
            return false;
        }
        if (info_.samplerate != kSampleRate) {
            int error = 0;
            resampler_ = src_new(SRC_SINC_FASTEST, 2, &error);
            if (!resampler_) {
                reason = src_strerror(error);
                return false;
            }
            // Output frames per input frame. For example, 48000 Hz input gives 44100 / 48000 =
            // 0.91875.
            ratio_ = static_cast<double>(kSampleRate) / info_.samplerate;
        }
        // The length in output-rate frames, rounded down. For example, 48000 frames at 48000 Hz
        // give 44100.
        length_ = static_cast<int64_t>(std::floor(static_cast<double>(info_.frames) * kSampleRate / info_.samplerate));
        return true;
    }

    // Fills up to frames stereo frames and returns fewer only at the end. After that, ended_ makes
    // later calls return 0 until a seek. The start frame and the note-on list are ignored, because
    // a stream reports no note-ons.
    size_t render(float* out, size_t frames, uint64_t, std::vector<NoteHit>&) override {
        size_t made = 0;
        while (made < frames && !ended_) {
            if (!resampler_) {
                // Frames already decoded by fill, such as open's first block, are drained before
                // reading more.
                if (pendingFrames() > 0) {
                    size_t n = std::min(frames - made, pendingFrames());
                    std::memcpy(out + made * 2, pending_.data() + pendingStart_ * 2, n * 2 * sizeof(float));
                    pendingStart_ += n;
                    made += n;
                    continue;
                }
                // Stereo at the output rate decodes straight into the
                // caller's buffer: no copy per frame beyond the decoder's.
                if (info_.channels == 2) {
                    auto asked = static_cast<sf_count_t>(frames - made);
                    sf_count_t got = sf_readf_float(file_, out + made * 2, asked);
                    if (got > 0)
                        made += static_cast<size_t>(got);
                    // A short read is either the end or a decode error. noteDecodeError tells them
                    // apart and records only an error.
                    if (got < asked)
                        noteDecodeError();
                    if (got <= 0)
                        break;
                    continue;
                }
                // Channel counts other than two go through fill, which folds them to stereo in
                // pending_.
                if (!fill())
                    break;
                continue;
            }
            // Refills only when pending_ is empty. The first failed fill marks the input done, so
            // the converter is told to flush what it still holds.
            if (pendingFrames() == 0 && !inputDone_ && !fill())
                inputDone_ = true;
            SRC_DATA step{};
            step.data_in = pending_.data() + pendingStart_ * 2;
            step.input_frames = static_cast<long>(pendingFrames());
            step.data_out = out + made * 2;
            step.output_frames = static_cast<long>(frames - made);
            step.src_ratio = ratio_;
            step.end_of_input = inputDone_ ? 1 : 0;
            if (src_process(resampler_, &step) != 0) {
                ended_ = true;
                break;
            }
            // The converter may leave input unused and produce less than asked. The unused frames
            // stay pending for the next pass.
            pendingStart_ += static_cast<size_t>(step.input_frames_used);
            made += static_cast<size_t>(step.output_frames_gen);
            // With input done, a pass that produces nothing means the tail is flushed and the
            // stream is over.
            if (inputDone_ && step.output_frames_gen == 0)
                ended_ = true;
        }
        // Any call that returns fewer frames than asked marks the end.
        if (made < frames)
            ended_ = true;
        return made;
    }

    int64_t lengthFrames() const override { return length_; }

    // frame is in output-rate frames within [0, length_] and is mapped back to the file's rate.
    // For example, 44100 at 48000 Hz becomes 48000. Pending frames and the resampler's history are
    // cleared, so no audio from before the seek reaches the next render.
    bool seek(int64_t frame) override {
        if (frame < 0 || frame > length_)
            return false;
        auto source = static_cast<sf_count_t>(std::floor(static_cast<double>(frame) * info_.samplerate / kSampleRate));
        source = std::min<sf_count_t>(source, info_.frames);
        if (!seekSource(source))
            return false;
        pendingStart_ = pendingEnd_ = 0;
        ended_ = inputDone_ = false;
        if (resampler_)
            src_reset(resampler_);
        return true;
    }

    bool isStream() const override { return true; }

private:
    // libsndfile's Ogg seek can land some hundred frames away from where it
    // reports (1.2.0), so Ogg streams go back to the start and decode up to
    // the frame: exact, at the cost of decoding what lies before it.
    // MP3: the decoder gives some 4000 frames of silence and noise right
    // after a seek before the samples are exact again, so the seek goes a
    // little earlier and decodes its way to the frame.
    bool seekSource(sf_count_t frame) {
        // Worked example: an MP3 seek to frame 10000 lands at 1808 and decodes 8192 frames to
        // reach it. A seek to 5000 lands at 0.
        constexpr sf_count_t kMp3Lead = 8192;
        int type = info_.format & SF_FORMAT_TYPEMASK;
        sf_count_t landing = frame;
        if (type == SF_FORMAT_OGG)
            landing = 0;
        else if (type == SF_FORMAT_MPEG)
            landing = std::max<sf_count_t>(0, frame - kMp3Lead);
        if (sf_seek(file_, landing, SEEK_SET) < 0)
            return false;
        raw_.resize(static_cast<size_t>(kBlockFrames * info_.channels));
        // Frames decoded before the target are thrown away into raw_. A read that returns nothing
        // stops the walk.
        for (sf_count_t left = frame - landing; left > 0;) {
            sf_count_t got = sf_readf_float(file_, raw_.data(), std::min(left, kBlockFrames));
            if (got <= 0)
                break;
            left -= got;
        }
        return true;
    }

    size_t pendingFrames() const { return pendingEnd_ - pendingStart_; }

    // After a short read: a decode error (not the end) is named once on
    // standard error; the stream ends there.
    void noteDecodeError() {
        // Nothing is recorded when libsndfile reports no error, which means a plain end, or when
        // an error is already recorded.
        if (sf_error(file_) == SF_ERR_NO_ERROR || !error_.empty())
            return;
        error_ = sf_strerror(file_);
        // opened_ is only set once the first fill finishes. An error in open's first block
        // therefore reaches the caller through reason instead of standard error.
        if (opened_)
            std::fprintf(stderr, "audio: stream decode error, the stream ends here: %s\n", error_.c_str());
    }

    // Decodes the next block into pending_ as stereo. False at the end or on
    // a decode error.
    bool fill() {
        // Whatever pending_ held is discarded, so callers fill only once it is drained.
        pending_.resize(static_cast<size_t>(kBlockFrames) * 2);
        pendingStart_ = pendingEnd_ = 0;
        sf_count_t got = 0;
        if (info_.channels == 2) {
            got = sf_readf_float(file_, pending_.data(), kBlockFrames);
        } else {
            raw_.resize(static_cast<size_t>(kBlockFrames * info_.channels));
            got = sf_readf_float(file_, raw_.data(), kBlockFrames);
            for (sf_count_t i = 0; i < got; ++i) {
                const float* frame = raw_.data() + i * info_.channels;
                pending_[static_cast<size_t>(i) * 2] = frame[0];
                // A mono frame goes to both sides. Files with more than two channels keep only
                // their first two.
                pending_[static_cast<size_t>(i) * 2 + 1] = info_.channels > 1 ? frame[1] : frame[0];
            }
        }
        // A negative read result counts as zero frames decoded.
        pendingEnd_ = static_cast<size_t>(std::max<sf_count_t>(got, 0));
        if (got < kBlockFrames)
            noteDecodeError();
        opened_ = true;
        return got > 0;
    }

    MemoryFile memory_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    SRC_STATE* resampler_ = nullptr;
    double ratio_ = 1.0;
    int64_t length_ = 0;
    // Scratch space for source frames with other channel counts, and for the frames a seek decodes
    // and discards.
    std::vector<float> raw_;
    std::vector<float> pending_; // stereo frames decoded; [start, end) not yet rendered
    size_t pendingStart_ = 0;
    size_t pendingEnd_ = 0;
    // inputDone_ means the decoder has nothing more and the resampler is being flushed. ended_
    // makes render return 0 until a seek.
    bool inputDone_ = false;
    bool ended_ = false;
    bool opened_ = false;
    std::string error_;
};

} // namespace

// Null or empty input is refused before libsndfile sees it.
std::unique_ptr<ChannelSource> openStream(const void* data, size_t size, std::string& reason) {
    if (!data || size == 0) {
        reason = "no bytes";
        return nullptr;
    }
    auto stream = std::make_unique<StreamSource>();
    if (!stream->open(data, size, reason))
        return nullptr;
    return stream;
}

} // namespace dp::audio

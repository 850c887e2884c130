/*
 * Mixes stream and module channels plus one decoded wave sound into interleaved stereo float
 * output. The frames are pulled by the device output through mixFromDevice, or, when there is no
 * device, pushed by update to follow the clock. Each channel keeps a ring of its recent output
 * frames for the spectrum request. Module note hits are queued during mixing and handed to syncs
 * by update once the heard frame has passed them. Main-thread changes take the device lock through
 * Lock, so they do not interleave with a mix the device runs. init must precede channel creation,
 * and start sets the clock origin and unpauses the device.
 */
#include "platform/audio/audio_engine.h"

#include "platform/audio/channel_source.h"
#include "platform/audio/device_output.h"
#include "platform/audio/module_source.h"
#include "platform/audio/spectrum_fft.h"
#include "platform/audio/stream_source.h"
#include "platform/audio/wave_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dp::audio {
namespace {

// Music frames each channel keeps for the spectrum: the 2048 that end at the
// frame heard now lie up to a device buffer behind the frames rendered.
constexpr uint64_t kHistoryFrames = 8192;
// mix and mixFromDevice work in pieces of at most this many frames, which is why the scratch
// buffers hold kMixChunk stereo frames.
constexpr size_t kMixChunk = 1024;

} // namespace

// playing is set by play and stop; ended is set when render returns fewer frames than asked and
// cleared by a successful seek; history is indexed by output frame modulo kHistoryFrames, two
// floats per frame.
struct AudioEngine::Channel {
    std::unique_ptr<ChannelSource> source;
    bool playing = false;
    bool ended = false;
    // Zero-filled so that a spectrum taken before any frames were kept reads as silence.
    std::vector<float> history = std::vector<float>(kHistoryFrames * 2, 0.0f);
    struct Sync {
        uint32_t handle;
        int32_t instrument;
        SyncProc proc;
    };
    std::vector<Sync> syncs;
};

// The device lock for the main thread's changes; nothing with the clock.
struct AudioEngine::Lock {
    // Without a device the mixing happens inside update on the calling thread, so there is nothing
    // to lock and the Lock does nothing.
    explicit Lock(const AudioEngine& engine) : device(engine.device_.get()) {
        if (device)
            device->lock();
    }
    ~Lock() {
        if (device)
            device->unlock();
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    DeviceOutput* device;
};

AudioEngine::AudioEngine()
    : scratch_(kMixChunk * 2), musicScratch_(kMixChunk * 2), fftFrames_(static_cast<size_t>(kFftSize) * 2), fft_(std::make_unique<SpectrumFft>()) {}

AudioEngine::~AudioEngine() { free(); }

// Returns true even when no device opens: the engine then falls back to the clock. A second call
// keeps the current output.
bool AudioEngine::init(bool useDevice) {
    if (output_ != OutputKind::None)
        return true;
    output_ = OutputKind::Clock;
    if (useDevice) {
        auto device = std::make_unique<DeviceOutput>();
        std::string reason;
        if (device->open([this](float* out, size_t frames) { mixFromDevice(out, frames); }, reason)) {
            device_ = std::move(device);
            output_ = OutputKind::Device;
            // If start already ran, the new device must be unpaused here, since start only
            // unpauses a device that exists.
            if (started_)
                device_->pause(false);
        } else {
            std::fprintf(stderr, "audio: no sound device (%s); the sound follows the clock\n", reason.c_str());
        }
    }
    return true;
}

void AudioEngine::free() {
    // The output stops before any channel goes.
    device_.reset();
    channels_.clear();
    sound_.clear();
    soundFrame_ = 0;
    output_ = OutputKind::None;
}

// Runs once; originMs is the clock time that output frame 0 stands for.
void AudioEngine::start(double originMs) {
    if (started_)
        return;
    started_ = true;
    originMs_ = originMs;
    if (device_)
        device_->pause(false);
}

uint64_t AudioEngine::heardFrame() const {
    if (device_)
        return device_->heardFrame();
    return rendered_;
}

void AudioEngine::update(double clockMs) {
    if (started_ && !device_) {
        // Frames owed since the origin, for example 10 ms gives 441 frames; 2500 pending frames
        // are mixed as 1024, 1024 and 452, each passed to capture_. mix advances rendered_, which
        // ends the loop.
        double target = std::round((clockMs - originMs_) * (kSampleRate / 1000.0));
        while (target > static_cast<double>(rendered_)) {
            size_t n = static_cast<size_t>(std::min<double>(target - static_cast<double>(rendered_), kMixChunk));
            mix(scratch_.data(), n);
            if (capture_)
                capture_(scratch_.data(), n);
        }
    }
    // Hand every heard hit to the syncs of its instrument, oldest first.
    std::vector<std::pair<SyncProc, uint32_t>> calls;
    {
        Lock lock(*this);
        uint64_t heard = heardFrame();
        // Hits are queued in render order, so the first one not yet heard ends the loop. Hits of
        // freed channels are popped without calls.
        while (const QueuedHit* item = hits_.front()) {
            if (item->hit.frame >= heard)
                break;
            if (Channel* channel = find(item->channel)) {
                // Note in the low word, volume in the high word: note 60 at volume 64 gives
                // 0x0040003C.
                uint32_t data = (static_cast<uint32_t>(item->hit.note) & 0xFFFFu) |
                                (static_cast<uint32_t>(item->hit.volume) << 16);
                for (const Channel::Sync& sync : channel->syncs)
                    if (sync.instrument == item->hit.instrument)
                        calls.emplace_back(sync.proc, data);
            }
            hits_.pop();
        }
    }
    for (auto& [proc, data] : calls)
        proc(data);
    // The message is printed only for the first overflow; later drops just update the count.
    if (hits_.dropped() != reportedDrops_) {
        if (reportedDrops_ == 0)
            std::fprintf(stderr, "audio: the note queue overflowed; some instrument hits were lost\n");
        reportedDrops_ = hits_.dropped();
    }
}

uint32_t AudioEngine::addChannel(std::unique_ptr<ChannelSource> source) {
    auto channel = std::make_unique<Channel>();
    channel->source = std::move(source);
    Lock lock(*this);
    uint32_t handle = nextHandle_++;
    // Handle 0 is skipped on wrap because the create functions return 0 for failure.
    if (nextHandle_ == 0)
        nextHandle_ = 1;
    channels_[handle] = std::move(channel);
    error_ = AudioError::Ok;
    return handle;
}

AudioEngine::Channel* AudioEngine::find(uint32_t handle) {
    auto it = channels_.find(handle);
    return it == channels_.end() ? nullptr : it->second.get();
}

const AudioEngine::Channel* AudioEngine::find(uint32_t handle) const {
    auto it = channels_.find(handle);
    return it == channels_.end() ? nullptr : it->second.get();
}

// Returns 0 with error_ set on failure; loadReason_ keeps the decoder's explanation.
uint32_t AudioEngine::streamCreateFile(const void* data, size_t size) {
    if (output_ == OutputKind::None)
        return fail(AudioError::Init), 0;
    loadReason_.clear();
    std::unique_ptr<ChannelSource> source = openStream(data, size, loadReason_);
    if (!source)
        return fail(AudioError::FileFormat), 0;
    return addChannel(std::move(source));
}

uint32_t AudioEngine::musicLoad(const void* data, size_t size, uint32_t, uint32_t) {
    if (output_ == OutputKind::None)
        return fail(AudioError::Init), 0;
    loadReason_.clear();
    std::unique_ptr<ChannelSource> source = openModule(data, size, loadReason_);
    if (!source)
        return fail(AudioError::FileFormat), 0;
    return addChannel(std::move(source));
}

bool AudioEngine::channelPreBuf(uint32_t handle) {
    // Creation already decoded the first block.
    Lock lock(*this);
    return find(handle) ? (error_ = AudioError::Ok, true) : fail(AudioError::Handle);
}

bool AudioEngine::channelPlay(uint32_t handle, bool restart) {
    Lock lock(*this);
    Channel* channel = find(handle);
    if (!channel)
        return fail(AudioError::Handle);
    // ended is cleared only when the seek succeeds; otherwise the channel resumes from where it
    // stopped.
    if (restart && channel->source->seek(0))
        channel->ended = false;
    channel->playing = true;
    error_ = AudioError::Ok;
    return true;
}

bool AudioEngine::channelStop(uint32_t handle) {
    Lock lock(*this);
    Channel* channel = find(handle);
    if (!channel)
        return fail(AudioError::Handle);
    channel->playing = false;
    error_ = AudioError::Ok;
    return true;
}

bool AudioEngine::channelIsPlaying(uint32_t handle) const {
    Lock lock(*this);
    const Channel* channel = find(handle);
    return channel && channel->playing && !channel->ended;
}

int64_t AudioEngine::channelSeconds2Bytes(uint32_t handle, double seconds) {
    Lock lock(*this);
    if (!find(handle))
        return fail(AudioError::Handle), -1;
    // The 1e12 bound keeps seconds * 44100 * 4 (at most about 1.8e17) inside int64.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1.0e12)
        return fail(AudioError::Position), -1;
    error_ = AudioError::Ok;
    // For example, 1.5 s gives 66150 frames, which is 264600 bytes.
    return static_cast<int64_t>(std::floor(seconds * kSampleRate)) * kBytesPerFrame;
}

int64_t AudioEngine::channelGetLength(uint32_t handle) {
    Lock lock(*this);
    Channel* channel = find(handle);
    if (!channel)
        return fail(AudioError::Handle), -1;
    return channel->source->lengthFrames() * kBytesPerFrame;
}

bool AudioEngine::channelSetPosition(uint32_t handle, int64_t bytes) {
    Lock lock(*this);
    Channel* channel = find(handle);
    if (!channel)
        return fail(AudioError::Handle);
    // The byte position is truncated to a frame: byte 10 is frame 2.
    if (bytes < 0 || !channel->source->seek(bytes / kBytesPerFrame))
        return fail(AudioError::Position);
    channel->ended = false;
    error_ = AudioError::Ok;
    return true;
}

uint32_t AudioEngine::channelSetSync(uint32_t handle, uint32_t type, uint32_t param, SyncProc proc) {
    Lock lock(*this);
    Channel* channel = find(handle);
    if (!channel)
        return fail(AudioError::Handle), 0;
    // Only instrument syncs on modules are accepted; only the low word of param, the instrument,
    // is kept.
    if (type != kSyncMusicInstrument || channel->source->isStream() || !proc)
        return fail(AudioError::Type), 0;
    uint32_t sync = nextSync_++;
    channel->syncs.push_back({sync, static_cast<int32_t>(param & 0xFFFFu), std::move(proc)});
    error_ = AudioError::Ok;
    return sync;
}

int32_t AudioEngine::channelGetData(uint32_t handle, float* buffer, uint32_t flags) {
    std::vector<float>& frames = fftFrames_;
    {
        Lock lock(*this);
        Channel* channel = find(handle);
        if (!channel)
            return fail(AudioError::Handle), -1;
        if (flags != kDataFft2048)
            return fail(AudioError::NotAvailable), -1;
        if (!channel->playing || channel->ended)
            return fail(AudioError::NotAvailable), -1;
        // The window holds output frames [end - kFftSize, end); frames before
        // the output began or no longer kept read as zeros.
        const auto end = static_cast<int64_t>(std::min(heardFrame(), rendered_));
        const int64_t windowStart = end - kFftSize;
        const int64_t oldestKept = std::max<int64_t>(0, static_cast<int64_t>(rendered_) - static_cast<int64_t>(kHistoryFrames));
        // When the heard frame lags more than the ring behind rendering, from is clamped to end,
        // so the whole window is zeros and count is 0.
        const int64_t from = std::min(end, std::max(windowStart, oldestKept));
        const auto zeros = static_cast<size_t>(from - windowStart);
        std::fill(frames.begin(), frames.begin() + static_cast<ptrdiff_t>(zeros * 2), 0.0f);
        // The kept frames, in at most two pieces of the ring.
        auto slot = static_cast<size_t>(static_cast<uint64_t>(from) % kHistoryFrames);
        auto count = static_cast<size_t>(end - from);
        size_t piece = std::min<size_t>(count, kHistoryFrames - slot);
        std::memcpy(frames.data() + zeros * 2, channel->history.data() + slot * 2, piece * 2 * sizeof(float));
        std::memcpy(frames.data() + (zeros + piece) * 2, channel->history.data(), (count - piece) * 2 * sizeof(float));
        error_ = AudioError::Ok;
    }
    // The transform runs outside the lock on the member buffer; the result is 1024 floats, 4096
    // bytes.
    fft_->magnitudes(frames.data(), buffer);
    return kFftBins * static_cast<int32_t>(sizeof(float));
}

// The stream flag must match the channel's kind. gone keeps the channel alive until after the lock
// is released, so its destruction happens outside the lock.
bool AudioEngine::freeChannel(uint32_t handle, bool stream) {
    std::unique_ptr<Channel> gone;
    {
        Lock lock(*this);
        auto it = channels_.find(handle);
        if (it == channels_.end())
            return fail(AudioError::Handle);
        if (it->second->source->isStream() != stream)
            return fail(AudioError::Handle);
        gone = std::move(it->second);
        channels_.erase(it);
        error_ = AudioError::Ok;
    }
    return true;
}

bool AudioEngine::streamFree(uint32_t handle) { return freeChannel(handle, true); }
bool AudioEngine::musicFree(uint32_t handle) { return freeChannel(handle, false); }

// Channels are kept and ended is left as is; only the wave sound is dropped.
bool AudioEngine::stop() {
    Lock lock(*this);
    for (auto& [handle, channel] : channels_)
        channel->playing = false;
    sound_.clear();
    soundFrame_ = 0;
    error_ = AudioError::Ok;
    return true;
}

// Decoding happens before the lock is taken; only the swap of the buffer is locked.
bool AudioEngine::playSound(const void* data, size_t size) {
    std::string reason;
    std::optional<std::vector<float>> frames = decodeWaveSound(data, size, reason);
    if (!frames)
        return fail(AudioError::FileFormat);
    Lock lock(*this);
    sound_ = std::move(*frames);
    soundFrame_ = 0;
    error_ = AudioError::Ok;
    return true;
}

// The device may ask for more frames than musicScratch_ holds, so its request is mixed in
// kMixChunk pieces.
void AudioEngine::mixFromDevice(float* out, size_t frames) {
    size_t done = 0;
    while (done < frames) {
        size_t n = std::min(frames - done, kMixChunk);
        mix(out + done * 2, n);
        done += n;
    }
}

void AudioEngine::mix(float* out, size_t frames) {
    // Each channel renders straight into its spectrum history when the chunk
    // fits there without wrapping (else through the scratch buffer), and the
    // first one that plays is copied into the output rather than added to a
    // cleared one: apart from the decoding, a single music costs one copy
    // per frame.
    auto slot = static_cast<size_t>(rendered_ % kHistoryFrames);
    // For example, rendered_ 8000 and 1024 frames give first 192: the chunk goes through
    // musicScratch_, and is then copied as 192 frames at the ring's end and 832 at its start.
    const size_t first = std::min<size_t>(frames, kHistoryFrames - slot);
    bool outWritten = false;
    for (auto& [handle, channel] : channels_) {
        float* music = first == frames ? channel->history.data() + slot * 2 : musicScratch_.data();
        size_t got = 0;
        if (channel->playing && !channel->ended) {
            blockHits_.clear();
            got = channel->source->render(music, frames, rendered_, blockHits_);
            if (got < frames)
                channel->ended = true;
            for (const NoteHit& hit : blockHits_)
                hits_.push({handle, hit});
        }
        // Idle or ended channels still write silence into their history, so their spectrum reads
        // as zeros.
        std::fill(music + got * 2, music + frames * 2, 0.0f);
        if (first != frames) {
            std::memcpy(channel->history.data() + slot * 2, music, first * 2 * sizeof(float));
            std::memcpy(channel->history.data(), music + first * 2, (frames - first) * 2 * sizeof(float));
        }
        if (got == 0)
            continue;
        if (!outWritten) {
            std::memcpy(out, music, frames * 2 * sizeof(float));
            outWritten = true;
        } else {
            // Samples beyond got are zeros, so only got frames are added.
            for (size_t i = 0; i < got * 2; ++i)
                out[i] += music[i];
        }
    }
    if (!outWritten)
        std::fill(out, out + frames * 2, 0.0f);
    // The wave sound plays once, from soundFrame_ until its frames run out.
    if (soundFrame_ * 2 < sound_.size()) {
        size_t n = std::min(frames, sound_.size() / 2 - soundFrame_);
        for (size_t i = 0; i < n * 2; ++i)
            out[i] += sound_[soundFrame_ * 2 + i];
        soundFrame_ += n;
    }
    // rendered_ counts every output frame; it indexes the history rings and tells the sources the
    // frame they render at.
    rendered_ += frames;
}

} // namespace dp::audio

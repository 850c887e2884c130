#pragma once
// The audio engine: music channels (streams and modules) from memory,
// instrument syncs, the 2048-point spectrum and one-shot sounds, mixed at
// 44.1 kHz stereo.
//
// Its operations mirror, call for call, the ones the music subsystem makes
// of an audio library; handles are 32-bit (0 = none) and every failing call
// leaves an error code behind (errorGetCode).
//
// Output goes one of two ways:
// - device: an SDL audio device; the mixer and the decoders run in SDL's
//   callback thread; the main thread's changes take the device lock.
// - clock: nothing plays; update(ms) renders on the main thread exactly up to
//   the clock reading, so a run with a fixed-step clock makes the same
//   samples every time (tests, capture, headless runs, no sound device).
// Either way nothing is rendered before start(), the frame loop's first
// frame, which is frame 0 of the output.
//
// Hits (note-ons of modules) are queued by the mixer and handed to the syncs
// on the main thread in update(), once they are heard, oldest first.

#include "platform/audio/audio_constants.h"
#include "platform/audio/hit_queue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dp::audio {

class ChannelSource;
class DeviceOutput;
class SpectrumFft;

enum class OutputKind { None, Clock, Device };

// Called on the main thread for each heard hit of the instrument a sync
// follows: data = note | volume << 16.
using SyncProc = std::function<void(uint32_t data)>;

class AudioEngine {
public:
    AudioEngine();
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Opens the output: an SDL device when `useDevice`, else the clock. A
    // device that can't be opened gives one line on standard error and the
    // clock. Always succeeds; true.
    bool init(bool useDevice);
    // Closes the output and frees every channel (the output first, so no
    // callback runs on a freed channel). init() works again afterwards.
    void free();
    OutputKind output() const { return output_; }

    // The output's frame 0 is heard at clock reading `originMs`.
    void start(double originMs);
    bool started() const { return started_; }
    // Clock output: renders up to round((ms - origin) * 44.1) frames. Then,
    // either output: runs the syncs of every queued hit already heard.
    void update(double clockMs);

    // Channels. Creation copies nothing: `data` must outlive the channel.
    uint32_t streamCreateFile(const void* data, size_t size);
    uint32_t musicLoad(const void* data, size_t size, uint32_t flags, uint32_t sampleRate);
    bool channelPreBuf(uint32_t handle);
    bool channelPlay(uint32_t handle, bool restart);
    bool channelStop(uint32_t handle);
    bool channelIsPlaying(uint32_t handle) const;
    // floor(seconds * 44100) * 4; -1 for no channel or NaN.
    int64_t channelSeconds2Bytes(uint32_t handle, double seconds);
    int64_t channelGetLength(uint32_t handle);
    // Negative, past the end or no channel fails and keeps the position. An
    // ended channel plays on from the new position.
    bool channelSetPosition(uint32_t handle, int64_t bytes);
    // Only kSyncMusicInstrument on modules. Returns a sync handle, 0 on failure.
    uint32_t channelSetSync(uint32_t handle, uint32_t type, uint32_t param, SyncProc proc);
    // kDataFft2048: the 2048 frames ending at the frame heard now (zeros
    // before the channel started). Returns the bytes written, -1 on failure
    // (no channel, stopped or ended).
    int32_t channelGetData(uint32_t handle, float* buffer, uint32_t flags);
    bool streamFree(uint32_t handle);
    bool musicFree(uint32_t handle);
    // Stops every channel and the sound.
    bool stop();

    AudioError errorGetCode() const { return error_; }
    // Why the last streamCreateFile or musicLoad failed.
    const std::string& lastLoadReason() const { return loadReason_; }

    // One-shot sound from a RIFF WAVE file, mixed over the music. A new one
    // replaces the one playing. False for anything but a decodable wave.
    bool playSound(const void* data, size_t size);

    // Clock output: every mixed frame also goes to `sink` (interleaved stereo).
    void setCapture(std::function<void(const float*, size_t)> sink) { capture_ = std::move(sink); }

    uint64_t renderedFrames() const { return rendered_; }
    // The output frame heard now: all rendered frames with the clock; with a
    // device, those handed over minus the device buffer plus the time since.
    uint64_t heardFrame() const;
    uint64_t droppedHits() const { return hits_.dropped(); }

    // The device callback's entry (public for the C callback only).
    void mixFromDevice(float* out, size_t frames);

private:
    struct Channel;
    struct Lock;

    uint32_t addChannel(std::unique_ptr<ChannelSource> source);
    Channel* find(uint32_t handle);
    const Channel* find(uint32_t handle) const;
    bool freeChannel(uint32_t handle, bool stream);
    void mix(float* out, size_t frames);
    bool fail(AudioError error) {
        error_ = error;
        return false;
    }

    OutputKind output_ = OutputKind::None;
    std::unique_ptr<DeviceOutput> device_;
    std::map<uint32_t, std::unique_ptr<Channel>> channels_;
    uint32_t nextHandle_ = 1;
    uint32_t nextSync_ = 1;
    AudioError error_ = AudioError::Ok;
    std::string loadReason_;

    bool started_ = false;
    double originMs_ = 0.0;
    uint64_t rendered_ = 0;
    std::vector<float> scratch_;      // clock output: one chunk of the mix
    std::vector<float> musicScratch_; // one channel's frames within a chunk
    std::vector<NoteHit> blockHits_;
    HitQueue hits_;
    uint64_t reportedDrops_ = 0;

    std::vector<float> sound_;
    size_t soundFrame_ = 0;

    std::vector<float> fftFrames_; // the spectrum's input, main thread only
    std::unique_ptr<SpectrumFft> fft_;
    std::function<void(const float*, size_t)> capture_;
};

} // namespace dp::audio

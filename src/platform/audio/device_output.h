#pragma once
// An SDL audio device at 44.1 kHz float stereo with a 1024-frame buffer,
// whose callback pulls frames from the engine's mixer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace dp::audio {

class DeviceOutput {
public:
    static constexpr int kBufferFrames = 1024;
    using Mixer = std::function<void(float* out, size_t frames)>;

    ~DeviceOutput();

    // Opens the default device, paused. False with `reason` when there is
    // none (no audio driver, no device).
    bool open(Mixer mixer, std::string& reason);
    void pause(bool paused);
    // Holds the callback off while the main thread changes shared state.
    void lock();
    void unlock();

    // Callback bookkeeping, read under lock(): frames handed to the device
    // so far, and the performance-counter time of the last callback.
    uint64_t handedFrames() const { return handed_; }
    // The frame heard now, estimated from the last callback.
    uint64_t heardFrame() const;

private:
    static void callback(void* user, uint8_t* stream, int length);

    uint32_t device_ = 0;
    bool subsystem_ = false;
    Mixer mixer_;
    uint64_t handed_ = 0;
    uint64_t lastCallback_ = 0;
};

} // namespace dp::audio

/*
 * Wraps one SDL audio device for the engine. open() starts the audio subsystem and opens the
 * default device with a callback that hands each buffer to the stored mixer, then counts the
 * frames handed and stamps the time. heardFrame() turns those two readings into the frame being
 * heard now. The destructor undoes only the steps open() got through.
 */
#include "platform/audio/device_output.h"

#include "platform/audio/audio_constants.h"

#include <SDL.h>

#include <algorithm>

namespace dp::audio {

DeviceOutput::~DeviceOutput() {
    if (device_)
        SDL_CloseAudioDevice(device_);
    if (subsystem_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool DeviceOutput::open(Mixer mixer, std::string& reason) {
    mixer_ = std::move(mixer);
    // subsystem_ is set only once init has succeeded, so the destructor's quit always pairs with a
    // successful init.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reason = SDL_GetError();
        return false;
    }
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kBufferFrames;
    want.callback = &DeviceOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device wants.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
        reason = SDL_GetError();
        return false;
    }
    return true;
}

void DeviceOutput::pause(bool paused) {
    if (device_)
        SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void DeviceOutput::lock() {
    if (device_)
        SDL_LockAudioDevice(device_);
}

void DeviceOutput::unlock() {
    if (device_)
        SDL_UnlockAudioDevice(device_);
}

uint64_t DeviceOutput::heardFrame() const {
    // Until more than one buffer has been handed over, nothing is taken as heard yet.
    if (handed_ <= static_cast<uint64_t>(kBufferFrames))
        return 0;
    // The last buffer handed is taken as the one playing. It started at handed_ - 1024, and the
    // time since the callback is added in frames, capped at one buffer. With 5120 frames handed
    // and 10 ms elapsed, that is 4096 + 441 = 4537.
    uint64_t base = handed_ - kBufferFrames;
    uint64_t since = SDL_GetPerformanceCounter() - lastCallback_;
    auto extra = static_cast<uint64_t>(static_cast<double>(since) * kSampleRate /
                                       static_cast<double>(SDL_GetPerformanceFrequency()));
    return base + std::min<uint64_t>(extra, kBufferFrames);
}

void DeviceOutput::callback(void* user, uint8_t* stream, int length) {
    auto* self = static_cast<DeviceOutput*>(user);
    // Each stereo float frame is 8 bytes, so 8192 bytes give 1024 frames.
    auto frames = static_cast<size_t>(length) / (2 * sizeof(float));
    self->mixer_(reinterpret_cast<float*>(stream), frames);
    self->handed_ += frames;
    self->lastCallback_ = SDL_GetPerformanceCounter();
}

} // namespace dp::audio

// The music load path and the one-shot sound decode on arbitrary bytes:
// stream or module, pre-buffer, 2 s of rendering with every instrument
// followed and the spectrum read, seeks (good and bad), then the same bytes
// as a sound and through the sample-volume reader of each module format.
#include "platform/audio/audio_engine.h"
#include "platform/audio/module_sample_volumes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

using namespace dp::audio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AudioEngine engine;
    engine.init(false);
    engine.start(0.0);
    uint32_t channel = engine.streamCreateFile(data, size);
    if (!channel)
        channel = engine.musicLoad(data, size, kMusicRamp, 0);
    if (channel) {
        engine.channelPreBuf(channel);
        engine.channelPlay(channel, false);
        uint64_t hits = 0;
        for (int instrument = 0; instrument <= 64; ++instrument)
            engine.channelSetSync(channel, kSyncMusicInstrument, instrumentSyncParam(instrument),
                                  [&hits](uint32_t) { ++hits; });
        float bins[kFftBins];
        const double seeks[] = {0.5, -1.0, std::numeric_limits<double>::quiet_NaN(), 1.0e9, 0.0};
        for (int step = 1; step <= 20; ++step) {
            engine.update(step * 100.0);
            engine.channelGetData(channel, bins, kDataFft2048);
            if (step % 4 == 0)
                engine.channelSetPosition(channel, engine.channelSeconds2Bytes(channel, seeks[step / 4 - 1]));
        }
        engine.channelGetLength(channel);
        engine.streamFree(channel);
        engine.musicFree(channel);
    }
    engine.playSound(data, size);
    engine.update(2100.0);
    for (const char* type : {"mod", "s3m", "xm", "it"}) {
        ModuleSampleVolumes volumes(type, data, size);
        for (int instrument = 0; instrument < 4; ++instrument)
            volumes.volume(instrument, 60);
    }
    return 0;
}

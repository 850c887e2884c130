#pragma once
// The music and sound state of one player: the engine, the one music
// channel and the bytes it plays from, the instruments scripts follow and
// the smoothed spectrum. Lives in the Runtime (rt.get<dp::MusicState>()).

#include "platform/audio/audio_engine.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace dp {

// One followed instrument.
struct InstrumentSync {
    uint32_t lastHitTick = 0; // the tick the last hit was heard at
    bool everHit = false;     // "never" is a flag: a fixed-step clock reads tick 0
    int32_t instrument = 0;
    int32_t note = 0;
    int32_t volume = 0;
};

struct MusicState {
    static constexpr size_t kMaxInstrumentSyncs = 128;
    static constexpr uint32_t kSpectrumIntervalMs = 50;

    MusicState();
    ~MusicState();
    MusicState(const MusicState&) = delete;
    MusicState& operator=(const MusicState&) = delete;

    // How the engine plays once initialised: a sound device (real-clock
    // runs) or the clock (fixed step, headless, tests).
    bool useDevice = false;
    // The run's clock in milliseconds; ticks are its whole milliseconds.
    // Unset: tick 0.
    std::function<double()> clockMs;

    bool audioReady = false;
    uint32_t musicChannel = 0;
    bool musicIsStream = false;
    std::unique_ptr<unsigned char[]> musicBytes;
    size_t musicSize = 0;
    // The music handler's product (the handle in an int32); freed on stop.
    int32_t* handleCell = nullptr;
    // A started music could not be pre-buffered: the run ends with the
    // "QK7" box (the player shows it after its teardown).
    bool prebufferFailed = false;

    std::vector<InstrumentSync> instrumentSyncs;
    bool syncOverflowReported = false;

    std::array<float, audio::kFftBins> spectrum{};
    std::array<float, audio::kFftBins> fftScratch{};
    uint32_t lastSpectrumTick = 0;
    bool spectrumFetched = false;

    // The sound handler's buffers (the database cache refers to them; their
    // handles never free them) with their sizes, freed with the state.
    std::vector<std::unique_ptr<char[]>> soundBuffers;
    std::unordered_map<const char*, size_t> soundSizes;
    std::set<std::string> reportedSounds;

    audio::AudioEngine engine;

    // floor(clock milliseconds) as a wrapping 32-bit tick.
    uint32_t tick() const;
    // Renders the clock output up to now and runs the syncs of heard hits.
    void update();
    // The frame loop's first frame: output frame 0 is heard now.
    void startOutput();
};

} // namespace dp

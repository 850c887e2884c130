#include "audio/music_state.h"

#include <cmath>

namespace dp {

MusicState::MusicState() { instrumentSyncs.reserve(kMaxInstrumentSyncs); }

MusicState::~MusicState() {
    // The output stops and the channels go before the bytes they play from.
    engine.free();
    delete handleCell;
}

uint32_t MusicState::tick() const {
    if (!clockMs)
        return 0;
    double ms = std::floor(clockMs());
    if (!std::isfinite(ms))
        return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(std::fmod(ms, 4294967296.0)));
}

void MusicState::update() { engine.update(clockMs ? clockMs() : 0.0); }

void MusicState::startOutput() { engine.start(clockMs ? clockMs() : 0.0); }

} // namespace dp

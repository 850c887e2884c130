#pragma once
// The scripts' random generator: the runtime library generator of the
// original platform, a linear congruential one (state = state * 214013 +
// 2531011; value = (state >> 16) & 0x7FFF, so 0 ... 32767). Our own instance,
// never the C library's rand, so every platform gives the same sequence.
//
// The global-functions group reseeds it with the calendar time whenever a
// scriplet is compiled; the player's --seed N fixes that seed instead, so
// headless runs are reproducible. One instance per Runtime:
// rt.get<ScriptRandom>().

#include <cstdint>
#include <optional>

namespace dp {

class ScriptRandom {
public:
    void srand(uint32_t seed) { state_ = seed; }
    // Next value, 0 ... 32767.
    int32_t rand() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int32_t>((state_ >> 16) & 0x7FFFu);
    }

    // The seed each compiled scriplet reseeds with: fixedSeed when set (the
    // player's --seed), else the calendar time in seconds.
    void reseedForScriplet();

    std::optional<uint32_t> fixedSeed;

private:
    uint32_t state_ = 1; // the runtime library's state before any srand
};

} // namespace dp

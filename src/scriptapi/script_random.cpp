/*
 * Seeds the per-runtime generator from fixedSeed or, otherwise, from std::time truncated to 32
 * bits.
 */
#include "scriptapi/script_random.h"

#include <ctime>

namespace dp {

void ScriptRandom::reseedForScriplet() {
    srand(fixedSeed ? *fixedSeed : static_cast<uint32_t>(std::time(nullptr)));
}

} // namespace dp

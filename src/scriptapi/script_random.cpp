#include "scriptapi/script_random.h"

#include <ctime>

void ScriptRandom::reseedForScriplet() {
    srand(fixedSeed ? *fixedSeed : static_cast<uint32_t>(std::time(nullptr)));
}

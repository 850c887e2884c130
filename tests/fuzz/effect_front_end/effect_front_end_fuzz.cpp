// The effect front end on arbitrary bytes: the preprocessor and the parser
// either describe the effect or give one error naming the file; the blanked
// HLSL keeps every line of the input.
#include "platform/d3dx9/fx_effect_desc.h"

#include <algorithm>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    dp::fx::EffectDesc desc;
    std::string error;
    if (!dp::fx::parseEffect(text, "fuzz.fx", desc, error)) {
        if (error.rfind("fuzz.fx(", 0) != 0)
            std::abort();
    } else if (std::count(desc.hlsl.begin(), desc.hlsl.end(), '\n') != std::count(text.begin(), text.end(), '\n')) {
        std::abort();
    }
    // The preprocessor only on small inputs: it is glslang's, not ours.
    if (size < 512) {
        std::string pre;
        dp::fx::preprocessEffect(text, "fuzz.fx", pre, error);
    }
    return 0;
}

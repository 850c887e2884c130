// The effect front end on arbitrary bytes: the preprocessor and the parser
// either describe the effect or give one error naming the file; the blanked
// HLSL keeps every line of the input. Text that skips glslang's
// preprocessor (plain text, comments blanked by us) must read exactly as
// the preprocessor's output does.
#include "effect_desc_text.h"
#include "platform/d3dx9/fx_effect_desc.h"
#include "platform/d3dx9/fx_plain_text.h"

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
    if (size < 2048) {
        std::string plain, pre;
        if (dp::fx::blankCommentsOfPlainText(text, plain)) {
            if (!dp::fx::preprocessEffectWithGlslang(text, "fuzz.fx", pre, error))
                std::abort(); // plain text the preprocessor refuses
            dp::fx::EffectDesc fromPlain, fromPreprocessor;
            std::string plainError, preprocessorError;
            const bool plainOk = dp::fx::parseEffect(plain, "fuzz.fx", fromPlain, plainError);
            const bool preprocessorOk = dp::fx::parseEffect(pre, "fuzz.fx", fromPreprocessor, preprocessorError);
            if (plainOk != preprocessorOk || plainError != preprocessorError ||
                dp::fx::testing::effectDescText(fromPlain) != dp::fx::testing::effectDescText(fromPreprocessor))
                std::abort();
        } else if (size < 512) {
            dp::fx::preprocessEffect(text, "fuzz.fx", pre, error);
        }
    }
    return 0;
}

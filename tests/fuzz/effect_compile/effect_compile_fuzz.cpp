// The whole effect compile path on arbitrary text: front end, generated
// entry points, and glslang + SPIRV-Cross in the compiler process. Whatever
// the compiler does with the HLSL (its crashes included, which end only
// the helper), each shader comes back compiled or with messages.
#include "platform/d3dx9/fx_compiler.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    dp::fx::setCompileTimeLimitSeconds(3.0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0; // larger texts only slow glslang down
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string pre, error;
    dp::fx::EffectDesc desc;
    if (!dp::fx::preprocessEffect(text, "fuzz.fx", pre, error) || !dp::fx::parseEffect(pre, "fuzz.fx", desc, error))
        return 0;
    const dp::fx::Deadline deadline = dp::fx::deadlineForOneFile();
    for (size_t i = 0; i < desc.shaders.size() && i < 4; ++i) {
        const dp::fx::CompiledShader s = dp::fx::compileShader(desc, i, "fuzz.fx", deadline, nullptr);
        if (s.ok ? s.glsl.find("void main()") == std::string::npos : s.errors.empty())
            std::abort();
    }
    return 0;
}

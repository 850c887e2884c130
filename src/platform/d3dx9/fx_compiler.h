#pragma once
// Compiles one shader of an effect (one `compile profile function(args)`)
// from HLSL to the GLSL our GL device links: glslang reads the HLSL through
// a generated entry point, SPIRV-Cross writes GLSL 330 and tells where each
// parameter lives, both in the compiler process. The result is cached for the process by the generated
// source, so an effect loaded twice, or two effects sharing a shader, compile
// it once.

#include "platform/d3dx9/fx_compiled_shader.h"
#include "platform/d3dx9/fx_compiler_process.h"
#include "platform/d3dx9/fx_effect_desc.h"

#include <string>
#include <vector>

namespace dp::fx {

// Compiles desc.shaders[index]. Never throws; a failure comes back with
// ok = false and the messages.
// `deadline` bounds the compiler process's work (one per file).
CompiledShader compileShader(const EffectDesc& desc, size_t index, const std::string& resourceName,
                             Deadline deadline, bool textureShader = false);

// Compiles a function of a plain HLSL file as a texture shader: a pixel
// shader whose POSITION input arrives in vTex0 and PSIZE in vTex1.
CompiledShader compileFunction(const std::string& hlsl, const std::string& function, const std::string& profile,
                               const std::string& resourceName);

struct CompileStats {
    unsigned long long compiles = 0, cacheHits = 0;
    double glslangSeconds = 0, crossSeconds = 0;
};
CompileStats compileStats();

} // namespace dp::fx

#pragma once
// Compiles one shader of an effect (one `compile profile function(args)`)
// from HLSL to the GLSL our GL device links: glslang reads the HLSL through
// a generated entry point, SPIRV-Cross writes GLSL 330 and tells where each
// parameter lives. The result is cached for the process by the generated
// source, so an effect loaded twice, or two effects sharing a shader, compile
// it once.

#include "platform/d3dx9/fx_effect_desc.h"

#include <string>
#include <vector>

namespace dp::fx {

// Where a parameter's value goes: float registers of the stage's constant
// file, laid out as the parameter's type says.
struct ConstantBinding {
    std::string parameter;
    unsigned reg = 0;        // first register
    unsigned component = 0;  // first component in it (scalars and short vectors share registers)
    unsigned registers = 0;  // registers the declaration spans
    bool columnMajor = true; // matrices: one register per column (the default packing)
};

struct SamplerBinding {
    std::string parameter;
    unsigned stage = 0;
};

struct CompiledShader {
    bool ok = false;
    bool vertex = false;
    std::string glsl;
    std::string errors; // compiler messages, each naming the resource and its line
    std::vector<ConstantBinding> constants;
    std::vector<SamplerBinding> samplers;
    // compileFunction only: the parameters' declared defaults laid out in
    // registers (4 floats each, from c0), what SetDefaults puts on the device.
    std::vector<float> defaultRegisters;
};

// Compiles desc.shaders[index]. Never throws; a failure comes back with
// ok = false and the messages.
CompiledShader compileShader(const EffectDesc& desc, size_t index, const std::string& resourceName,
                             bool textureShader = false);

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

#pragma once
// What the shader compiler is asked (one generated HLSL entry point) and
// what it answers (GLSL for the GL device and where each parameter lives).
// Both cross the pipe to the compiler process and the result is what the
// disk cache keeps, so they are plain values.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace dp::fx {

// Raised whenever the translation (shader_compiler/translate.cpp) writes
// something different for the same request: cached results of older
// numbers are then ignored.
constexpr int kBridgeVersion = 4;

struct ShaderRequest {
    std::string source; // the effect's HLSL with the generated entry point dp_entry
    std::string profile;
    bool vertex = false;
    bool textureShader = false;           // POSITION/PSIZE inputs come from the fill's quad
    std::string resourceName;             // messages name it
    std::map<std::string, int> samplerRegisters; // register(sN) of sampler parameters, -1: none
    std::set<std::string> rowMajor;       // parameters declared row_major
};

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
    // The failure came from the compiler process (a crash, a hang, no
    // helper), not from the source: worth another try in a later run, so
    // it is never written to the disk cache.
    bool processFailure = false;
    std::string glsl;
    std::string errors; // compiler messages, each naming the resource and its line
    std::vector<ConstantBinding> constants;
    std::vector<SamplerBinding> samplers;
    // compileFunction only: the parameters' declared defaults laid out in
    // registers (4 floats each, from c0), what SetDefaults puts on the device.
    std::vector<float> defaultRegisters;
};

// Time the compiler spent on one shader, by part (seconds of its CPU).
struct TranslateTimes {
    double glslang = 0, cross = 0;
};

} // namespace dp::fx

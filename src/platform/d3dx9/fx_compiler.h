#pragma once
// Compiles one shader of an effect (one `compile profile function(args)`)
// from HLSL to the GLSL our GL device links: glslang reads the HLSL through
// a generated entry point, SPIRV-Cross writes GLSL 330 and tells where each
// parameter lives, both in the compiler process.
// With a cache (one per player instance) each request compiles once, and
// across runs when the cache has a disk directory.

#include "platform/d3dx9/fx_compiled_shader.h"
#include "platform/d3dx9/fx_compiler_process.h"
#include "platform/d3dx9/fx_effect_desc.h"
#include "platform/d3dx9/fx_shader_cache.h"

#include <string>
#include <vector>

namespace dp::fx {

// Compiles desc.shaders[i] for each i of `indices`, in that order, all in
// one request to the compiler process. Stops at the first that fails: the
// result holds one entry per index up to and including that one. Never
// throws; a failure comes back with ok = false and the messages.
// `deadline` bounds the compiler process's work (one per file); `cache` may
// be null.
std::vector<CompiledShader> compileShaders(const EffectDesc& desc, const std::vector<size_t>& indices,
                                           const std::string& resourceName, Deadline deadline, ShaderCache* cache,
                                           bool textureShader = false);

// One shader of an effect, as above.
CompiledShader compileShader(const EffectDesc& desc, size_t index, const std::string& resourceName,
                             Deadline deadline, ShaderCache* cache, bool textureShader = false);

// Compiles a function of a plain HLSL file; as a texture shader (a pixel
// shader whose POSITION input arrives in vTex0 and PSIZE in vTex1) unless
// told otherwise.
CompiledShader compileFunction(const std::string& hlsl, const std::string& function, const std::string& profile,
                               const std::string& resourceName, ShaderCache* cache, bool textureShader = true);


} // namespace dp::fx

#pragma once
// One shader request translated to the GLSL our GL device links, with the
// parameter and sampler layout. Never throws: a failure comes back with
// ok = false and the messages.

#include "platform/d3dx9/fx_compiled_shader.h"

namespace dp::fx {
CompiledShader translate(const ShaderRequest& request, TranslateTimes& times);
} // namespace dp::fx

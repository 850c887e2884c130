/*
 * Runs glslang's process initialisation once, on first call, through a function-local static.
 */
#include "platform/d3dx9/fx_glslang.h"

#include <glslang/Public/ShaderLang.h>

namespace dp::fx {
void ensureGlslangInitialised() {
    static const bool done = glslang::InitializeProcess();
    (void)done;
}
} // namespace dp::fx

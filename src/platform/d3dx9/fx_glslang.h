#pragma once
// glslang must be initialised once per process before any shader object
// exists; this does it on first use (never finalised: the process ends).

namespace dp::fx {
void ensureGlslangInitialised();
} // namespace dp::fx

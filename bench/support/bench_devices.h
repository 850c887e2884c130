#pragma once
// The devices the benchmarks draw on, made the same way in every one.

#include "platform/d3d9/d3d9.h"

namespace dp {
class TraceDevice;
}

namespace dp::bench {

// The player's OpenGL device without a window: a width x height X8R8G8B8
// back buffer with a D24S8 depth buffer, presenting immediately. Null, after
// one line on standard error, when no OpenGL context can be made (the caller
// then skips its benchmark).
IDirect3DDevice9* makeHeadlessGlDevice(int width, int height);

// A trace device of that size that records nothing: a benchmark would
// otherwise time its log growing.
TraceDevice* makeQuietTraceDevice(int width, int height);

} // namespace dp::bench

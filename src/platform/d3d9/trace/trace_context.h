#pragma once
// What the trace device and every resource it made share: the call log,
// the count of live resources and the rules in force. Resources keep it
// alive, so they stay usable (and keep logging) after the device is gone.

#include <memory>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/trace/trace_log.h"

namespace dp {

struct TraceContext {
    TraceLog log;
    IDirect3DDevice9* device = nullptr; // null once the device is destroyed
    long liveResources = 0;             // caller-made objects not yet released
    long liveDefaultPoolResources = 0;  // of those, the ones in D3DPOOL_DEFAULT
    // Direct3D's rules for locks and copies (which pools and usages may be
    // locked, StretchRect/UpdateSurface pool rules). Tests may relax them.
    bool strictRules = true;
    UINT pitchPadding = 0; // extra bytes at the end of every row of new surfaces
};

// One resource may not be larger than this; larger requests fail with
// D3DERR_OUTOFVIDEOMEMORY instead of allocating absurd amounts.
constexpr unsigned long long kTraceMaxResourceBytes = 256ull << 20;

}  // namespace dp

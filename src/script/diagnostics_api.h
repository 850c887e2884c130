#pragma once
// Registration group: testDebug (from RZ_ASSERT lines) and the trace calls.
// registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerDiagnosticsApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

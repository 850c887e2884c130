#pragma once
// How script functions find the Runtime they run in.
//
// Every engine the host creates carries a pointer to its Runtime as user
// data, set before any registration group runs. Registration code uses
// runtimeOf(engine); a native function called from a script uses
// currentRuntime(), which goes through the context that is executing.

#include <angelscript.h>

namespace dp {

class Runtime;

// The user-data slot of an engine that holds its Runtime. Chosen away from
// the slots the engine's add-ons use.
inline constexpr asPWORD kRuntimeUserDataType = 0x44504c59; // 'DPLY'

// Stores the runtime in the engine; the runtime must outlive the engine.
void attachRuntime(asIScriptEngine* engine, Runtime& runtime);

// The runtime attached to the engine. Calling it for an engine without one is
// a programming error: it reports on standard error and terminates.
Runtime& runtimeOf(asIScriptEngine* engine);

// The runtime of the engine whose context is executing now (for native
// functions called from scripts). Same rule as runtimeOf when there is none.
Runtime& currentRuntime();

// As above, but null instead of terminating.
Runtime* findRuntime(asIScriptEngine* engine);
Runtime* findCurrentRuntime();

} // namespace dp

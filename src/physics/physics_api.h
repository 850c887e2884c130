#pragma once
// Registration group: The baked physics script interface.
// registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerPhysicsApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

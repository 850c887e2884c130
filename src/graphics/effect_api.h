#pragma once
// Registration group: The effect script interface.
// registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerEffectApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

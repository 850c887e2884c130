#pragma once
// Registration group: The post-processing script interface.
// registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerPostProcessApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

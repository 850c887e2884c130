#pragma once
// Registration group: The space partition script interface.
// registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerBspApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

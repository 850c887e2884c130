#pragma once
// Registration group: The scripts' free functions: logging, quality settings, random numbers, scalar math, text.
// registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerGlobalFunctionsApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

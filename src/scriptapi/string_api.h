#pragma once
// Registration group: The script string type (the first group: every later one may name "string").
// registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerStringApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

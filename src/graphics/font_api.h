#pragma once
// Registration group: The texture font script interface.
// registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerFontApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

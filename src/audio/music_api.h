#pragma once
// Registration group: The music and sound script interface.
// registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerMusicApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

#pragma once
// Registration group: The music and sound script interface.
// registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

class ScriptHost;

namespace dp {

void registerMusicApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

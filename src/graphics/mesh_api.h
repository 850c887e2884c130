#pragma once
// Registration group: The mesh, vertex buffer, line, trail and skinned mesh script interface.
// registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerMeshApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

#pragma once
// Script side of vertex buffers, generated geometry, camera-facing sprites
// and the billboard fudge angles (part of the mesh registration group).

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerVertexBufferApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

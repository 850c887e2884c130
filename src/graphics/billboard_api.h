#pragma once
// Script side of billboard batches, thick 3D lines, screen lines and trails
// (part of the mesh registration group).

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerBillboardApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

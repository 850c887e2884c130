#pragma once
// Registration group: Transforms, clears, lights, materials, render presets, fog and the camera.
// registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerRenderStateApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

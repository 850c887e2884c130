#pragma once
// Registration group: The arrayTexture type.
// registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerTextureArrayApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

#pragma once
// Registration group: The texture types (texture, volumeTexture, cubeTexture) and their functions.
// registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerTextureApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

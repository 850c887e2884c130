#pragma once
// Registration group: The math value types: vector3, quaternion, color, matrix4, matrixStack, vectorN.
// registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerMathApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

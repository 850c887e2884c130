#pragma once
// The whole scripting interface, registered with one new engine. This is the
// ScriptApiRegistration the player hands to its ScriptHost.

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerScriptApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

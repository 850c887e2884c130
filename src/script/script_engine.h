#pragma once
// A fresh script engine for one scriplet: the settings that keep scriplets
// written for the old 2.0.0 engine compiling, the runtime as user data, and
// the host's registration of the scripting interface.

#include <angelscript.h>

namespace dp {

class ScriptHost;

// Null when the engine cannot be created or a registration call failed
// (each failed declaration is reported on standard error).
asIScriptEngine* createScripletEngine(ScriptHost& host);

// Whether the host's registration gives a complete engine: the player checks
// it once at start-up, so a broken interface stops the run before anything plays.
bool scriptInterfaceRegisters(ScriptHost& host);

// Writes engine messages to standard error (registration problems are ours).
void writeEngineMessageToStderr(const asSMessageInfo* message, void* unused);

} // namespace dp

// Registration of the baked physics script interface: filled in by its subsystem.
#include "api/api_groups.h"

void registerPhysicsApi(asIScriptEngine* engine, ScriptHost& host) {}

// Registration of the baked physics script interface: filled in by its subsystem.
#include "physics/physics_api.h"

void dp::registerPhysicsApi(asIScriptEngine* engine, ScriptHost& host) {}

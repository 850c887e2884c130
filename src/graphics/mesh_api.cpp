// Registration of the mesh, vertex buffer, line, trail and skinned mesh script interface: filled in by its subsystem.
#include "api/api_groups.h"

void registerMeshApi(asIScriptEngine* engine, ScriptHost& host) {}

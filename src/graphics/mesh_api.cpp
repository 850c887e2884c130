// Registration of the mesh, vertex buffer, line, trail and skinned mesh script interface: filled in by its subsystem.
#include "graphics/mesh_api.h"

void dp::registerMeshApi(asIScriptEngine* engine, ScriptHost& host) {}

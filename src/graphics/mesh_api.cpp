// Registration of the mesh, vertex buffer, line, trail and skinned mesh
// script interface: each subsystem registers its part from its own file;
// type names first, so that any declaration may name any of the types.
#include "graphics/mesh_api.h"

#include "graphics/mesh_script_api.h"

void dp::registerMeshApi(asIScriptEngine* engine, ScriptHost& host) {
    registerMeshType(engine);
    registerMeshFunctions(engine);
}

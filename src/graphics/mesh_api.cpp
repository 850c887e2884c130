// Registration of the mesh, vertex buffer, billboard, line, trail and skinned
// mesh script interface: each subsystem registers its part from its own file;
// a part registers its type names before its functions.
#include "graphics/mesh_api.h"

#include "graphics/billboard_api.h"
#include "graphics/mesh_script_api.h"
#include "graphics/skinned_mesh_script_api.h"
#include "graphics/vertex_buffer_api.h"

namespace dp {

void registerMeshApi(asIScriptEngine* engine, ScriptHost& host) {
    registerMeshType(engine);              // graphics/mesh_script_api.cpp
    registerSkinnedMeshType(engine);       // graphics/skinned_mesh_script_api.cpp
    registerMeshFunctions(engine);         // graphics/mesh_script_api.cpp
    registerSkinnedMeshFunctions(engine);  // graphics/skinned_mesh_script_api.cpp
    registerVertexBufferApi(engine, host); // graphics/vertex_buffer_api.cpp
    registerBillboardApi(engine, host);    // graphics/billboard_api.cpp
}

} // namespace dp

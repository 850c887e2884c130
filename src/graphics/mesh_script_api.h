#pragma once
// The script type mesh, its methods and the global functions that make
// meshes. Part of the mesh / vertex buffer / line / trail / skinned mesh
// registration group (graphics/mesh_api.h).

#include <angelscript.h>

namespace dp {

// Registers the type name only (the group declares all its type names first).
void registerMeshType(asIScriptEngine* engine);
// Registers the behaviours, methods and global functions.
void registerMeshFunctions(asIScriptEngine* engine);

} // namespace dp

#pragma once
// The script type skinnedMesh: a value type holding one skinned-mesh handle
// (copies share the mesh), its draw and overload methods and the function
// that makes it. Part of the mesh registration group (graphics/mesh_api.h).

#include <angelscript.h>

namespace dp {

// Registers the type name only (the group declares its type names first).
void registerSkinnedMeshType(asIScriptEngine* engine);
// Registers the behaviours, methods and the global function.
void registerSkinnedMeshFunctions(asIScriptEngine* engine);

} // namespace dp

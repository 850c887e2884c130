/*
 * Makes skinned meshes usable from scripts as the value type skinnedMesh, which holds one
 * SkinnedMeshHandle. registerSkinnedMeshType must run before registerSkinnedMeshFunctions, because
 * every declaration the second one registers names the type. Each script call goes through a
 * wrapper that looks up the current runtime at call time. The method wrappers receive the handle
 * as their last parameter.
 */
#include "graphics/skinned_mesh_script_api.h"

#include "core/runtime.h"
#include "graphics/skinned_mesh.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"

#include <string>

namespace dp {

// The wrappers share names with the skinned-mesh functions they call, so they
// live in a namespace of their own that is local to this file.
namespace {
namespace skinned_mesh_calls {

// The runtime is looked up on every call, not stored at registration, so each wrapper acts on
// whichever runtime is current while the script runs.
Runtime& rt() { return dp::currentRuntime(); }

SkinnedMeshHandle createSkinnedMeshFromFile(std::string name) { return dp::createSkinnedMeshFromFile(rt(), name); }

// A handle whose object is null, such as one created with no device, makes the call do nothing.
void draw(float t, SkinnedMeshHandle* self) {
    if (self->object)
        self->object->draw(rt(), t);
}
// Any nonzero int sets the flag, so 1, 2 and -1 all give true and only 0 gives false.
void setOverloadTexture(int on, SkinnedMeshHandle* self) {
    if (self->object)
        self->object->overloadTexture = on != 0;
}
void setOverloadMaterial(int on, SkinnedMeshHandle* self) {
    if (self->object)
        self->object->overloadMaterial = on != 0;
}

} // namespace skinned_mesh_calls
} // namespace

void registerSkinnedMeshType(asIScriptEngine* engine) {
    // asGetTypeTraits reports which constructor, destructor and assignment the handle type has, so
    // AngelScript knows which behaviours the registration below must supply.
    registerObjectType(engine, "skinnedMesh", sizeof(SkinnedMeshHandle),
                       asOBJ_VALUE | asGetTypeTraits<SkinnedMeshHandle>());
}

void registerSkinnedMeshFunctions(asIScriptEngine* engine) {
    using namespace registration_detail;
    registerBehaviour(engine, "skinnedMesh", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(construct<SkinnedMeshHandle>));
    registerBehaviour(engine, "skinnedMesh", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(destruct<SkinnedMeshHandle>));
    registerMethod(engine, "skinnedMesh", "skinnedMesh &opAssign(const skinnedMesh &in)",
                   asFUNCTION(assign<SkinnedMeshHandle>));
    registerMethod(engine, "skinnedMesh", "void draw(float)", asFUNCTION(skinned_mesh_calls::draw));
    registerMethod(engine, "skinnedMesh", "void setOverloadTexture(int)", asFUNCTION(skinned_mesh_calls::setOverloadTexture));
    registerMethod(engine, "skinnedMesh", "void setOverloadMaterial(int)", asFUNCTION(skinned_mesh_calls::setOverloadMaterial));
    registerGlobal(engine, "skinnedMesh createSkinnedMeshFromFile(string)", asFUNCTION(skinned_mesh_calls::createSkinnedMeshFromFile));
}

} // namespace dp

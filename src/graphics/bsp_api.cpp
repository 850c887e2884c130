// The script type bsp: a nearest-point tree over a vectorN's points.
#include "graphics/bsp_api.h"

#include "core/runtime.h"
#include "graphics/space_partition.h"
#include "graphics/resource_handles.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"
#include "scriptapi/math_types.h"
#include "scriptapi/vector_n.h"

namespace dp {

namespace {

BspHandle createSpacePartitionForNodes(const VectorN& nodes) {
    const float* floats = nodes.external ? nodes.external : nodes.items.data();
    BspHandle handle;
    dp::bindCreated(dp::currentRuntime(), handle, dp::createSpacePartition(floats, nodes.size()));
    return handle;
}

// An empty handle answers -1 and draws nothing.
int getClosestPoint(D3DXVECTOR3 q, BspHandle* self) {
    return *self ? self->object->tree.getClosestPoint(q.x, q.y, q.z) : -1;
}

void renderBoxTo(D3DXVECTOR3 q, BspHandle* self) {
    if (*self)
        self->object->tree.renderBoxTo(dp::currentRuntime().device, q.x, q.y, q.z);
}

// In this file's own namespace, so each name below is the script's wrapper
// above and never a same-named function of the subsystem.
void registerGroup(asIScriptEngine* engine) {
    dp::registerValueType<BspHandle>(engine, "bsp");
    dp::registerGlobal(engine, "bsp createSpacePartitionForNodes(vectorN &in)",
                       asFUNCTION(createSpacePartitionForNodes));
    dp::registerMethod(engine, "bsp", "int getClosestPoint(vector3)", asFUNCTION(getClosestPoint));
    dp::registerMethod(engine, "bsp", "void renderBoxTo(vector3)", asFUNCTION(renderBoxTo));
}

} // namespace

void registerBspApi(asIScriptEngine* engine, ScriptHost&) { registerGroup(engine); }

} // namespace dp

// Vertex buffers, generated geometry and camera-facing sprites as scripts see
// them.
#include "graphics/vertex_buffer_api.h"

#include "core/runtime.h"
#include "graphics/camera_facing.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"

namespace {

void setBillboardFudgeFactor(float first, float second) {
    dp::BillboardFudge& fudge = currentRuntime().get<dp::BillboardFudge>();
    fudge.first = first;
    fudge.second = second;
}

} // namespace

void dp::registerVertexBufferApi(asIScriptEngine* engine, ScriptHost&) {
    registerGlobal(engine, "void setBillboardFudgeFactor(float,float)", asFUNCTION(setBillboardFudgeFactor));
}

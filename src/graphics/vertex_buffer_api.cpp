// Vertex buffers, generated geometry and camera-facing sprites as scripts see
// them. The type vertexBuffer is a value type holding one handle; copying a
// variable shares the record.
#include "graphics/vertex_buffer_api.h"

#include "core/runtime.h"
#include "graphics/camera_facing.h"
#include "graphics/effects.h"
#include "graphics/vertex_buffer_ops.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"

#include <string>

namespace dp {

namespace {

// Each wrapper looks up the current runtime when it is called instead of keeping one, so a script
// call always acts on whichever runtime is current at that moment.
Runtime& rt() { return dp::currentRuntime(); }

// ---- global functions ----
VertexBufferHandle createTexturedQuad() { return dp::createTexturedQuad(rt()); }
// The pixel rectangle goes through unchanged; the generator adds x + width and y + height in 64
// bits, so large script ints cannot overflow the sum.
VertexBufferHandle createTexturedQuad2D(int x, int y, int w, int h) {
    return dp::createTexturedQuad2D(rt(), x, y, w, h);
}
VertexBufferHandle createTexturedCube() { return dp::createTexturedCube(rt()); }
VertexBufferHandle createMeshPlane(int w, int h) { return dp::createMeshPlane(rt(), w, h); }
// The two script strings become the scriplet and function names; an empty scriplet leaves the grid
// undisplaced, so every point lies on the flat plane.
VertexBufferHandle createMeshPlaneDeformed(int w, int h, const std::string& scriplet, const std::string& function) {
    return dp::createMeshPlane(rt(), w, h, scriplet, function);
}
VertexBufferHandle createAxis() { return dp::createAxis(rt()); }

// Both angles are stored in the runtime's BillboardFudge record and stay there for later draws;
// only draw2D reads them, so the other sprite methods ignore them.
void setBillboardFudgeFactor(float first, float second) {
    BillboardFudge& fudge = rt().get<BillboardFudge>();
    fudge.first = first;
    fudge.second = second;
}

// ---- vertexBuffer methods ----
void draw(VertexBufferHandle* self) { dp::drawVertexBuffer(rt(), *self); }
// The index is passed on unchecked here; drawVertexBufferSubset skips the draw when that subset
// would read vertices outside the buffer.
void drawSubset(int index, VertexBufferHandle* self) { dp::drawVertexBufferSubset(rt(), *self, index); }
// Size is taken by const reference because the script declaration below passes it as float &in.
void draw2D(const D3DXVECTOR3& p, const float& size, VertexBufferHandle* self) { dp::draw2D(rt(), *self, p, size); }
void draw2DOffset(const D3DXVECTOR3& p, const float& size, const D3DXVECTOR3& offset, VertexBufferHandle* self) {
    dp::draw2DOffset(rt(), *self, p, size, offset);
}
void draw2DRotate(const D3DXVECTOR3& p, const float& size, const float& angle, VertexBufferHandle* self) {
    dp::draw2DRotate(rt(), *self, p, size, angle);
}
void draw2DRotateOffset(const D3DXVECTOR3& p, const float& size, const float& angle, const D3DXVECTOR3& offset,
                        VertexBufferHandle* self) {
    dp::draw2DRotateOffset(rt(), *self, p, size, angle, offset);
}
void draw2DUp(const D3DXVECTOR3& p, const float& size, const D3DXVECTOR3& up, VertexBufferHandle* self) {
    dp::draw2DUp(rt(), *self, p, size, up);
}
// Only the effect's object pointer is passed on; when it is null, the sprite is drawn without an
// effect pass.
void draw2DWithEffect(const D3DXVECTOR3& p, const float& size, const EffectHandle& effect, VertexBufferHandle* self) {
    dp::draw2DWithEffect(rt(), *self, p, size, effect.object);
}

// In this namespace so that the names below are the wrappers above, never
// the dp:: functions of the same names.
void registerAll(asIScriptEngine* engine) {
    // This must run before any declaration below, because the engine can only parse declarations
    // that name an already registered type.
    dp::registerValueType<VertexBufferHandle>(engine, "vertexBuffer");

    // The lambda captures engine by reference and is only used during this call, so the reference
    // cannot dangle.
    auto global = [&](const char* decl, const asSFuncPtr& f) { dp::registerGlobal(engine, decl, f); };
    global("vertexBuffer createTexturedQuad()", asFUNCTION(createTexturedQuad));
    global("vertexBuffer createTexturedQuad2D(int,int,int,int)", asFUNCTION(createTexturedQuad2D));
    global("vertexBuffer createTexturedCube()", asFUNCTION(createTexturedCube));
    global("vertexBuffer createMeshPlane(int,int)", asFUNCTION(createMeshPlane));
    // Each script string &in parameter arrives in the wrapper as a const std::string&.
    global("vertexBuffer createMeshPlaneDeformed(int,int,string &in,string &in)", asFUNCTION(createMeshPlaneDeformed));
    global("vertexBuffer createAxis()", asFUNCTION(createAxis));
    global("void setBillboardFudgeFactor(float,float)", asFUNCTION(setBillboardFudgeFactor));

    // Every method below is attached to vertexBuffer, and each wrapper receives the object as its
    // trailing self pointer.
    auto method = [&](const char* decl, const asSFuncPtr& f) { dp::registerMethod(engine, "vertexBuffer", decl, f); };
    method("void draw()", asFUNCTION(draw));
    method("void drawSubset(int)", asFUNCTION(drawSubset));
    method("void draw2D(vector3 &in,float &in)", asFUNCTION(draw2D));
    method("void draw2DOffset(vector3 &in,float &in,vector3 &in)", asFUNCTION(draw2DOffset));
    method("void draw2DRotate(vector3 &in,float &in,float &in)", asFUNCTION(draw2DRotate));
    method("void draw2DRotateOffset(vector3 &in,float &in,float &in,vector3 &in)", asFUNCTION(draw2DRotateOffset));
    method("void draw2DUp(vector3 &in,float &in,vector3 &in)", asFUNCTION(draw2DUp));
    // The effect type must already be registered with the engine when this line runs, or its
    // declaration fails to parse.
    method("void draw2DWithEffect(vector3 &in,float &in,effect &in)", asFUNCTION(draw2DWithEffect));
}

} // namespace

// The host is not used; registration needs only the engine.
void registerVertexBufferApi(asIScriptEngine* engine, ScriptHost&) { registerAll(engine); }

} // namespace dp

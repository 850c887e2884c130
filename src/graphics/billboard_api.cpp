// Billboards, 3D lines, screen lines (script type line) and trails (script
// type trails) as scripts see them. line and trails are value types holding
// one handle; constructing one makes its object, copying shares it.
#include "graphics/billboard_api.h"

#include "core/runtime.h"
#include "graphics/billboard_ops.h"
#include "graphics/effects.h"
#include "graphics/resource_handles.h"
#include "graphics/trails.h"
#include "platform/d3dx9/d3dx9line.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"
#include "scriptapi/vector_n.h"

#include <new>
#include <span>
#include <string>

namespace dp {

using LineHandle = RZSmartPointer<ID3DXLine, DXReleaseDestruct<ID3DXLine>>;

namespace {

// Fetched on every call, so each wrapper draws with whatever runtime is current at that moment,
// not the one present at registration.
Runtime& rt() {
    return dp::currentRuntime();
}

std::span<const float> floatsOf(const VectorN& v) {
    // Reads from the external buffer when one is set, otherwise from the owned items. A negative
    // size is clamped to 0, so the span never gets a wrapped, huge length. The floats are viewed,
    // not copied.
    const float* data = v.external ? v.external : v.items.data();
    return {data, size_t(v.size() > 0 ? v.size() : 0)};
}

// ---- global functions ----
void drawBillboards(const VectorN& positions, float size, int sort) {
    // A non-zero sort draws the triples farthest from the eye first; zero keeps array order.
    dp::drawBillboards(rt(), BillboardBatch(floatsOf(positions), size).sorted(sort));
}
void drawBillboardsWithAngles(const VectorN& positions, const VectorN& angles, float size, int sort) {
    // Angles are looked up by billboard index, so they stay with their billboard after sorting. A
    // short angles vector reads 0 for the rest.
    dp::drawBillboards(
        rt(), BillboardBatch(floatsOf(positions), size).sorted(sort).withAngles(floatsOf(angles)));
}
void drawBillboardsSubTex(const VectorN& positions, int kind, const VectorN& selectors, float size,
                          int sort) {
    // Selectors are looked up by draw position, not billboard index, so sorting does not carry
    // them along.
    dp::drawBillboards(
        rt(),
        BillboardBatch(floatsOf(positions), size).sorted(sort).withAtlas(kind, floatsOf(selectors)));
}
void drawBillboardsWithEffect(const VectorN& positions, float size, int sort, EffectHandle& effect) {
    // An empty effect handle passes a null object, which is the same as the plain call's default.
    dp::drawBillboards(rt(),
                       BillboardBatch(floatsOf(positions), size).sorted(sort).withEffect(effect.object));
}
void drawCustomBillboardWithEffect(const D3DXVECTOR3& p, float size, const D3DXVECTOR3& r0,
                                   const D3DXVECTOR3& re, const D3DXVECTOR3& t0, const D3DXVECTOR3& te,
                                   EffectHandle& effect) {
    // Arguments go through in the order position, size, rectangle corner, rectangle extent,
    // texture corner, texture extent; only x and y of the last four are used.
    dp::drawCustomBillboard(rt(), p, size, r0, re, t0, te, effect.object);
}
void drawCustomBillboard(const D3DXVECTOR3& p, float size, const D3DXVECTOR3& r0, const D3DXVECTOR3& re,
                         const D3DXVECTOR3& t0, const D3DXVECTOR3& te) {
    dp::drawCustomBillboard(rt(), p, size, r0, re, t0, te);
}
void draw3DLine(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float width) {
    dp::draw3DLine(rt(), a, b, width);
}

// ---- line ----
void constructLine(LineHandle* self) {
    // The engine hands over raw storage, so the handle is built in place first. This leaves it
    // empty if there is no device or line creation fails.
    new (self) LineHandle();
    Runtime& r = rt();
    ID3DXLine* line = nullptr;
    if (r.device && SUCCEEDED(D3DXCreateLine(r.device, &line)))
        dp::bindCreated(r, *self, line); // the handle takes over the creation's reference
}
void drawLine(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXCOLOR& colour, int width,
              LineHandle* self) {
    // The handle's object is forwarded as it is, with no emptiness test in this wrapper.
    dp::drawScreenLine(rt(), self->object, a, b, colour, width);
}

// ---- trails ----
void constructTrails(TrailsHandle* self) {
    new (self) TrailsHandle();
    // Unlike line, trails gets its object regardless of whether a device exists.
    dp::bindCreated(rt(), *self, new Trails);
}
void registerTimePosition(int index, float time, const D3DXVECTOR3& p, TrailsHandle* self) {
    // This and every other trails method does nothing on an empty handle.
    if (self->object) dp::registerTimePosition(*self->object, index, time, p);
}
void registerTimePositionSizeFactor(int index, float time, const D3DXVECTOR3& p, float factor,
                                    TrailsHandle* self) {
    if (self->object) dp::registerTimePositionSizeFactor(*self->object, index, time, p, factor);
}
void drawTrails(float width, float now, int points, float duration, TrailsHandle* self) {
    if (self->object) dp::drawTrails(rt(), *self->object, width, now, points, duration);
}
void setMotion(D3DXVECTOR3 motion, float spin, TrailsHandle* self) {
    if (self->object) dp::setTrailMotion(*self->object, motion, spin);
}
void erase(int index, TrailsHandle* self) {
    if (self->object) dp::eraseTrail(*self->object, index);
}

template <class H> void destruct(H* self) {
    // Runs the handle's destructor on engine-owned storage, dropping this copy's share of the
    // object.
    self->~H();
}
template <class H> H& assign(const H& other, H* self) {
    // Handle assignment, so after a = b both script values share b's object.
    return *self = other;
}

// A value type whose construction makes its object.
template <class H> void registerOwningType(asIScriptEngine* engine, const char* name, void (*construct)(H*)) {
    // asGetTypeTraits derives the value-type flags from H's own constructor, destructor and
    // assignment; that makes the engine call the behaviours registered below.
    dp::registerObjectType(engine, name, sizeof(H), asOBJ_VALUE | asGetTypeTraits<H>());
    dp::registerBehaviour(engine, name, asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(construct));
    dp::registerBehaviour(engine, name, asBEHAVE_DESTRUCT, "void f()", asFUNCTION(destruct<H>));
    // For "line" this builds "line &opAssign(const line &in)".
    const std::string decl = std::string(name) + " &opAssign(const " + name + " &in)";
    dp::registerMethod(engine, name, decl.c_str(), asFUNCTION(assign<H>));
}

// In this namespace so that the names below are the wrappers above, never
// the dp:: functions of the same names.
void registerAll(asIScriptEngine* engine) {
    // Both types must be known to the engine before any declaration below names them as a
    // parameter or method owner.
    registerOwningType<LineHandle>(engine, "line", constructLine);
    registerOwningType<TrailsHandle>(engine, "trails", constructTrails);

    auto global = [&](const char* decl, const asSFuncPtr& f) { dp::registerGlobal(engine, decl, f); };
    global("void drawBillboards(vectorN &in,float,int)", asFUNCTION(drawBillboards));
    global("void drawBillboardsWithAngles(vectorN &in,vectorN &in,float,int)",
           asFUNCTION(drawBillboardsWithAngles));
    global("void drawBillboardsSubTex(vectorN &in,int,vectorN &in,float,int)",
           asFUNCTION(drawBillboardsSubTex));
    global("void drawCustomBillboard(vector3 &in,float,vector3 &in,vector3 &in,vector3 &in,vector3 &in)",
           asFUNCTION(drawCustomBillboard));
    global("void drawBillboardsWithEffect(vectorN &in,float,int,effect &inout)",
           asFUNCTION(drawBillboardsWithEffect));
    global("void drawCustomBillboardWithEffect(vector3 &in,float,vector3 &in,vector3 &in,vector3 &in,vector3 "
           "&in,effect "
           "&inout)",
           asFUNCTION(drawCustomBillboardWithEffect));
    global("void draw3DLine(vector3 &in,vector3 &in,float)", asFUNCTION(draw3DLine));

    dp::registerMethod(engine, "line", "void draw(vector3 &in,vector3& in,color& in,int)",
                       asFUNCTION(drawLine));

    auto trailMethod = [&](const char* decl, const asSFuncPtr& f) {
        dp::registerMethod(engine, "trails", decl, f);
    };
    trailMethod("void registerTimePosition(int,float,vector3 &in)", asFUNCTION(registerTimePosition));
    trailMethod("void registerTimePositionSizeFactor(int,float,vector3 &in,float)",
                asFUNCTION(registerTimePositionSizeFactor));
    // The four script arguments map in order to width, now, points and duration.
    trailMethod("void draw(float ,float ,int ,float )", asFUNCTION(drawTrails));
    trailMethod("void setMotion(vector3 ,float )", asFUNCTION(setMotion));
    trailMethod("void erase(int )", asFUNCTION(erase));
}

} // namespace

void registerBillboardApi(asIScriptEngine* engine, ScriptHost&) {
    // The host is not needed; every registration goes through the engine alone.
    registerAll(engine);
}

} // namespace dp

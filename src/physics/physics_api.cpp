// The baked physics script interface: the types physicEngine, physObject,
// physEnvObject and physJoint, and their methods. Calls that would build or
// drive a live simulation are accepted and do nothing; methods on empty
// handles, or on bodies of a simulation that is gone, do nothing.
#include "physics/physics_api.h"

#include "core/runtime.h"
#include "graphics/resource_handles.h"
#include "physics/physics_playback.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"
#include "scriptapi/vector_n.h"

#include <limits>

namespace dp {

namespace {

// Fetches the current runtime on each call rather than holding it.
Runtime& rt() { return dp::currentRuntime(); }

// Null for an empty handle or for an object whose simulation is gone. Otherwise the simulation's
// own record is returned, which callers still test for null.
BodyRecord* bodyOf(PhysObjectHandle* self) {
    if (!self->get() || !self->get()->simulation)
        return nullptr;
    return self->get()->simulation->body(self->get());
}

// Values start .. start + 15 of a vectorN; indices past either end read 0.
void readCornerUVs(const VectorN& values, int64_t start, BodyRecord& body) {
    // The flag is set before reading, so even a start wholly out of range leaves the body with
    // sixteen values, all zero.
    body.hasCornerUVs = true;
    for (int64_t k = 0; k < 16; ++k) {
        const int64_t i = start + k;
        // This guards only the narrowing to int32. A negative index, or one past INT32_MAX, stores
        // 0 without calling get.
        const bool inRange = i >= 0 && i <= std::numeric_limits<int32_t>::max();
        body.cornerUVs[static_cast<size_t>(k)] = inRange ? values.get(static_cast<int32_t>(i)) : 0.0;
    }
}

// Cube faces are 0 to 5. Any other index makes the face setters do nothing.
bool validFace(int face) { return face >= 0 && face < 6; }

// ---- global ----
PhysicEngineHandle createPhysicEngine(const D3DXVECTOR3&, float) {
    // The gravity vector and the float are ignored. The new simulation is passed to bindCreated
    // along with the handle that is returned.
    PhysicEngineHandle handle;
    dp::bindCreated(rt(), handle, new TokamakSimulation());
    return handle;
}

// ---- physicEngine ----
void step(float time, PhysicEngineHandle* self) {
    // On the engine, stepping means baked playback at `time`. An empty handle does nothing.
    if (self->get())
        dp::stepBaked(rt(), *self->get(), time);
}
// Stores a copy of the effect handle on the simulation.
void setRenderEffect(EffectHandle& effect, PhysicEngineHandle* self) {
    if (self->get())
        self->get()->renderEffect = effect;
}
void setFlagZSortSprites(int on, PhysicEngineHandle* self) {
    // Any non-zero int turns the flag on, here and in setDebugDisplay and setInvisible.
    if (self->get())
        self->get()->zSortSprites = on != 0;
}
void setDebugDisplay(int on, PhysicEngineHandle* self) {
    if (self->get())
        self->get()->debugDisplay = on != 0;
}
// Accepted so that scripts calling bake still run, but it does nothing.
void bake(float, float, float, PhysicEngineHandle*) {}
void registerBakedImpulse(const PhysObjectHandle& body, float time, const D3DXVECTOR3& v, PhysicEngineHandle* self) {
    // Impulses are appended in call order, with the body handle, time and vector kept as given.
    if (self->get())
        self->get()->impulses.push_back({body, time, v});
}
void loadBakedPhysics(PhysicEngineHandle* self) {
    if (self->get())
        dp::loadBakedPhysics(rt(), *self->get());
}
void setMaterial(float, float, PhysicEngineHandle*) {}

// The one path the add* methods share. With an empty engine handle, `out` is left as the caller
// passed it.
void add(PhysicEngineHandle* self, BodyRecord body, PhysObjectHandle& out) {
    if (self->get())
        dp::addBody(rt(), *self->get(), std::move(body), out);
}
// Position and rotation arguments are dropped; only the mesh and the scale reach the record.
void addObjectForMesh(const MeshHandle& mesh, const D3DXVECTOR3&, const D3DXVECTOR3&, const D3DXVECTOR3& scale,
                      PhysObjectHandle& out, PhysicEngineHandle* self) {
    BodyRecord body;
    body.kind = BodyKind::Mesh;
    body.mesh = mesh;
    body.scale = scale;
    add(self, std::move(body), out);
}
void addObjectForSprite(const TextureHandle& texture, const D3DXVECTOR3&, const D3DXVECTOR3&, float size,
                        PhysObjectHandle& out, PhysicEngineHandle* self) {
    BodyRecord body;
    body.kind = BodyKind::Sprite;
    body.baseTexture = texture;
    // The sprite size becomes a uniform scale: size 2 gives (2, 2, 2).
    body.scale = D3DXVECTOR3(size, size, size);
    add(self, std::move(body), out);
}
void addObjectForTexturedCube(const D3DXVECTOR3&, const D3DXVECTOR3&, PhysObjectHandle& out, PhysicEngineHandle* self) {
    // A cube record keeps every default apart from its kind; position and rotation are ignored.
    BodyRecord body;
    body.kind = BodyKind::TexturedCube;
    add(self, std::move(body), out);
}
// Builds the same record as addObjectForMesh; the extra vector is ignored.
void addCustomObjectForMesh(const MeshHandle& mesh, const D3DXVECTOR3&, const D3DXVECTOR3& scale, PhysObjectHandle& out,
                            PhysicEngineHandle* self) {
    BodyRecord body;
    body.kind = BodyKind::Mesh;
    body.mesh = mesh;
    body.scale = scale;
    add(self, std::move(body), out);
}
void removeObject(const PhysObjectHandle&, PhysicEngineHandle*) {}
void addEnvironmentBox(const D3DXVECTOR3&, const D3DXVECTOR3&, const D3DXQUATERNION&, PhysicEngineHandle*) {}
void addEnvObjectForMesh(const MeshHandle& mesh, const D3DXVECTOR3&, const D3DXVECTOR3&, const D3DXVECTOR3& scale,
                         PhysEnvObjectHandle& out, PhysicEngineHandle* self) {
    // An environment object keeps only its mesh and scale.
    if (self->get())
        dp::addEnvObject(rt(), *self->get(), EnvironmentRecord{mesh, scale}, out);
}
void removeEnvObject(const PhysEnvObjectHandle&, PhysicEngineHandle*) {}
void getObjectCoords(float, int, VectorN&, int, PhysicEngineHandle*) {}
void getObjectByIndex(int index, PhysObjectHandle& out, PhysicEngineHandle* self) {
    TokamakSimulation* sim = self->get();
    // An empty engine, a negative index or one past the last handle gives an empty handle, so
    // later physObject calls on it do nothing.
    if (sim && index >= 0 && static_cast<size_t>(index) < sim->bodyHandles.size())
        out = sim->bodyHandles[static_cast<size_t>(index)];
    else
        out = PhysObjectHandle();
}
void createJoint(const PhysObjectHandle&, const D3DXVECTOR3&, const PhysObjectHandle&, const D3DXVECTOR3&,
                 PhysJointHandle&, PhysicEngineHandle*) {}
void createJointWorld(const PhysObjectHandle&, PhysJointHandle&, PhysicEngineHandle*) {}
void applyAllCubeUVs(const VectorN& values, PhysicEngineHandle* self) {
    if (!self->get())
        return;
    std::vector<BodyRecord>& bodies = self->get()->bodies;
    // Body i reads values 16*i to 16*i+15, so body 2 reads 32 to 47. The multiplication is done in
    // int64 to avoid overflow.
    for (size_t i = 0; i < bodies.size(); ++i)
        readCornerUVs(values, 16 * static_cast<int64_t>(i), bodies[i]);
}
void renderBakedTrails(int, float width, float n, float now, float duration, PhysicEngineHandle* self) {
    // The first int argument is ignored.
    if (self->get())
        dp::renderBakedTrails(rt(), *self->get(), width, n, now, duration);
}
void setTrailVelocity(const D3DXVECTOR3& v, PhysicEngineHandle* self) {
    if (self->get())
        self->get()->trailVelocity = v;
}
void setTrailYRot(const D3DXVECTOR3& center, float rate, PhysicEngineHandle* self) {
    if (self->get()) {
        // Center and rate are stored together, and only when the engine handle is set.
        self->get()->trailYRotCenter = center;
        self->get()->trailYRotRate = rate;
    }
}

// ---- physObject ----
void ignoreV(const D3DXVECTOR3&, PhysObjectHandle*) {}
void ignoreVV(const D3DXVECTOR3&, const D3DXVECTOR3&, PhysObjectHandle*) {}
void ignoreVF(const D3DXVECTOR3&, float, PhysObjectHandle*) {}
void ignoreF(float, PhysObjectHandle*) {}
void ignoreQ(const D3DXQUATERNION&, PhysObjectHandle*) {}
void ignoreI(int, PhysObjectHandle*) {}
void setBaseTexture(const TextureHandle& texture, PhysObjectHandle* self) {
    if (BodyRecord* body = bodyOf(self))
        body->baseTexture = texture;
}
void setCustomEffect(const EffectHandle& effect, PhysObjectHandle* self) {
    if (BodyRecord* body = bodyOf(self))
        body->customEffect = effect;
}
void changeCubeFacetTexture(int face, const TextureHandle& texture, PhysObjectHandle* self) {
    // Needs both a live body and a face from 0 to 5; anything else is ignored.
    if (BodyRecord* body = bodyOf(self); body && validFace(face))
        body->facetTextures[static_cast<size_t>(face)] = texture;
}
void changeCubeFacetTextureMatrix(int face, const D3DXMATRIX& matrix, PhysObjectHandle* self) {
    if (BodyRecord* body = bodyOf(self); body && validFace(face)) {
        body->facetMatrices[static_cast<size_t>(face)] = matrix;
        // Alongside the matrix, a per-face flag records that this face was given one.
        body->facetMatrixSet[static_cast<size_t>(face)] = true;
    }
}
void changeCubeUVs(const VectorN& values, int start, PhysObjectHandle* self) {
    // The int start widens to int64, so readCornerUVs applies the same range rule as
    // applyAllCubeUVs.
    if (BodyRecord* body = bodyOf(self))
        readCornerUVs(values, start, *body);
}
void setInvisible(int on, PhysObjectHandle* self) {
    if (BodyRecord* body = bodyOf(self))
        body->invisible = on != 0;
}

void setEnvPosition(const D3DXVECTOR3&, PhysEnvObjectHandle*) {}
void setJointLength(float, PhysJointHandle*) {}

void registerAll(asIScriptEngine* engine) {
    // The four value types are registered first, because the declarations that follow name them
    // and a declaration can only name a type the engine already knows.
    dp::registerValueType<PhysicEngineHandle>(engine, "physicEngine");
    dp::registerValueType<PhysObjectHandle>(engine, "physObject");
    dp::registerValueType<PhysEnvObjectHandle>(engine, "physEnvObject");
    dp::registerValueType<PhysJointHandle>(engine, "physJoint");

    dp::registerGlobal(engine, "physicEngine createPhysicEngine(vector3& in,float)", asFUNCTION(createPhysicEngine));

    // Captures `engine` by reference. The lambda is used only inside registerAll, while `engine`
    // is alive.
    auto engineMethod = [&](const char* decl, const asSFuncPtr& f) { dp::registerMethod(engine, "physicEngine", decl, f); };
    engineMethod("void step(float)", asFUNCTION(step));
    engineMethod("void setRenderEffect(effect &inout)", asFUNCTION(setRenderEffect));
    engineMethod("void setFlagZSortSprites(int)", asFUNCTION(setFlagZSortSprites));
    engineMethod("void setDebugDisplay(int)", asFUNCTION(setDebugDisplay));
    // Calls that do nothing, such as bake, setMaterial and removeObject, are still registered, so
    // scripts that call them keep compiling.
    engineMethod("void bake(float,float,float)", asFUNCTION(bake));
    engineMethod("void registerBakedImpulse(physObject& in,float,vector3& in)", asFUNCTION(registerBakedImpulse));
    engineMethod("void loadBakedPhysics()", asFUNCTION(loadBakedPhysics));
    engineMethod("void setMaterial(float,float)", asFUNCTION(setMaterial));
    engineMethod("void addObjectForMesh(mesh &in,vector3 &in, vector3 &in,vector3& in,physObject& out)",
                 asFUNCTION(addObjectForMesh));
    engineMethod("void addObjectForSprite(texture &in,vector3 &in, vector3 &in,float,physObject& out)",
                 asFUNCTION(addObjectForSprite));
    engineMethod("void addObjectForTexturedCube(vector3 &in, vector3 &in,physObject& out)",
                 asFUNCTION(addObjectForTexturedCube));
    engineMethod("void addCustomObjectForMesh(mesh &in,vector3& in,vector3& in,physObject& out)",
                 asFUNCTION(addCustomObjectForMesh));
    engineMethod("void removeObject(physObject& in)", asFUNCTION(removeObject));
    engineMethod("void addEnvironmentBox(vector3 &in,vector3 &in,quaternion &in)", asFUNCTION(addEnvironmentBox));
    engineMethod("void addEnvObjectForMesh(mesh &in,vector3 &in, vector3 &in,vector3& in,physEnvObject& out)",
                 asFUNCTION(addEnvObjectForMesh));
    engineMethod("void removeEnvObject(physEnvObject& in)", asFUNCTION(removeEnvObject));
    engineMethod("void getObjectCoords(float,int,vectorN &inout,int)", asFUNCTION(getObjectCoords));
    engineMethod("void getObjectByIndex(int,physObject &out)", asFUNCTION(getObjectByIndex));
    engineMethod("void createJoint(physObject& in,vector3 &in,physObject& in,vector3 &in,physJoint& out)",
                 asFUNCTION(createJoint));
    engineMethod("void createJointWorld(physObject& in,physJoint& out)", asFUNCTION(createJointWorld));
    engineMethod("void applyAllCubeUVs(vectorN& in)", asFUNCTION(applyAllCubeUVs));
    engineMethod("void renderBakedTrails(int,float,float,float,float)", asFUNCTION(renderBakedTrails));
    engineMethod("void setTrailVelocity(vector3& in)", asFUNCTION(setTrailVelocity));
    engineMethod("void setTrailYRot(vector3& in,float)", asFUNCTION(setTrailYRot));

    auto objectMethod = [&](const char* decl, const asSFuncPtr& f) { dp::registerMethod(engine, "physObject", decl, f); };
    // Each script name maps to the ignore function with the matching signature; for example,
    // setMass(float) maps to ignoreF.
    objectMethod("void addBoxGeometry(vector3& in,vector3& in)", asFUNCTION(ignoreVV));
    objectMethod("void addSphereGeometry(vector3& in,float)", asFUNCTION(ignoreVF));
    objectMethod("void setMass(float)", asFUNCTION(ignoreF));
    objectMethod("void setInertiaTensorBoxAndMass(vector3&in,float)", asFUNCTION(ignoreVF));
    objectMethod("void setVelocity(vector3& in)", asFUNCTION(ignoreV));
    objectMethod("void setAngularMomentum(vector3& in)", asFUNCTION(ignoreV));
    objectMethod("void setRotation(quaternion& in)", asFUNCTION(ignoreQ));
    objectMethod("void setForce(vector3& in)", asFUNCTION(ignoreV));
    objectMethod("void setTorque(vector3& in)", asFUNCTION(ignoreV));
    objectMethod("void applyImpulse(vector3& in)", asFUNCTION(ignoreV));
    objectMethod("void applyImpulseToPoint(vector3& in,vector3& in)", asFUNCTION(ignoreVV));
    objectMethod("void applyTwist(vector3& in)", asFUNCTION(ignoreV));
    objectMethod("void setGravityEnable(int)", asFUNCTION(ignoreI));
    objectMethod("void setBaseTexture(texture& in)", asFUNCTION(setBaseTexture));
    objectMethod("void setCustomEffect(effect& in)", asFUNCTION(setCustomEffect));
    objectMethod("void changeCubeFacetTexture(int,texture& in)", asFUNCTION(changeCubeFacetTexture));
    objectMethod("void changeCubeFacetTextureMatrix(int,matrix4& in)", asFUNCTION(changeCubeFacetTextureMatrix));
    objectMethod("void changeCubeUVs(vectorN& in,int)", asFUNCTION(changeCubeUVs));
    objectMethod("void setInvisible(int)", asFUNCTION(setInvisible));

    // The environment-object and joint methods are registered but do nothing.
    dp::registerMethod(engine, "physEnvObject", "void setPosition(vector3& in)", asFUNCTION(setEnvPosition));
    dp::registerMethod(engine, "physJoint", "void setLength(float)", asFUNCTION(setJointLength));
}

} // namespace

// Public entry point. The ScriptHost argument is not used; all registration goes through
// registerAll.
void registerPhysicsApi(asIScriptEngine* engine, ScriptHost&) { registerAll(engine); }

} // namespace dp

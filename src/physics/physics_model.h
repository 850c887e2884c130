#pragma once
// The baked physics world as scripts build it: bodies added in a fixed order,
// environment records that are kept but never drawn, and the recorded tracks
// that place the bodies at a time. Nothing is simulated.

#include "graphics/effects.h"
#include "graphics/mesh_handles.h"
#include "graphics/texture_handles.h"
#include "physics/baked_recording.h"
#include "platform/d3dx9/d3dx9math.h"
#include "resources/rz_smart_pointer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace dp {

struct TokamakSimulation;

enum class BodyKind : int32_t { Mesh = 0, TexturedCube = 1, Sprite = 2 };

// Laid out for the step, which reads every body each frame: what decides how
// a body is drawn comes first, together; the face matrices and corner
// coordinates, read only for the bodies that use them, last.
struct BodyRecord {
    BodyKind kind = BodyKind::Mesh;
    bool invisible = false;
    bool hasCornerUVs = false;
    std::array<bool, 6> facetMatrixSet{};
    D3DXVECTOR3 scale{0, 0, 0};
    TextureHandle baseTexture;
    std::array<TextureHandle, 6> facetTextures;
    MeshHandle mesh;
    EffectHandle customEffect;
    std::array<D3DXMATRIX, 6> facetMatrices{};
    std::array<double, 16> cornerUVs{};
};

// What a physObject or physEnvObject handle refers to. The simulation clears
// `simulation` of every reference it made when it goes, so a handle that
// outlives it does nothing instead of reaching freed memory.
struct TokaObject {
    TokamakSimulation* simulation = nullptr;
    int32_t index = 0;
};
struct TokaEnvObject {
    TokamakSimulation* simulation = nullptr;
    int32_t index = 0;
};
// Joints exist for the interface only.
struct TokaJoint {};

using PhysObjectHandle = RZSmartPointer<TokaObject, DeleteDestruct<TokaObject>>;
using PhysEnvObjectHandle = RZSmartPointer<TokaEnvObject, DeleteDestruct<TokaEnvObject>>;
using PhysJointHandle = RZSmartPointer<TokaJoint, DeleteDestruct<TokaJoint>>;

struct EnvironmentRecord {
    MeshHandle mesh;
    D3DXVECTOR3 scale{0, 0, 0};
};

struct BakedImpulse {
    PhysObjectHandle body;
    float time = 0;
    D3DXVECTOR3 vector{0, 0, 0};
};

struct TokamakSimulation {
    std::vector<BodyRecord> bodies;
    std::vector<PhysObjectHandle> bodyHandles;
    std::vector<EnvironmentRecord> envObjects;
    std::vector<PhysEnvObjectHandle> envHandles;
    // Recorded motion. `trackCount` is the count the recording declared: the
    // playback compares it, not tracks.size(), with the body count, so a
    // lying count never sizes an allocation.
    std::vector<BakedTrack> tracks;
    int32_t trackCount = 0;
    std::vector<BakedImpulse> impulses;
    bool debugDisplay = false;
    bool zSortSprites = false;
    D3DXVECTOR3 trailVelocity{0, 0, 0};
    D3DXVECTOR3 trailYRotCenter{0, 0, 0};
    float trailYRotRate = 0;
    std::vector<D3DXVECTOR3> firstPositions;
    EffectHandle renderEffect;

    TokamakSimulation() = default;
    TokamakSimulation(const TokamakSimulation&) = delete;
    TokamakSimulation& operator=(const TokamakSimulation&) = delete;
    ~TokamakSimulation();

    // The body a reference names, or null for a stale or foreign one.
    BodyRecord* body(const TokaObject* object);
};

using PhysicEngineHandle = RZSmartPointer<TokamakSimulation, DeleteDestruct<TokamakSimulation>>;

} // namespace dp

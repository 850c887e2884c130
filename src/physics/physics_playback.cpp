// Loading a recording and drawing the bodies at a time.
#include "physics/physics_playback.h"

#include "core/runtime.h"
#include "graphics/billboard_ops.h"
#include "graphics/effect_pass.h"
#include "graphics/mesh_draw.h"
#include "graphics/resource_handles.h"
#include "graphics/trails.h"
#include "physics/baked_lookup.h"
#include "physics/physics_cube.h"
#include "scene/scene_context.h"
#include "scriptapi/text_resource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dp {
namespace {

// The track of body i, or null when it has no keyframes (hidden at loading,
// added after loading, or cut off by a damaged recording).
BakedTrack* trackOf(TokamakSimulation& sim, size_t i) {
    if (i >= sim.tracks.size() || sim.tracks[i].times.empty())
        return nullptr;
    return &sim.tracks[i];
}

D3DXVECTOR3 positionAt(const BakedTrack& track, const BakedLookup& at) {
    const auto& a = track.positions[static_cast<size_t>(at.k0)];
    const auto& b = track.positions[static_cast<size_t>(at.k1)];
    const D3DXVECTOR3 p0(a[0], a[1], a[2]), p1(b[0], b[1], b[2]);
    D3DXVECTOR3 p;
    D3DXVec3Lerp(&p, &p0, &p1, at.f);
    return p;
}

D3DXMATRIX rotationAt(const BakedTrack& track, const BakedLookup& at) {
    const auto& a = track.rotations[static_cast<size_t>(at.k0)];
    const auto& b = track.rotations[static_cast<size_t>(at.k1)];
    const D3DXQUATERNION q0(a[0], a[1], a[2], a[3]), q1(b[0], b[1], b[2], b[3]);
    D3DXQUATERNION q;
    D3DXQuaternionSlerp(&q, &q0, &q1, at.f);
    D3DXMATRIX r;
    D3DXMatrixRotationQuaternion(&r, &q);
    return r;
}

// The drawing loop reads each body's positions and rotations a few bodies
// after asking for them, so they arrive while earlier bodies are drawn: one
// body's vertices take longer than a read from memory, too long for the
// processor to reach the next body's reads by itself.
constexpr size_t kKeyframesAhead = 4;

void prefetchKeyframes(const BakedTrack& track, const BakedLookup& at) {
    const size_t k0 = static_cast<size_t>(at.k0), k1 = static_cast<size_t>(at.k1);
    __builtin_prefetch(&track.positions[k0]);
    __builtin_prefetch(&track.positions[k1]);
    __builtin_prefetch(&track.rotations[k0]);
    __builtin_prefetch(&track.rotations[k1]);
}

D3DXMATRIX bodyWorld(const D3DXVECTOR3& scale, const D3DXMATRIX& r, const D3DXVECTOR3& p, const D3DXMATRIX& w) {
    D3DXMATRIX s, t;
    D3DXMatrixScaling(&s, scale.x, scale.y, scale.z);
    D3DXMatrixTranslation(&t, p.x, p.y, p.z);
    return s * r * t * w;
}

void drawMeshBody(Runtime& rt, const BodyRecord& body, const D3DXMATRIX& world) {
    IDirect3DDevice9* device = rt.device;
    if (body.baseTexture)
        device->SetTexture(0, body.baseTexture.get());
    // The world first, so that the effect's automatic matrices see this body.
    device->SetTransform(D3DTS_WORLD, &world);
    EffectPassScope pass(device, body.customEffect.get());
    if (body.mesh)
        drawMesh(rt, body.mesh.get());
}

} // namespace

void addBody(Runtime& rt, TokamakSimulation& sim, BodyRecord body, PhysObjectHandle& out) {
    sim.bodies.push_back(std::move(body));
    PhysObjectHandle handle;
    bindCreated(rt, handle, new TokaObject{&sim, static_cast<int32_t>(sim.bodies.size() - 1)});
    sim.bodyHandles.push_back(handle);
    out = handle;
}

void addEnvObject(Runtime& rt, TokamakSimulation& sim, EnvironmentRecord record, PhysEnvObjectHandle& out) {
    sim.envObjects.push_back(std::move(record));
    PhysEnvObjectHandle handle;
    bindCreated(rt, handle, new TokaEnvObject{&sim, static_cast<int32_t>(sim.envObjects.size() - 1)});
    sim.envHandles.push_back(handle);
    out = handle;
}

void loadBakedPhysics(Runtime& rt, TokamakSimulation& sim) {
    const std::string name = rt.get<SceneContext>().currentSceneName + ".baked";
    std::string text;
    if (!loadTextResource(rt, name, text)) {
        std::fprintf(stderr, "%s: no such recording\n", name.c_str());
        return;
    }
    std::vector<bool> hasSection(sim.bodies.size());
    for (size_t i = 0; i < sim.bodies.size(); ++i)
        hasSection[i] = !sim.bodies[i].invisible;
    BakedRecording recording = readBakedRecording(text, hasSection);
    for (const std::string& problem : recording.problems)
        std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
    sim.tracks = std::move(recording.tracks);
    sim.trackCount = recording.declaredCount;
}

bool bakedCountsDiffer(const TokamakSimulation& sim) {
    if (static_cast<int64_t>(sim.bodies.size()) == sim.trackCount)
        return false;
    if (!sim.bodies.empty()) {
        std::fputs(kBakedFailsafeText, stdout);
        std::fflush(stdout);
    }
    return true;
}

void stepBaked(Runtime& rt, TokamakSimulation& sim, float time) {
    if (time == -1.0f || bakedCountsDiffer(sim) || sim.bodies.empty())
        return;
    IDirect3DDevice9* device = rt.device;
    D3DXMATRIX w;
    device->GetTransform(D3DTS_WORLD, &w);
    BakedDrawState& state = rt.get<BakedDrawState>();
    state.cubeBatch.clear();
    state.cubeBatch.reserve(36 * sim.bodies.size());
    state.sprites.clear();
    const D3DXVECTOR3 half(0.5f, 0.5f, 0.5f);

    // Every body's keyframes first, then the drawing. A body's positions
    // can only be read once its lookup has read the track's times; in one
    // loop each body would wait for the one and then the other, while a loop
    // of lookups alone has the times of many bodies in flight at once, and
    // the drawing loop knows where to read (and what to fetch ahead).
    std::vector<BakedBodyKeyframes>& keyframes = state.keyframes;
    keyframes.clear();
    for (size_t i = 0; i < sim.bodies.size(); ++i) {
        BakedTrack* track = trackOf(sim, i);
        if (sim.bodies[i].invisible || !track)
            continue;
        keyframes.push_back({static_cast<uint32_t>(i), lookupBaked(*track, time)});
    }

    for (size_t j = 0; j < keyframes.size(); ++j) {
        if (j + kKeyframesAhead < keyframes.size()) {
            const BakedBodyKeyframes& ahead = keyframes[j + kKeyframesAhead];
            prefetchKeyframes(sim.tracks[ahead.body], ahead.at);
        }
        const BakedBodyKeyframes& found = keyframes[j];
        const BodyRecord& body = sim.bodies[found.body];
        const BakedTrack& track = sim.tracks[found.body];
        const D3DXVECTOR3 p = positionAt(track, found.at);
        const D3DXMATRIX r = rotationAt(track, found.at);
        if (sim.firstPositions.size() < sim.bodies.size()) {
            const auto& first = track.positions[static_cast<size_t>(found.at.k0)];
            sim.firstPositions.emplace_back(first[0], first[1], first[2]);
        }
        switch (body.kind) {
        case BodyKind::TexturedCube: {
            const D3DXMATRIX m = bodyWorld(half, r, p, w);
            if (isPlainCube(body))
                appendCubeVertices(body, m, state.cubeBatch);
            else
                drawCubeFaces(device, body, m);
            break;
        }
        case BodyKind::Sprite: state.sprites.push_back(p); break;
        case BodyKind::Mesh: drawMeshBody(rt, body, bodyWorld(body.scale, r, p, w)); break;
        }
    }

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    if (!state.cubeBatch.empty()) {
        device->SetFVF(kLitVertexFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(state.cubeBatch.size() / 3),
                                state.cubeBatch.data(), sizeof(LitVertex));
    }
    if (!state.sprites.empty()) {
        // Size 1 and the texture bound now: the sprites' own textures and
        // sizes were never applied, and scenes were made that way.
        BillboardBatch batch;
        batch.positions = std::span<const float>(&state.sprites[0].x, 3 * state.sprites.size());
        batch.size = 1.0f;
        batch.sort = sim.zSortSprites ? 1 : 0;
        batch.effect = sim.renderEffect.get();
        drawBillboards(rt, batch);
    }
    device->SetTransform(D3DTS_WORLD, &w);
}

std::vector<std::vector<D3DXVECTOR3>> bakedTrailPoints(TokamakSimulation& sim, float n, float now, float duration) {
    std::vector<std::vector<D3DXVECTOR3>> trails;
    if (!(n > 1.0f) || !(duration > 0.0f) || !(n <= kBakedTrailPointLimit))
        return trails;
    const int64_t count = static_cast<int64_t>(std::ceil(n));
    for (size_t i = 0; i < sim.bodies.size(); ++i) {
        BakedTrack* track = trackOf(sim, i);
        if (sim.bodies[i].invisible || !track)
            continue;
        std::vector<D3DXVECTOR3>& points = trails.emplace_back();
        points.reserve(static_cast<size_t>(count));
        bool previousFound = false;
        for (int64_t j = 0; j < count; ++j) {
            const float h = (n - static_cast<float>(j)) * duration / n + now - duration;
            // h only falls from point to point: after a point found at a
            // time that was a number, ascending tracks step back from the
            // cursor.
            const bool back = previousFound && !std::isnan(h);
            previousFound = track->ascending && !std::isnan(h);
            D3DXVECTOR3 p = positionAt(*track, back ? lookupBakedBack(*track, h) : lookupBaked(*track, h));
            const float age = now - h;
            p += sim.trailVelocity * age;
            D3DXMATRIX turn;
            D3DXMatrixRotationY(&turn, age * sim.trailYRotRate);
            D3DXVec3TransformCoord(&p, &p, &turn);
            points.push_back(p);
        }
    }
    return trails;
}

void renderBakedTrails(Runtime& rt, TokamakSimulation& sim, float width, float n, float now, float duration) {
    if (bakedCountsDiffer(sim))
        return;
    if (!std::isfinite(n)) {
        std::fprintf(stderr, "renderBakedTrails: point count %g is not a number of points; nothing drawn\n", n);
        return;
    }
    if (!(n > 1.0f) || !(duration > 0.0f))
        return;
    D3DCAPS9 caps{};
    rt.device->GetDeviceCaps(&caps);
    const int64_t triangles = tubeTriangles(static_cast<int64_t>(std::min(std::ceil(n), 1e15f)));
    if (!(n <= kBakedTrailPointLimit) || triangles > static_cast<int64_t>(caps.MaxPrimitiveCount)) {
        std::fprintf(stderr, "renderBakedTrails: %g points a trail pass the device's limit of %u triangles; nothing drawn\n",
                     static_cast<double>(n), static_cast<unsigned>(caps.MaxPrimitiveCount));
        return;
    }
    const std::vector<std::vector<D3DXVECTOR3>> trails = bakedTrailPoints(sim, n, now, duration);
    std::vector<std::vector<float>> sizes;
    for (const std::vector<D3DXVECTOR3>& trail : trails)
        sizes.emplace_back(trail.size(), 1.0f);
    drawTubes(rt, trails, sizes, width);
}

} // namespace dp

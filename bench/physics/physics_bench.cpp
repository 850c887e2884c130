// Baked physics playback: 5,000 plain cubes with 600-keyframe tracks (ten
// seconds at 60 keyframes a second), stepped 1/60 s at a time.
//
// BM_StepOnTrace: stepBaked on the trace device (not recording; it still
// copies the drawn batch), so the figure is the lookup, pose and batch
// building and that copy. BM_RawPoses: the floor to compare with, a loop over
// the same arrays that knows each keyframe index (floor(t * 60)), blends by
// the keyframe times and does the same D3DX math into the same vertices,
// drawn the same way. Goal: within 1.25 x. BM_StepOnTraceBackwards: time going back 1/60 s every step
// (each lookup leaves the cursor behind), goal within 1.5 x of the raw loop.
// BM_TrailPoints: 500 bodies x 32 points over half a second, against
// BM_RawTrailPoints with known indices, goal 1.5 x. BM_StepGl: the whole step
// on the GL device at 320 x 240, frame finished. BM_Lookup*: one body's
// lookups forward, backward and at random times, search against walk.
// BM_ReadRecording: the reader over the text of all 5,000 tracks.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_devices.h"
#include "core/runtime.h"
#include "physics/baked_lookup.h"
#include "physics/baked_recording.h"
#include "physics/physics_cube.h"
#include "physics/physics_playback.h"
#include "platform/d3d9/trace/trace_device.h"

namespace {

constexpr int kBodies = 5000;
constexpr int kKeyframes = 600;
constexpr float kRate = 60.0f;
constexpr int kWidth = 320, kHeight = 240;

struct Lcg {
    uint32_t s = 12345;
    float next() {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1u << 24);
    }
};

// Tracks that wander and tumble, times k / 60.
std::vector<dp::BakedTrack> makeTracks(int bodies) {
    Lcg rng;
    std::vector<dp::BakedTrack> tracks(static_cast<size_t>(bodies));
    for (dp::BakedTrack& t : tracks) {
        float x = rng.next() * 40 - 20, y = rng.next() * 20, z = rng.next() * 40 - 20;
        for (int k = 0; k < kKeyframes; ++k) {
            t.times.push_back(float(k) / kRate);
            x += rng.next() * 0.2f - 0.1f;
            y += rng.next() * 0.2f - 0.1f;
            z += rng.next() * 0.2f - 0.1f;
            t.positions.push_back({x, y, z});
            D3DXQUATERNION q(rng.next() - 0.5f, rng.next() - 0.5f, rng.next() - 0.5f, rng.next() - 0.5f);
            D3DXQuaternionNormalize(&q, &q);
            t.rotations.push_back({q.x, q.y, q.z, q.w});
        }
    }
    return tracks;
}

void fill(dp::Runtime& rt, dp::TokamakSimulation& sim, int bodies) {
    dp::PhysObjectHandle out;
    for (int i = 0; i < bodies; ++i) {
        dp::BodyRecord cube;
        cube.kind = dp::BodyKind::TexturedCube;
        dp::addBody(rt, sim, cube, out);
    }
    sim.tracks = makeTracks(bodies);
    sim.trackCount = bodies;
}

dp::TraceDevice* quietTraceDevice() {
    dp::TraceDevice* d = dp::createTraceDevice(kWidth, kHeight);
    d->setStrictRules(false);
    d->log().setRecording(false);
    return d;
}

// Times that run forward through the ten seconds and wrap (one jump back
// every 600 steps), or backward.
float stepTime(int64_t step, bool backwards) {
    const int64_t k = step % (kKeyframes - 1);
    return (backwards ? float(kKeyframes - 2 - k) : float(k)) / kRate + 0.25f / kRate;
}

void stepOnTrace(benchmark::State& state, bool backwards) {
    dp::TraceDevice* d = quietTraceDevice();
    {
        dp::Runtime rt;
        rt.device = d;
        dp::TokamakSimulation sim;
        fill(rt, sim, kBodies);
        int64_t step = 0;
        for (auto _ : state)
            dp::stepBaked(rt, sim, stepTime(step++, backwards));
    }
    d->Release();
    state.SetItemsProcessed(state.iterations() * kBodies);
}
void BM_StepOnTrace(benchmark::State& state) { stepOnTrace(state, false); }
void BM_StepOnTraceBackwards(benchmark::State& state) { stepOnTrace(state, true); }
BENCHMARK(BM_StepOnTrace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepOnTraceBackwards)->Unit(benchmark::kMicrosecond);

// The same pose math and vertices with the keyframe index known, drawn as
// the step draws them (the trace device copies the batch like any draw).
void BM_RawPoses(benchmark::State& state) {
    dp::TraceDevice* d = quietTraceDevice();
    const std::vector<dp::BakedTrack> tracks = makeTracks(kBodies);
    dp::BodyRecord cube;
    cube.kind = dp::BodyKind::TexturedCube;
    std::vector<dp::LitVertex> batch;
    D3DXMATRIX w, s;
    D3DXMatrixIdentity(&w);
    D3DXMatrixScaling(&s, 0.5f, 0.5f, 0.5f);
    int64_t step = 0;
    for (auto _ : state) {
        const float t = stepTime(step++, false);
        const int k0 = int(std::floor(t * kRate)), k1 = k0 + 1;
        batch.clear();
        batch.reserve(36 * kBodies);
        for (const dp::BakedTrack& track : tracks) {
            // The blend from the keyframe times, as any playback computes it.
            const float t0 = track.times[size_t(k0)], t1 = track.times[size_t(k1)];
            const float f = (t - t0) / (t1 - t0);
            const auto& a = track.positions[size_t(k0)];
            const auto& b = track.positions[size_t(k1)];
            const D3DXVECTOR3 p0(a[0], a[1], a[2]), p1(b[0], b[1], b[2]);
            D3DXVECTOR3 p;
            D3DXVec3Lerp(&p, &p0, &p1, f);
            const auto& qa = track.rotations[size_t(k0)];
            const auto& qb = track.rotations[size_t(k1)];
            const D3DXQUATERNION q0(qa[0], qa[1], qa[2], qa[3]), q1(qb[0], qb[1], qb[2], qb[3]);
            D3DXQUATERNION q;
            D3DXQuaternionSlerp(&q, &q0, &q1, f);
            D3DXMATRIX r, tr;
            D3DXMatrixRotationQuaternion(&r, &q);
            D3DXMatrixTranslation(&tr, p.x, p.y, p.z);
            dp::appendCubeVertices(cube, s * r * tr * w, batch);
        }
        d->SetTransform(D3DTS_WORLD, &w);
        d->SetFVF(dp::kLitVertexFvf);
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(batch.size() / 3), batch.data(), sizeof(dp::LitVertex));
    }
    d->Release();
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_RawPoses)->Unit(benchmark::kMicrosecond);

constexpr int kTrailBodies = 500;
constexpr float kTrailPoints = 32;
constexpr float kTrailSeconds = 0.5f;

void BM_TrailPoints(benchmark::State& state) {
    dp::Runtime rt;
    dp::TokamakSimulation sim;
    fill(rt, sim, kTrailBodies);
    sim.trailVelocity = D3DXVECTOR3(0, 0.5f, 0);
    sim.trailYRotRate = 0.3f;
    int64_t step = 0;
    for (auto _ : state) {
        const float now = stepTime(step++, false) + 1.0f;
        benchmark::DoNotOptimize(dp::bakedTrailPoints(sim, kTrailPoints, std::fmin(now, 9.5f), kTrailSeconds));
    }
    state.SetItemsProcessed(state.iterations() * kTrailBodies * int64_t(kTrailPoints));
}
BENCHMARK(BM_TrailPoints)->Unit(benchmark::kMicrosecond);

void BM_RawTrailPoints(benchmark::State& state) {
    const std::vector<dp::BakedTrack> tracks = makeTracks(kTrailBodies);
    const D3DXVECTOR3 velocity(0, 0.5f, 0);
    const float yRate = 0.3f;
    int64_t step = 0;
    for (auto _ : state) {
        const float now = std::fmin(stepTime(step++, false) + 1.0f, 9.5f);
        std::vector<std::vector<D3DXVECTOR3>> trails;
        for (const dp::BakedTrack& track : tracks) {
            std::vector<D3DXVECTOR3>& points = trails.emplace_back();
            points.reserve(size_t(kTrailPoints));
            for (int j = 0; j < int(kTrailPoints); ++j) {
                const float h = (kTrailPoints - float(j)) * kTrailSeconds / kTrailPoints + now - kTrailSeconds;
                const int k0 = int(std::floor(h * kRate));
                const float t0 = track.times[size_t(k0)], t1 = track.times[size_t(k0 + 1)];
                const float f = (h - t0) / (t1 - t0);
                const auto& a = track.positions[size_t(k0)];
                const auto& b = track.positions[size_t(k0 + 1)];
                const D3DXVECTOR3 p0(a[0], a[1], a[2]), p1(b[0], b[1], b[2]);
                D3DXVECTOR3 p;
                D3DXVec3Lerp(&p, &p0, &p1, f);
                const float age = now - h;
                p += velocity * age;
                D3DXMATRIX turn;
                D3DXMatrixRotationY(&turn, age * yRate);
                D3DXVec3TransformCoord(&p, &p, &turn);
                points.push_back(p);
            }
        }
        benchmark::DoNotOptimize(trails.data());
    }
    state.SetItemsProcessed(state.iterations() * kTrailBodies * int64_t(kTrailPoints));
}
BENCHMARK(BM_RawTrailPoints)->Unit(benchmark::kMicrosecond);

void BM_StepGl(benchmark::State& state) {
    IDirect3DDevice9* d = dp::bench::makeHeadlessGlDevice(kWidth, kHeight);
    if (!d) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    {
        dp::Runtime rt;
        rt.device = d;
        D3DXMATRIX view, projection;
        const D3DXVECTOR3 eye(0, 15, -45), at(0, 8, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.9f, float(kWidth) / kHeight, 0.1f, 200.0f);
        d->SetTransform(D3DTS_VIEW, &view);
        d->SetTransform(D3DTS_PROJECTION, &projection);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        dp::TokamakSimulation sim;
        fill(rt, sim, kBodies);
        int64_t step = 0;
        for (auto _ : state) {
            d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            d->BeginScene();
            dp::stepBaked(rt, sim, stepTime(step++, false));
            d->EndScene();
            d->Present(nullptr, nullptr, nullptr, nullptr);
            glFinish();
        }
    }
    d->Release();
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_StepGl)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One track's lookups: 0 forward 1/60 s a step, 1 backward, 2 random times.
void lookups(benchmark::State& state, dp::BakedLookup (*lookup)(dp::BakedTrack&, float)) {
    dp::BakedTrack track = makeTracks(1)[0];
    Lcg rng;
    std::vector<float> times(4096);
    for (size_t i = 0; i < times.size(); ++i) {
        switch (state.range(0)) {
        case 0: times[i] = stepTime(int64_t(i), false); break;
        case 1: times[i] = stepTime(int64_t(i), true); break;
        default: times[i] = rng.next() * 10.0f; break;
        }
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup(track, times[i]));
        i = (i + 1) & (times.size() - 1);
    }
}
void BM_LookupSearch(benchmark::State& state) { lookups(state, dp::lookupBaked); }
void BM_LookupWalk(benchmark::State& state) { lookups(state, dp::lookupBakedWalk); }
BENCHMARK(BM_LookupSearch)->Arg(0)->Arg(1)->Arg(2)->ArgName("forward_back_random");
BENCHMARK(BM_LookupWalk)->Arg(0)->Arg(1)->Arg(2)->ArgName("forward_back_random");

void BM_ReadRecording(benchmark::State& state) {
    const std::string text = dp::writeBakedRecording(kBodies, makeTracks(kBodies));
    const std::vector<bool> hasSection(kBodies, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(dp::readBakedRecording(text, hasSection));
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_ReadRecording)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

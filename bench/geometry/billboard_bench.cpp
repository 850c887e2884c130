// Billboard batches and trails on the GL device at 320 x 240.
//
// BM_Billboards/sorted and /unsorted: 10,000 billboards per frame through
// dp::drawBillboards. BM_RawSortAndDraw: the floor to compare with, std::sort
// of the same (squared distance, index) keys plus one upload and draw of the
// same 60,000 prebuilt vertices. The goal is the sorted batch within 1.5 x of
// the raw loop. The split: BM_SortKeys (the sort alone) and BM_BuildOnTrace
// (sort and vertex build, the trace device not recording, so no GPU work).
// BM_Trails: 100 trails of 100,000 samples each drawn with 64 points.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "bench_devices.h"
#include "core/runtime.h"
#include "graphics/billboard_ops.h"
#include "graphics/trails.h"
#include "graphics/vertex_formats.h"
#include "platform/d3d9/trace/trace_device.h"
#include "scene/camera_state.h"

namespace {

constexpr int kBillboards = 10000;
constexpr int kWidth = 320, kHeight = 240;

// The camera sits at (3, 4, -25) looking at the origin, with a 0.8 rad field of view at 320 / 240
// aspect. Blending is ONE plus ONE with z writes off, so colours add up the same in any draw
// order, and sorted and unsorted frames give the same image up to rounding. Colour comes from the
// diffuse value alone.
void setUp(dp::Runtime& rt, IDirect3DDevice9* device) {
    rt.device = device;
    dp::CameraState& c = rt.get<dp::CameraState>();
    c.cameraEye = D3DXVECTOR3(3, 4, -25);
    c.cameraTarget = D3DXVECTOR3(0, 0, 0);
    D3DXMatrixLookAtLH(&c.cameraView, &c.cameraEye, &c.cameraTarget, &c.cameraUp);
    D3DXMatrixPerspectiveFovLH(&c.cameraProjection, 0.8f, float(kWidth) / kHeight, 0.1f, 100.0f);
    device->SetTransform(D3DTS_VIEW, &c.cameraView);
    device->SetTransform(D3DTS_PROJECTION, &c.cameraProjection);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
}

// A fixed-seed linear congruential generator gives every run the same 30,000 floats. Each value
// keeps the top 24 bits of the state: s >> 8 divided by 2^24 lies in [0, 1) and is mapped to [-10,
// 10).
std::vector<float> cloud() {
    std::vector<float> p;
    uint32_t s = 12345;
    auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / float(1u << 24) * 20.0f - 10.0f;
    };
    for (int i = 0; i < kBillboards; ++i)
        p.insert(p.end(), {next(), next(), next()});
    return p;
}

// glFinish makes each timed iteration wait for its GL work instead of letting that work queue into
// later iterations.
void frame(IDirect3DDevice9* d, const auto& draw) {
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d->BeginScene();
    draw();
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
    glFinish();
}

void BM_Billboards(benchmark::State& state) {
    IDirect3DDevice9* d = dp::bench::makeHeadlessGlDevice(kWidth, kHeight);
    if (!d) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    {
        // The inner scope destroys the Runtime before the device is released.
        dp::Runtime rt;
        setUp(rt, d);
        const std::vector<float> p = cloud();
        // Argument 1 sorts the batch and 0 leaves it in cloud order. The batch is rebuilt on every
        // frame.
        const int sort = int(state.range(0));
        for (auto _ : state)
            frame(d, [&] { dp::drawBillboards(rt, dp::BillboardBatch(p, 0.05f).sorted(sort)); });
    }
    d->Release();
    state.SetItemsProcessed(state.iterations() * kBillboards);
}
BENCHMARK(BM_Billboards)->Arg(1)->Arg(0)->ArgName("sorted")->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_RawSortAndDraw(benchmark::State& state) {
    IDirect3DDevice9* d = dp::bench::makeHeadlessGlDevice(kWidth, kHeight);
    if (!d) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    {
        dp::Runtime rt;
        setUp(rt, d);
        const std::vector<float> p = cloud();
        const D3DXVECTOR3 eye = rt.get<dp::CameraState>().cameraEye;
        // The same vertices the batch makes, built once.
        std::vector<dp::BillboardVertex> vertices;
        for (int i = 0; i < kBillboards; ++i) {
            const D3DXVECTOR3 c(&p[size_t(3 * i)]);
            // These are fixed world-space offsets of 0.05 and are not turned toward the camera.
            const D3DXVECTOR3 o[4] = {
                {-0.05f, -0.05f, 0}, {0.05f, -0.05f, 0}, {-0.05f, 0.05f, 0}, {0.05f, 0.05f, 0}};
            const dp::BillboardVertex v[4] = {{c + o[0], 0xFFFFFFFFu, 0, 0},
                                              {c + o[1], 0xFFFFFFFFu, 1, 0},
                                              {c + o[2], 0xFFFFFFFFu, 0, 1},
                                              {c + o[3], 0xFFFFFFFFu, 1, 1}};
            // Each billboard is two triangles, (0, 1, 2) and (2, 1, 3), so 10,000 x 6 = 60,000
            // vertices.
            vertices.insert(vertices.end(), {v[0], v[1], v[2], v[3], v[2], v[1]});
        }
        std::vector<std::pair<float, uint32_t>> keys(kBillboards);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        for (auto _ : state)
            frame(d, [&] {
                for (uint32_t i = 0; i < kBillboards; ++i) {
                    const D3DXVECTOR3 v = D3DXVECTOR3(&p[3 * i]) - eye;
                    // The squared length skips the square root and keeps the same order.
                    keys[i] = {D3DXVec3LengthSq(&v), i};
                }
                // Keys are sorted descending, farthest first, and only the distance is compared.
                std::sort(keys.begin(), keys.end(),
                          [](const auto& a, const auto& b) { return a.first > b.first; });
                // Nothing else reads the keys, so this keeps the sort from being optimised away.
                benchmark::DoNotOptimize(keys.data());
                // The world is the identity because the vertices are already in world space.
                d->SetTransform(D3DTS_WORLD, &identity);
                d->SetFVF(dp::kBillboardVertexFvf);
                // One call draws 60,000 / 3 = 20,000 triangles.
                d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices.size() / 3), vertices.data(),
                                   sizeof(dp::BillboardVertex));
            });
    }
    d->Release();
    state.SetItemsProcessed(state.iterations() * kBillboards);
}
BENCHMARK(BM_RawSortAndDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// No device is used: this times only the key computation and the sort, over the same cloud and
// eye.
void BM_SortKeys(benchmark::State& state) {
    const std::vector<float> p = cloud();
    const D3DXVECTOR3 eye(3, 4, -25);
    std::vector<float> keys(kBillboards);
    std::vector<uint32_t> order(kBillboards);
    for (auto _ : state) {
        for (int i = 0; i < kBillboards; ++i) {
            const D3DXVECTOR3 v = D3DXVECTOR3(&p[size_t(3 * i)]) - eye;
            keys[size_t(i)] = D3DXVec3LengthSq(&v);
        }
        // order is reset to 0, 1, 2 ... on each iteration, so every sort starts from the same
        // unsorted input.
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return keys[a] > keys[b]; });
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_SortKeys)->Unit(benchmark::kMicrosecond);

void BM_BuildOnTrace(benchmark::State& state) {
    dp::TraceDevice* d = dp::createTraceDevice(kWidth, kHeight);
    // With strict rules and recording both off, the loop times building the batch and issuing it
    // to the trace device.
    d->setStrictRules(false);
    d->log().setRecording(false);
    {
        dp::Runtime rt;
        setUp(rt, d);
        const std::vector<float> p = cloud();
        const int sort = int(state.range(0));
        for (auto _ : state)
            dp::drawBillboards(rt, dp::BillboardBatch(p, 0.05f).sorted(sort));
    }
    d->Release();
}
BENCHMARK(BM_BuildOnTrace)->Arg(1)->Arg(0)->ArgName("sorted")->Unit(benchmark::kMicrosecond);

void BM_Trails(benchmark::State& state) {
    IDirect3DDevice9* d = dp::bench::makeHeadlessGlDevice(kWidth, kHeight);
    if (!d) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    {
        dp::Runtime rt;
        setUp(rt, d);
        dp::Trails trails;
        constexpr int kTrails = 100, kSamples = 100000;
        // 100 x 100,000 = 10,000,000 samples are registered before timing, 0.001 s apart, so each
        // trail spans 0 to 99.999 s. y = t * 0.1 - 5 gives each trail its own height, from -5 to
        // 4.9.
        for (int t = 0; t < kTrails; ++t)
            for (int s = 0; s < kSamples; ++s) {
                const float time = float(s) * 0.001f;
                dp::registerTimePosition(
                    trails, t, time,
                    D3DXVECTOR3(std::cos(time + float(t)) * 5, float(t) * 0.1f - 5, std::sin(time) * 5));
            }
        // Time starts in the middle of the history and advances 0.01 s per frame.
        float now = 50.0f;
        for (auto _ : state) {
            frame(d, [&] { dp::drawTrails(rt, trails, 0.05f, now, 64, 2.0f); });
            now += 0.01f;
        }
    }
    d->Release();
}
BENCHMARK(BM_Trails)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();

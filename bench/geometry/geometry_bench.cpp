// Camera-facing sprites and generated geometry on the GL device at 320 x 240.
//
// BM_Draw2DQuads: 1,000 "draw2D" quads per frame (camera basis, fudge
// angles, world built, saved and restored per quad); BM_PrecomputedWorlds:
// the same quads with their worlds computed beforehand, one SetTransform and
// one DrawPrimitive each. The goal is draw2D within 1.5 x of the second.
// BM_DeformedPlane128: building a 128 x 128 plane displaced by a scriplet
// function (script call, vertices, normals, buffer).

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench_devices.h"
#include "core/runtime.h"
#include "graphics/camera_facing.h"
#include "graphics/effect_api.h"
#include "graphics/texture_api.h"
#include "graphics/vertex_buffer_api.h"
#include "graphics/vertex_buffer_ops.h"
#include "script/script_host.h"
#include "scene/camera_state.h"
#include "scriptapi/global_functions_api.h"
#include "scriptapi/math_api.h"
#include "scriptapi/string_api.h"

namespace {

constexpr int kQuads = 1000;
constexpr int kWidth = 320, kHeight = 240;

// A runtime on the GL device with a moving-camera look at a cloud of quads.
struct SpriteScene {
    dp::Runtime rt;
    dp::VertexBufferHandle quad;
    std::vector<D3DXVECTOR3> positions;

    explicit SpriteScene(IDirect3DDevice9* device) {
        rt.device = device;
        dp::CameraState& c = rt.get<dp::CameraState>();
        c.cameraEye = D3DXVECTOR3(3, 4, -20);
        c.cameraTarget = D3DXVECTOR3(0, 0, 0);
        D3DXMatrixLookAtLH(&c.cameraView, &c.cameraEye, &c.cameraTarget, &c.cameraUp);
        D3DXMatrixPerspectiveFovLH(&c.cameraProjection, 0.8f, float(kWidth) / kHeight, 0.1f, 100.0f);
        device->SetTransform(D3DTS_VIEW, &c.cameraView);
        device->SetTransform(D3DTS_PROJECTION, &c.cameraProjection);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // BM_PrecomputedWorlds reads this value back to build its orientation.
        rt.get<dp::BillboardFudge>() = {0.1f, 0.05f};
        quad = dp::createTexturedQuad(rt);
        // Positions are 40 per row over 25 rows, 0.5 apart, with z cycling from 0 to 6; for
        // example, i = 41 gives (-9.5, -5.5, 6).
        for (int i = 0; i < kQuads; ++i)
            positions.emplace_back(float(i % 40) * 0.5f - 10, float(i / 40) * 0.5f - 6, float(i % 7));
    }
};

// glFinish keeps each frame's GL work inside its timed iteration.
void endFrame(IDirect3DDevice9* d) {
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
    glFinish();
}

void BM_Draw2DQuads(benchmark::State& state) {
    IDirect3DDevice9* d = dp::bench::makeHeadlessGlDevice(kWidth, kHeight);
    if (!d) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    {
        SpriteScene scene(d);
        for (auto _ : state) {
            d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            d->BeginScene();
            for (const D3DXVECTOR3& p : scene.positions)
                dp::draw2D(scene.rt, scene.quad, p, 0.2f);
            endFrame(d);
        }
        // The stream is unbound before the scene, which holds the quad's buffer handle, goes out
        // of scope.
        d->SetStreamSource(0, nullptr, 0, 0);
    }
    d->Release();
    // The quad count is reported only as a counter; no items-processed figure is set.
    state.counters["quads"] = kQuads;
}
BENCHMARK(BM_Draw2DQuads)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PrecomputedWorlds(benchmark::State& state) {
    IDirect3DDevice9* d = dp::bench::makeHeadlessGlDevice(kWidth, kHeight);
    if (!d) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    {
        SpriteScene scene(d);
        // The camera and the fudge never change here, so one orientation serves every quad.
        const D3DXMATRIX B = dp::billboardOrientation(
            dp::fudgedBasis(dp::cameraBasis(scene.rt.get<dp::CameraState>()), scene.rt.get<dp::BillboardFudge>()));
        std::vector<D3DXMATRIX> worlds;
        for (const D3DXVECTOR3& p : scene.positions) {
            D3DXMATRIX S, T;
            D3DXMatrixScaling(&S, 0.2f, 0.2f, 0.2f);
            D3DXMatrixTranslation(&T, p.x, p.y, p.z);
            // D3DX multiplies row vectors, so the orientation applies first, then the scale, then
            // the translation.
            worlds.push_back(B * S * T);
        }
        const dp::VertexBufferData& q = *scene.quad.object;
        for (auto _ : state) {
            d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            d->BeginScene();
            // Format and stream are set once per frame, and only the world matrix changes per
            // draw.
            d->SetFVF(q.fvf);
            d->SetStreamSource(0, q.vertexBuffer, 0, q.stride);
            for (const D3DXMATRIX& w : worlds) {
                d->SetTransform(D3DTS_WORLD, &w);
                d->DrawPrimitive(q.primitiveType, 0, q.primitiveCount);
            }
            endFrame(d);
        }
        d->SetStreamSource(0, nullptr, 0, 0);
    }
    d->Release();
    state.counters["quads"] = kQuads;
}
BENCHMARK(BM_PrecomputedWorlds)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_DeformedPlane128(benchmark::State& state) {
    IDirect3DDevice9* d = dp::bench::makeHeadlessGlDevice(kWidth, kHeight);
    if (!d) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    {
        dp::Runtime rt;
        rt.device = d;
        // The scriplet below can call only what these registration calls expose.
        dp::ScriptHost host(rt, [](asIScriptEngine* engine, dp::ScriptHost& h) {
            dp::registerStringApi(engine, h);
            dp::registerMathApi(engine, h);
            dp::registerGlobalFunctionsApi(engine, h);
            dp::registerTextureApi(engine, h);
            dp::registerEffectApi(engine, h);
            dp::registerVertexBufferApi(engine, h);
        });
        // rt.scriptHost points at host. It is set back to nullptr before host, which is declared
        // after rt, is destroyed.
        rt.scriptHost = &host;
        std::string errors;
        // ripple writes only every third float, starting at offset 2. For w = 128, i = 1 and g = 0
        // that is index 3 * 128 + 2 = 386, and row i = 0 stays 0 because sin(0) = 0.
        const bool ok = dp::compileScriplet(errors, R"(
void ripple(int w, int h, vectorN &out grid) {
    for (int i = 0; i < w; i++)
        for (int g = 0; g < h; g++)
            grid.set(3 * (i * w + g) + 2, sin(float(i) * 0.2f) * cos(float(g) * 0.3f) * 4.0f);
}
void render(float t) {}
)",
                                        host, "ripples");
        // A compile failure skips the benchmark and reports the compiler's messages.
        if (!ok) {
            state.SkipWithError(errors.c_str());
        } else {
            for (auto _ : state) {
                // Each iteration builds a new plane, so the timing covers the script call and the
                // buffer build every time.
                dp::VertexBufferHandle plane = dp::createMeshPlane(rt, 128, 128, "ripples", "ripple");
                benchmark::DoNotOptimize(plane.object);
            }
        }
        rt.scriptHost = nullptr;
    }
    d->Release();
}
BENCHMARK(BM_DeformedPlane128)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();

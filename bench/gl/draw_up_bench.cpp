// 10,000 small DrawPrimitiveUP calls per frame with a fixed-function state
// change every 10 draws, at 320 x 240 on the offscreen context, against a
// raw OpenGL loop drawing the same vertices with one prebuilt program.
// Counters: program-cache hit rate, GL calls per Direct3D call and GL draws
// per frame (the device batches draws from memory).
//
// The raw variants document the driver's own floor on llvmpipe: a raw loop
// that switches between two programs and sets a uniform every 10 draws, and
// loops that stream through a persistent-mapped ring as the device does.
// llvmpipe takes and frees a 64 KiB scene block per state change; the GL
// context keeps freed heap on software renderers (gl_context.cpp), without
// which these loops cost 3 to 30 times more depending on heap history.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_devices.h"
#include "platform/d3d9/gl/gl_device_api.h"

namespace {

constexpr int kDraws = 10000;
constexpr int kWidth = 320, kHeight = 240;

struct Vertex {
    float x, y, z, rhw;
    DWORD color;
};

std::vector<Vertex> makeTriangles() {
    std::vector<Vertex> v;
    for (int i = 0; i < kDraws; ++i) {
        const float x = static_cast<float>((i * 7) % (kWidth - 8)), y = static_cast<float>((i * 13) % (kHeight - 8));
        const DWORD c = 0xFF000000u | static_cast<DWORD>(i * 2654435761u & 0xFFFFFFu);
        v.push_back({x, y, 0.5f, 1.0f, c});
        v.push_back({x + 8, y, 0.5f, 1.0f, c});
        v.push_back({x, y + 8, 0.5f, 1.0f, c});
    }
    return v;
}

enum Changes {
    kBoth = 0,         // the stage operation (two programs) and the factor (a uniform)
    kFactorOnly = 1,   // the factor only: a uniform, one program
    kProgramOnly = 2,  // the operation only: a program switch
};

// Arguments: draws between fixed-function changes (0: none) and what changes.
void BM_DeviceDrawPrimitiveUP(benchmark::State& state) {
    IDirect3DDevice9* d = dp::bench::makeHeadlessGlDevice(kWidth, kHeight);
    if (!d) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const std::vector<Vertex> tris = makeTriangles();
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dp::gl::GlDeviceStats before{};
    dp::gl::deviceStats(d, &before);
    uint64_t d3dCalls = 0;
    const int changeEvery = static_cast<int>(state.range(0));
    const auto changes = static_cast<Changes>(state.range(1));
    for (auto _ : state) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        d->BeginScene();
        d3dCalls += 2;
        for (int i = 0; i < kDraws; ++i) {
            if (changeEvery && i % changeEvery == 0) {
                // A fixed-function change: alternate the stage operation
                // (two programs) and the factor colour (a uniform).
                const int k = i / changeEvery;
                if (changes != kFactorOnly) {
                    d->SetTextureStageState(0, D3DTSS_COLOROP, (k & 1) ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
                    ++d3dCalls;
                }
                if (changes != kProgramOnly) {
                    d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | static_cast<DWORD>(k * 0x010203));
                    ++d3dCalls;
                }
            }
            d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, &tris[static_cast<size_t>(i) * 3], sizeof(Vertex));
            ++d3dCalls;
        }
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        d3dCalls += 3;
        glFinish();
    }
    dp::gl::GlDeviceStats after{};
    dp::gl::deviceStats(d, &after);
    const double lookups = static_cast<double>(after.programLookups - before.programLookups);
    const double compiles = static_cast<double>(after.programCompiles - before.programCompiles);
    state.counters["program_hit_rate"] = lookups > 0 ? 1.0 - compiles / lookups : 0.0;
    state.counters["gl_calls_per_d3d_call"] =
        d3dCalls ? static_cast<double>(after.glCalls - before.glCalls) / static_cast<double>(d3dCalls) : 0.0;
    state.counters["gl_state_calls_skipped"] = static_cast<double>(after.glStateSkipped - before.glStateSkipped);
    state.counters["gl_draws_per_frame"] = static_cast<double>(after.glDraws - before.glDraws) /
                                           static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    d->Release();
}
BENCHMARK(BM_DeviceDrawPrimitiveUP)
    ->ArgNames({"change_every", "changes"})
    ->Args({10, kBoth})
    ->Args({0, kBoth})
    ->Args({10, kFactorOnly})
    ->Args({10, kProgramOnly})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// A typical scene for the GL-calls-per-Direct3D-call figure: 300 lit,
// textured cubes from one vertex and index buffer, each with its own world
// matrix, alternating between two textures, every fifth one blended.
void BM_DeviceTypicalScene(benchmark::State& state) {
    IDirect3DDevice9* d = dp::bench::makeHeadlessGlDevice(kWidth, kHeight);
    if (!d) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    struct V {
        float x, y, z, nx, ny, nz, u, v;
    };
    std::vector<V> verts;
    std::vector<uint16_t> idx;
    for (int f = 0; f < 6; ++f) {  // a unit cube, four vertices per face
        const int axis = f / 2;
        const float s = (f % 2) ? 1.0f : -1.0f;
        const auto base = static_cast<uint16_t>(verts.size());
        for (int k = 0; k < 4; ++k) {
            float p[3], n[3] = {0, 0, 0};
            const float a = (k & 1) ? 1.0f : -1.0f, b = (k & 2) ? 1.0f : -1.0f;
            p[axis] = s;
            p[(axis + 1) % 3] = a;
            p[(axis + 2) % 3] = b;
            n[axis] = s;
            verts.push_back({p[0], p[1], p[2], n[0], n[1], n[2], (a + 1) / 2, (b + 1) / 2});
        }
        for (int k : {0, 1, 2, 2, 1, 3}) idx.push_back(static_cast<uint16_t>(base + k));
    }
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    d->CreateVertexBuffer(static_cast<UINT>(verts.size() * sizeof(V)), 0, fvf, D3DPOOL_MANAGED, &vb, nullptr);
    d->CreateIndexBuffer(static_cast<UINT>(idx.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
    void* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, verts.data(), verts.size() * sizeof(V));
    vb->Unlock();
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, idx.data(), idx.size() * 2);
    ib->Unlock();
    IDirect3DTexture9* tex[2] = {};
    for (int t = 0; t < 2; ++t) {
        d->CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex[t], nullptr);
        D3DLOCKED_RECT lr;
        tex[t]->LockRect(0, &lr, nullptr, 0);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                static_cast<DWORD*>(lr.pBits)[y * lr.Pitch / 4 + x] = ((x ^ y) & 8) ? 0xFFFFFFFF : (t ? 0xFF2040C0 : 0xFFC04020);
        tex[t]->UnlockRect(0);
    }
    D3DMATRIX view{}, proj{};
    view._11 = view._22 = view._33 = view._44 = 1.0f;
    view._43 = 30.0f;
    proj._11 = 1.3f;
    proj._22 = 1.73f;
    proj._33 = 1.0f;
    proj._34 = 1.0f;
    proj._43 = -0.1f;
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &proj);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0.3f, -0.5f, 0.8f};
    d->SetLight(0, &light);
    d->LightEnable(0, TRUE);
    D3DMATERIAL9 mat{};
    mat.Diffuse = mat.Ambient = {1, 1, 1, 1};
    d->SetMaterial(&mat);
    d->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetFVF(fvf);
    d->SetStreamSource(0, vb, 0, sizeof(V));
    d->SetIndices(ib);
    dp::gl::GlDeviceStats before{};
    dp::gl::deviceStats(d, &before);
    uint64_t d3dCalls = 0;
    float angle = 0;
    for (auto _ : state) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d->BeginScene();
        d3dCalls += 2;
        angle += 0.01f;
        for (int i = 0; i < 300; ++i) {
            D3DMATRIX world{};
            const float c = std::cos(angle + static_cast<float>(i)), s = std::sin(angle + static_cast<float>(i));
            world._11 = c;
            world._13 = -s;
            world._22 = 1.0f;
            world._31 = s;
            world._33 = c;
            world._41 = static_cast<float>(i % 20 - 10) * 2.5f;
            world._42 = static_cast<float>(i / 20 - 7) * 2.5f;
            world._43 = static_cast<float>(i % 7);
            world._44 = 1.0f;
            d->SetTransform(D3DTS_WORLD, &world);
            d->SetTexture(0, tex[i & 1]);
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, i % 5 == 0);
            d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(verts.size()), 0, 12);
            d3dCalls += 4;
        }
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        d3dCalls += 2;
        glFinish();
    }
    dp::gl::GlDeviceStats after{};
    dp::gl::deviceStats(d, &after);
    state.counters["gl_calls_per_d3d_call"] =
        d3dCalls ? static_cast<double>(after.glCalls - before.glCalls) / static_cast<double>(d3dCalls) : 0.0;
    const double lookups = static_cast<double>(after.programLookups - before.programLookups);
    state.counters["program_hit_rate"] =
        lookups > 0 ? 1.0 - static_cast<double>(after.programCompiles - before.programCompiles) / lookups : 0.0;
    // A check that the scene draws something: the share of lit pixels.
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    size_t lit = 0;
    if (dp::gl::readBackBuffer(d, rgba, &w, &h))
        for (size_t i = 0; i + 3 < rgba.size(); i += 4) lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) ? 1 : 0;
    state.counters["covered"] = w > 0 && h > 0 ? static_cast<double>(lit) / (w * h) : 0.0;
    d->SetTexture(0, nullptr);
    d->SetStreamSource(0, nullptr, 0, 0);
    d->SetIndices(nullptr);
    tex[0]->Release();
    tex[1]->Release();
    vb->Release();
    ib->Release();
    d->Release();
}
BENCHMARK(BM_DeviceTypicalScene)->Unit(benchmark::kMillisecond)->MinTime(1.0);

const char* kRawVs = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 5) in vec4 aColor;
uniform vec2 uSize;
out vec4 vColor;
void main() {
    vec2 ndc = (aPos.xy + 0.5) / uSize * 2.0 - 1.0;
    gl_Position = vec4(ndc, aPos.z, 1.0);
    vColor = aColor;
}
)";
const char* kRawFs = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";
// The second program of the switching variants: colour times a factor.
const char* kRawFsFactor = R"(#version 330 core
in vec4 vColor;
uniform vec4 uFactor;
out vec4 fragColor;
void main() { fragColor = vColor * uFactor; }
)";

GLuint buildRawProgram(const char* fs) {
    auto compile = [](GLenum type, const char* src) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint p = glCreateProgram();
    GLuint v = compile(GL_VERTEX_SHADER, kRawVs), f = compile(GL_FRAGMENT_SHADER, fs);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    glUseProgram(p);
    glUniform2f(glGetUniformLocation(p, "uSize"), kWidth, kHeight);
    return p;
}

enum RawBuffering {
    kSubData = 0,  // one 3-vertex buffer rewritten with glBufferSubData per draw
    kRing = 1,     // a persistent-mapped 64 KiB ring, a fence per wrap, draws with `first`
};

// The same vertices drawn with raw GL into the same offscreen context.
// Arguments: draws between changes (0: one program, no changes; n: switch
// between two programs and set a uniform every n draws, what the device's
// benchmark asks of the device) and the buffering scheme.
void BM_RawGlLoop(benchmark::State& state) {
    IDirect3DDevice9* d = dp::bench::makeHeadlessGlDevice(kWidth, kHeight);  // for the context only
    if (!d) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const int changeEvery = static_cast<int>(state.range(0));
    const auto buffering = static_cast<RawBuffering>(state.range(1));
    const std::vector<Vertex> tris = makeTriangles();
    const GLuint programs[2] = {buildRawProgram(kRawFs), buildRawProgram(kRawFsFactor)};
    const GLint factorAt = glGetUniformLocation(programs[1], "uFactor");
    GLuint vao = 0, vbo = 0, fbo = 0, color = 0;
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kWidth, kHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    constexpr size_t kRingBytes = 64 << 10;
    constexpr size_t kTriBytes = 3 * sizeof(Vertex);
    uint8_t* ring = nullptr;
    GLsync fence = nullptr;
    if (buffering == kRing) {
        const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        glBufferStorage(GL_ARRAY_BUFFER, kRingBytes, nullptr, flags);
        ring = static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, kRingBytes, flags));
    } else {
        glBufferData(GL_ARRAY_BUFFER, kTriBytes, nullptr, GL_STREAM_DRAW);
    }
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(5, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
    glEnableVertexAttribArray(5);
    glUseProgram(programs[0]);
    size_t head = 0;
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < kDraws; ++i) {
            if (changeEvery && i % changeEvery == 0) {
                const int k = i / changeEvery;
                glUseProgram(programs[k & 1]);
                if (k & 1) {
                    const auto f = static_cast<float>(k & 0xFF) / 255.0f;
                    glUniform4f(factorAt, f, f, f, 1.0f);
                }
            }
            const Vertex* v = &tris[static_cast<size_t>(i) * 3];
            if (buffering == kRing) {
                if (head + kTriBytes > kRingBytes) {
                    if (fence) glDeleteSync(fence);
                    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
                    glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, ~0ull);
                    head = 0;
                }
                std::memcpy(ring + head, v, kTriBytes);
                glDrawArrays(GL_TRIANGLES, static_cast<GLint>(head / sizeof(Vertex)), 3);
                head += kTriBytes;
            } else {
                glBufferSubData(GL_ARRAY_BUFFER, 0, kTriBytes, v);
                glDrawArrays(GL_TRIANGLES, 0, 3);
            }
        }
        glFinish();
    }
    if (fence) glDeleteSync(fence);
    if (ring) glUnmapBuffer(GL_ARRAY_BUFFER);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);
    glDeleteProgram(programs[0]);
    glDeleteProgram(programs[1]);
    d->Release();
}
BENCHMARK(BM_RawGlLoop)
    ->ArgNames({"change_every", "ring"})
    ->Args({0, kSubData})
    ->Args({10, kSubData})
    ->Args({0, kRing})
    ->Args({10, kRing})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

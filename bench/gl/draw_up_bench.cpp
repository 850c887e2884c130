// 10,000 small DrawPrimitiveUP calls per frame with a fixed-function state
// change every 10 draws, at 320 x 240 on the offscreen context, against a
// raw OpenGL loop drawing the same vertices with one prebuilt program.
// Counters: program-cache hit rate and GL calls per Direct3D call.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <vector>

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

IDirect3DDevice9* makeDevice() {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    dp::gl::GlDeviceOptions options;
    options.headless = true;
    IDirect3DDevice9* device = nullptr;
    std::string error;
    if (dp::gl::createGlDevice(pp, options, &device, &error) != D3D_OK) {
        std::fprintf(stderr, "no device: %s\n", error.c_str());
        return nullptr;
    }
    return device;
}

void BM_DeviceDrawPrimitiveUP(benchmark::State& state) {
    IDirect3DDevice9* d = makeDevice();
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
    for (auto _ : state) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        d->BeginScene();
        d3dCalls += 2;
        for (int i = 0; i < kDraws; ++i) {
            if (changeEvery && i % changeEvery == 0) {
                // A fixed-function change: alternate the stage operation
                // (two programs) and the factor colour (a uniform).
                const int k = i / changeEvery;
                d->SetTextureStageState(0, D3DTSS_COLOROP, (k & 1) ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
                d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | static_cast<DWORD>(k * 0x010203));
                d3dCalls += 2;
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
    d->Release();
}
// Argument: draws between fixed-function state changes (0: none, for comparison).
BENCHMARK(BM_DeviceDrawPrimitiveUP)->Arg(10)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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

GLuint buildRawProgram() {
    auto compile = [](GLenum type, const char* src) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint p = glCreateProgram();
    GLuint v = compile(GL_VERTEX_SHADER, kRawVs), f = compile(GL_FRAGMENT_SHADER, kRawFs);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    return p;
}

// The same vertices with one program, one buffer updated per draw with
// glBufferSubData, into the same offscreen context.
void BM_RawGlLoop(benchmark::State& state) {
    IDirect3DDevice9* d = makeDevice();  // for the context only
    if (!d) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    const std::vector<Vertex> tris = makeTriangles();
    GLuint program = buildRawProgram();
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
    glBufferData(GL_ARRAY_BUFFER, 3 * sizeof(Vertex), nullptr, GL_STREAM_DRAW);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(5, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(16));
    glEnableVertexAttribArray(5);
    glUseProgram(program);
    glUniform2f(glGetUniformLocation(program, "uSize"), kWidth, kHeight);
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < kDraws; ++i) {
            glBufferSubData(GL_ARRAY_BUFFER, 0, 3 * sizeof(Vertex), &tris[static_cast<size_t>(i) * 3]);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
        glFinish();
    }
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);
    glDeleteProgram(program);
    d->Release();
}
BENCHMARK(BM_RawGlLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

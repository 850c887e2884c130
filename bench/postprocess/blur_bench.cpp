// One executePostProcess (copy, 17 blended quads, 7 target switches) at
// 800 x 600 on the offscreen OpenGL device, against raw OpenGL doing the
// same in the same context: two RGBA8 textures with framebuffers, a blit,
// the 17 quads from one buffer with one prebuilt program (texture times an
// alpha uniform), the same blending and switches. glFinish after each
// execution on both sides. Counters: GL calls per execution.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <string>

#include "bench_devices.h"
#include "core/runtime.h"
#include "graphics/post_process.h"
#include "graphics/texture_ops.h"
#include "platform/d3d9/gl/gl_device_api.h"
#include "scene/state_tracker.h"

namespace {

// One size is shared by the device, both render targets, the shader's uSize and the quad extents,
// so the two benchmarks cover the same pixels.
constexpr int kWidth = 800, kHeight = 600;

void BM_ExecutePostProcess(benchmark::State& state) {
    IDirect3DDevice9* device = dp::bench::makeHeadlessGlDevice(kWidth, kHeight);
    if (!device) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    {
        dp::Runtime rt;
        rt.device = device;
        rt.screenWidth = kWidth;
        rt.screenHeight = kHeight;
        dp::createTrackers(rt);
        dp::captureRenderStates(rt);
        dp::PostProcessHandle blur = dp::createBlur(rt, kWidth, kHeight, 1.0);
        dp::TextureHandle a = dp::createRenderTarget(rt, kWidth, kHeight, false);
        dp::TextureHandle b = dp::createRenderTarget(rt, kWidth, kHeight, false);
        // 0xFF336699 is the same colour as the raw side's glClearColor(0.2, 0.4, 0.6, 1): 0x33 is
        // 51/255 = 0.2, 0x66 is 0.4 and 0x99 is 0.6.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
        device->BeginScene();
        dp::gl::GlDeviceStats before{}, after{};
        dp::gl::deviceStats(device, &before);
        // Each iteration waits on glFinish, so the time covers the GPU's work and not just command
        // submission.
        for (auto _ : state) {
            dp::executePostProcess(rt, *blur.object, a, b, 1.0f);
            glFinish();
        }
        dp::gl::deviceStats(device, &after);
        device->EndScene();
        // The stats bracket only the loop, and the divisor falls back to 1 when no iterations ran.
        state.counters["gl_calls_per_execution"] =
            double(after.glCalls - before.glCalls) / double(state.iterations() ? state.iterations() : 1);
        state.counters["gl_draws_per_execution"] =
            double(after.glDraws - before.glDraws) / double(state.iterations() ? state.iterations() : 1);
    }
    device->Release();
}

// Positions arrive in pixels; for x = 0 at width 800, (0 + 0.5) / 800 x 2 - 1 = -0.99875, and y is
// negated because Direct3D's pixel rows grow downward.
const char* kVs = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 7) in vec2 aUv;
uniform vec2 uSize;
out vec2 vUv;
void main() {
    // Direct3D's pixel centres: a pre-transformed x of i lands on pixel i.
    vec2 ndc = (aPos.xy + 0.5) / uSize * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
    vUv = aUv;
}
)";
// Alpha comes only from uAlpha, so each quad's blend weight is set by the uniform and not by the
// texture.
const char* kFs = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTexture;
uniform float uAlpha;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uTexture, vUv).rgb, uAlpha); }
)";

// The program is left bound, and the uniforms are set after glUseProgram because glUniform writes
// to the current program; uTexture is unit 0 to match glActiveTexture(GL_TEXTURE0).
GLuint buildProgram() {
    auto compile = [](GLenum type, const char* src) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint p = glCreateProgram();
    GLuint v = compile(GL_VERTEX_SHADER, kVs), f = compile(GL_FRAGMENT_SHADER, kFs);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    glUseProgram(p);
    glUniform2f(glGetUniformLocation(p, "uSize"), kWidth, kHeight);
    glUniform1i(glGetUniformLocation(p, "uTexture"), 0);
    return p;
}

void BM_RawGlBlur(benchmark::State& state) {
    IDirect3DDevice9* device = dp::bench::makeHeadlessGlDevice(kWidth, kHeight); // for the context only
    if (!device) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    GLuint textures[3], fbos[3]; // screen, A, B
    glGenTextures(3, textures);
    glGenFramebuffers(3, fbos);
    for (int i = 0; i < 3; ++i) {
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        // Storage is allocated with no initial data; clamping makes the shifted quads repeat edge
        // texels instead of wrapping.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindFramebuffer(GL_FRAMEBUFFER, fbos[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[i], 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbos[0]);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    // The same 68 vertices the blur writes.
    struct V {
        float x, y, z, rhw;
        uint32_t colour;
        float u, v;
    };
    // At width 800, d1 = 12.5 and d2 = 18.75 pixels; quad 0 is unshifted, then come ±d1, ±2 d1,
    // ±d2 and ±2 d2 horizontally, then the same set vertically.
    const double d1 = kWidth / 128.0 * 2.0, d2 = kWidth / 128.0 * 3.0;
    const double shifts[17][2] = {{0, 0},   {d1, 0},      {-d1, 0},     {2 * d1, 0}, {-2 * d1, 0}, {d2, 0},
                                  {-d2, 0}, {2 * d2, 0},  {-2 * d2, 0}, {0, d1},     {0, -d1},     {0, 2 * d1},
                                  {0, -2 * d1}, {0, d2}, {0, -d2},     {0, 2 * d2}, {0, -2 * d2}};
    // 0 keeps drawing into the current target, -1 draws into A while sampling B, and -2 draws into
    // B while sampling A; three -1 and four -2 entries give the 7 switches.
    const int switches[17] = {0, 0, 0, -1, 0, -2, 0, -2, 0, -1, 0, -2, 0, -2, 0, -1, 0};
    const float weights[17] = {0.3f, 0.6f, 0.6f, 0.45f, 0.45f, 0.6f, 0.6f, 0.45f, 0.45f,
                               0.6f, 0.6f, 0.45f, 0.45f, 0.6f, 0.6f, 0.45f, 0.45f};
    V vertices[68];
    // Each quad covers the whole target moved by its shift, with vertices in strip order:
    // top-left, top-right, bottom-left, bottom-right.
    for (int q = 0; q < 17; ++q) {
        const float l = float(shifts[q][0]), t = float(shifts[q][1]);
        const float r = float(kWidth + shifts[q][0]), b = float(kHeight + shifts[q][1]);
        // The colour is not fed to the shader; it keeps V at the blur's vertex layout and stride.
        vertices[4 * q + 0] = {l, t, 0, 1, 0xFFFFFFFFu, 0, 0};
        vertices[4 * q + 1] = {r, t, 0, 1, 0xFFFFFFFFu, 1, 0};
        vertices[4 * q + 2] = {l, b, 0, 1, 0xFFFFFFFFu, 0, 1};
        vertices[4 * q + 3] = {r, b, 0, 1, 0xFFFFFFFFu, 1, 1};
    }
    GLuint vao, vbo;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Attribute 0 reads x, y, z, rhw and attribute 7 reads u, v, matching the locations declared
    // in kVs.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(V), nullptr);
    glEnableVertexAttribArray(7);
    glVertexAttribPointer(7, 2, GL_FLOAT, GL_FALSE, sizeof(V), reinterpret_cast<void*>(offsetof(V, u)));
    const GLuint program = buildProgram();
    const GLint alphaAt = glGetUniformLocation(program, "uAlpha");
    glViewport(0, 0, kWidth, kHeight);
    // The blend function is set once; blending itself is enabled and disabled inside each
    // execution.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glActiveTexture(GL_TEXTURE0);

    int64_t calls = 0;
    for (auto _ : state) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbos[0]);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbos[1]);
        // The copy step: the screen's contents go into A, which the first quads then sample while
        // drawing into the cleared B.
        glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, fbos[2]);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindTexture(GL_TEXTURE_2D, textures[1]);
        glEnable(GL_BLEND);
        // The tally per execution is 9 + 17 x 2 + 7 x 2 + 4 = 61.
        calls += 9;
        for (int q = 0; q < 17; ++q) {
            if (switches[q] == -1) {
                glBindFramebuffer(GL_FRAMEBUFFER, fbos[1]);
                glBindTexture(GL_TEXTURE_2D, textures[2]);
                calls += 2;
            } else if (switches[q] == -2) {
                glBindFramebuffer(GL_FRAMEBUFFER, fbos[2]);
                glBindTexture(GL_TEXTURE_2D, textures[1]);
                calls += 2;
            }
            // Alpha is cut to 8 bits as a colour byte would be: 0.45 x 255 = 114.75 becomes 114,
            // giving 114 / 255 ≈ 0.447.
            glUniform1f(alphaAt, float(int(weights[q] * 255.0f) & 0xFF) / 255.0f);
            glDrawArrays(GL_TRIANGLE_STRIP, 4 * q, 4);
            calls += 2;
        }
        glDisable(GL_BLEND);
        // Rebinding the screen framebuffer and unbinding the texture puts the next iteration back
        // at the same starting state.
        glBindFramebuffer(GL_FRAMEBUFFER, fbos[0]);
        glBindTexture(GL_TEXTURE_2D, 0);
        glFinish();
        calls += 4;
    }
    state.counters["gl_calls_per_execution"] = double(calls) / double(state.iterations() ? state.iterations() : 1);
    // The GL objects are deleted before device->Release because the context belongs to the device.
    glDeleteProgram(program);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(3, fbos);
    glDeleteTextures(3, textures);
    device->Release();
}

} // namespace

BENCHMARK(BM_ExecutePostProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawGlBlur)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// One frame of text at 320 x 240 on the offscreen OpenGL device: drawString
// of a 1,000-byte text, against a plain loop of DrawPrimitiveUP calls that
// draws the same 1,000 quads under the same world transform.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_devices.h"
#include "core/runtime.h"
#include "graphics/texture_font.h"
#include "scene/camera_state.h"

namespace {

// Size of the offscreen device that make() asks for.
constexpr int kWidth = 320, kHeight = 240;

// A font of 95 glyphs (32 ... 126) in 8 x 16 cells of a 128 x 128 atlas.
struct Scene {
    IDirect3DDevice9* device = nullptr;
    dp::Runtime rt;
    dp::TextureFont font;
    // Its address is handed to font.texture.bind together with the atlas.
    int32_t cell = 0;
    std::string text;

    // Builds the device, the atlas, the glyph table and the text. It returns false only when no
    // headless GL device can be made, and both benchmarks then skip.
    bool make() {
        device = dp::bench::makeHeadlessGlDevice(kWidth, kHeight);
        if (!device)
            return false;
        rt.device = device;
        IDirect3DTexture9* atlas = nullptr;
        // Nothing is written into the atlas. The glyph rectangles below are laid out against its
        // 128 x 128 size.
        device->CreateTexture(128, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &atlas, nullptr);
        font.texture.bind(atlas, &cell, true);
        font.loaded = true;
        font.size = 16;
        font.textureWidth = font.textureHeight = 128;
        // Codes 33 to 126 get glyphs and space (32) keeps its default. Cells run 16 per row
        // counted from code 32: 'A' (65) lands at x = 1 * 8 = 8, y = (4 - 2) * 16 = 32, and 126
        // lands at 112, 80, so every cell fits in the atlas.
        for (int code = 33; code < 127; ++code) {
            dp::FontGlyph& g = font.glyphs[size_t(code)];
            g.present = true;
            g.x = (code % 16) * 8;
            g.y = (code / 16 - 2) * 16;
            g.width = 8;
            g.height = 16;
        }
        // 7 and 94 share no factor, so each printable code from 33 to 126 appears once in every
        // run of 94 bytes.
        for (int i = 0; i < 1000; ++i) // no spaces: one quad per byte
            text += char(33 + (i * 7) % 94);
        rt.get<dp::CameraState>().cameraEye = {0, 0, -20};
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        return true;
    }
    // The texture is reset before the device it came from is released.
    ~Scene() {
        font.texture.reset();
        if (device)
            device->Release();
    }
};

void BM_DrawString(benchmark::State& state) {
    Scene s;
    if (!s.make()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    for (auto _ : state) {
        s.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        s.device->BeginScene();
        // The text starts at x = -10 and is scaled by 0.05, the same scale as the plain loop's
        // world matrix.
        dp::drawString(s.rt, s.font, {-10, 0, 0}, 0.05f, s.text);
        s.device->EndScene();
        s.device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// The quads drawString makes, made once, drawn one call each.
void BM_PlainQuadLoop(benchmark::State& state) {
    Scene s;
    if (!s.make()) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    std::vector<dp::FontVertex> quads;
    float cx = 0;
    for (const char c : s.text) {
        const dp::FontGlyph& g = s.font.glyphs[size_t(static_cast<unsigned char>(c))];
        // An 8 x 16 cell covers 0.0625 x 0.125 of the atlas. For 'A', u = 8 / 128 = 0.0625 and v =
        // 32 / 128 = 0.25.
        const float u = float(g.x) / 128.0f, v = float(g.y) / 128.0f;
        // Each quad is 1 unit wide and 2 tall, with starts 1.2 apart, so the last one starts at x
        // = 1,198.8 before the 0.05 scale.
        quads.push_back({cx - 0.5f, -2, 0, u, v});
        quads.push_back({cx + 0.5f, -2, 0, u + 0.0625f, v});
        quads.push_back({cx - 0.5f, 0, 0, u, v + 0.125f});
        quads.push_back({cx + 0.5f, 0, 0, u + 0.0625f, v + 0.125f});
        cx += 1.2f;
    }
    D3DXMATRIX world;
    D3DXMatrixScaling(&world, 0.05f, 0.05f, 0.05f);
    for (auto _ : state) {
        s.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        s.device->BeginScene();
        // The previous world matrix is read back and restored after the draws, so every frame
        // starts from the same transform.
        D3DMATRIX saved;
        s.device->GetTransform(D3DTS_WORLD, &saved);
        s.device->SetTransform(D3DTS_WORLD, &world);
        s.device->SetTexture(0, s.font.texture.object);
        s.device->SetFVF(dp::kFontVertexFvf);
        // The loop steps four vertices at a time, so each call draws one quad as two strip
        // triangles.
        for (size_t q = 0; q < quads.size(); q += 4)
            s.device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &quads[q], sizeof(dp::FontVertex));
        s.device->SetTransform(D3DTS_WORLD, &saved);
        s.device->EndScene();
        s.device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

} // namespace

BENCHMARK(BM_DrawString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainQuadLoop)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Text on the OpenGL backend. The camera looks from (0, 0, -10) at the
// origin through an orthographic lens 25.6 units wide, so one text unit is
// 5 pixels and the origin is pixel (64, 64). The test's atlas has two 8 x 8
// glyph windows at size 8 (each glyph is 2 units = 10 pixels square): 'A'
// red over white (top half red), 'B' blue, each inside a one-texel rim of
// another colour that must never show with point filtering.
#include "core/runtime.h"
#include "graphics/texture_font.h"
#include "render/harness/render_harness.h"
#include "scene/camera_state.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dp::render {
namespace {

constexpr DWORD red = 0xFFFF0000, white = 0xFFFFFFFF, green = 0xFF00FF00, blue = 0xFF0000FF, yellow = 0xFFFFFF00;

class FontScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.ok()) << dev.error();
        rt.device = dev.device();
        IDirect3DTexture9* atlas = nullptr;
        ASSERT_EQ(dev->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &atlas, nullptr), D3D_OK);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(atlas->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                DWORD c = 0xFF000000;
                if (x >= 7 && x <= 16 && y >= 7 && y <= 16) // 'A' at (8, 8) and its rim
                    c = (x == 7 || x == 16 || y == 7 || y == 16) ? green : y < 12 ? red : white;
                if (x >= 23 && x <= 32 && y >= 7 && y <= 16) // 'B' at (24, 8)
                    c = (x == 23 || x == 32 || y == 7 || y == 16) ? yellow : blue;
                static_cast<DWORD*>(lr.pBits)[y * lr.Pitch / 4 + x] = c;
            }
        atlas->UnlockRect(0);
        font.texture.bind(atlas, &cell, true);
        font.loaded = true;
        font.size = 8;
        font.textureWidth = 64;
        font.textureHeight = 64;
        for (int code : {int('A'), int('B')}) {
            FontGlyph& g = font.glyphs[size_t(code)];
            g.present = true;
            g.x = code == 'A' ? 8 : 24;
            g.y = 8;
            g.width = 8;
            g.height = 8;
            g.yOffset = 8; // g = size - yOffset - padY = 0: the glyph spans y -1 ... 1
        }
        CameraState& camera = rt.get<CameraState>();
        camera.cameraEye = {0, 0, -10};
        camera.cameraTarget = {0, 0, 0};
        camera.cameraUp = {0, 1, 0};
        D3DMATRIX view{}; // looking down +z from z = -10
        view._11 = view._22 = view._33 = view._44 = 1.0f;
        view._43 = 10.0f;
        D3DMATRIX projection{}; // 25.6 units across 128 pixels
        projection._11 = projection._22 = 2.0f / 25.6f;
        projection._33 = 1.0f / 99.9f;
        projection._43 = -0.1f / 99.9f;
        projection._44 = 1.0f;
        dev->SetTransform(D3DTS_VIEW, &view);
        dev->SetTransform(D3DTS_PROJECTION, &projection);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
    }
    void TearDown() override {
        dev->SetTexture(0, nullptr);
        font.texture.reset();
    }
    Image finish() {
        dev->EndScene();
        return dev.capture();
    }
    // No rim colour anywhere: the windows never bleed.
    static void expectNoRim(const Image& img) {
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const Rgba c = img.at(x, y);
                ASSERT_FALSE(c == Rgba(0, 255, 0) || c == Rgba(255, 255, 0)) << "rim at " << x << ", " << y;
            }
    }

    OffscreenDevice dev{128, 128, false, D3DFMT_X8R8G8B8};
    dp::Runtime rt;
    TextureFont font;
    int32_t cell = 0;
};

TEST_F(FontScene, TwoGlyphsSitWhereTheLayoutPutsThem) {
    drawString(rt, font, {0, 0, 0}, 1.0f, "AB");
    const Image img = finish();
    const Rgba r(255, 0, 0), w(255, 255, 255), b(0, 0, 255), k(0, 0, 0);
    // 'A': x -1 ... 1, y -1 ... 1: pixels 59 ... 68 both ways, red above
    // row 64, white from it.
    EXPECT_EQ(img.at(59, 59), r);
    EXPECT_EQ(img.at(68, 63), r);
    EXPECT_EQ(img.at(59, 64), w);
    EXPECT_EQ(img.at(68, 68), w);
    EXPECT_EQ(img.at(58, 62), k);
    EXPECT_EQ(img.at(64, 58), k);
    EXPECT_EQ(img.at(64, 69), k);
    // 'B' advanced by 1.2 * 2 = 2.4 units (12 pixels): pixels 71 ... 80.
    EXPECT_EQ(img.at(69, 64), k);
    EXPECT_EQ(img.at(70, 64), k);
    EXPECT_EQ(img.at(71, 59), b);
    EXPECT_EQ(img.at(80, 68), b);
    EXPECT_EQ(img.at(81, 64), k);
    expectNoRim(img);
    EXPECT_TRUE(matchesGolden(img, "font_two_glyphs", 0));
}

// One glyph per call at 0, 90, 180 and 270 degrees on a circle of 6 units
// (30 pixels): each turned about its cursor with its top (red) outward.
TEST_F(FontScene, CircleGlyphsTurnWithTheirAngle) {
    for (int quarter = 0; quarter < 4; ++quarter)
        drawStringCircle(rt, font, {0, 0, 0}, 1.0f, 6.0f, float(quarter) * 1.5707964f, "A");
    const Image img = finish();
    const Rgba r(255, 0, 0), w(255, 255, 255);
    struct Probe {
        int x, y;
        Rgba c;
    };
    const Probe probes[] = {
        {64, 31, r}, {64, 37, w}, // 0: cursor (0, -6), pixel (64, 34)
        {97, 64, r}, {91, 64, w}, // 90: cursor (6, 0), pixel (94, 64)
        {64, 97, r}, {64, 91, w}, // 180: cursor (0, 6)
        {31, 64, r}, {37, 64, w}, // 270: cursor (-6, 0)
        {64, 64, Rgba(0, 0, 0)},  // the centre stays empty
    };
    for (const Probe& p : probes)
        EXPECT_EQ(img.at(p.x, p.y), p.c) << p.x << ", " << p.y;
    // No rim check here: Direct3D samples a pixel whose centre lies on a
    // glyph's top or left edge exactly at the window's edge, and a turned
    // glyph's rounding can put that a hair outside. That is why the baking
    // tool rings every cell with clear texels.
    EXPECT_TRUE(matchesGolden(img, "font_circle_quarters", 0));
}

} // namespace
} // namespace dp::render

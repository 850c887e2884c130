// Billboards, lines and trails drawn by the GL device: blended billboards in
// sorted and array order (overlap colours by hand), the centre of every 3 x 3
// atlas cell, a 3D line's thickness, width-4 screen lines with and without
// antialiasing, a screen line with one end behind the camera, a tapered trail.
#include "core/runtime.h"
#include "graphics/billboard_ops.h"
#include "graphics/trails.h"
#include "platform/d3dx9/d3dx9line.h"
#include "platform/d3dx9/d3dx9math.h"
#include "render/harness/render_harness.h"
#include "scene/camera_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace dp::render {
namespace {

constexpr int kSize = 128;
const Rgba kBackground(0, 0, 64);

class BillboardScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.ok()) << dev.error();
        rt.device = dev.device();
        rt.screenWidth = rt.screenHeight = kSize;
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000040, 1.0f, 0);
        dev->BeginScene();
        // Eye on -z at distance 5 looking at the origin, 90 degrees, square:
        // a point (x, y, 0) lands on pixel (64 + 64 x / 5, 64 - 64 y / 5).
        CameraState& c = rt.get<CameraState>();
        c.cameraEye = D3DXVECTOR3(0, 0, -5);
        c.cameraTarget = D3DXVECTOR3(0, 0, 0);
        c.cameraUp = D3DXVECTOR3(0, 1, 0);
        D3DXMatrixLookAtLH(&c.cameraView, &c.cameraEye, &c.cameraTarget, &c.cameraUp);
        D3DXMatrixPerspectiveFovLH(&c.cameraProjection, 3.14159265f / 2, 1.0f, 0.1f, 100.0f);
        dev->SetTransform(D3DTS_VIEW, &c.cameraView);
        dev->SetTransform(D3DTS_PROJECTION, &c.cameraProjection);
    }
    void TearDown() override {
        dev->SetTexture(0, nullptr);
        if (texture) texture->Release();
    }
    Image finish() {
        dev->EndScene();
        return dev.capture();
    }
    // A w x h texture from ARGB texels, point sampled, shown as it is.
    void useTexture(int w, int h, const std::vector<uint32_t>& texels) {
        ASSERT_EQ(
            dev->CreateTexture(UINT(w), UINT(h), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                    texels[size_t(y * w + x)];
        texture->UnlockRect(0);
        dev->SetTexture(0, texture);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    }
    void vertexColourOnly() {
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    }

    OffscreenDevice dev{kSize, kSize};
    dp::Runtime rt;
    IDirect3DTexture9* texture = nullptr;
};

// Half-transparent red left half, green right half; A near at z = 0, B far
// at z = 2. At pixel (62, 64) A shows its right half (green) and B its left
// half (red); pixel 48 sees A alone, pixel 75 B alone. Drawn far first, A's
// green lies on top: (64, 128, 16); in array order B's red: (128, 64, 16).
class BlendedBillboards : public BillboardScene, public ::testing::WithParamInterface<int> {};

TEST_P(BlendedBillboards, OverlapColourFollowsTheDrawOrder) {
    const int sort = GetParam();
    useTexture(2, 1, {0x80FF0000u, 0x8000FF00u});
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    const std::vector<float> p = {-0.5f, 0, 0, 0.5f, 0, 2};
    dp::drawBillboards(rt, dp::BillboardBatch(p, 1.0f).sorted(sort));
    const Image img = finish();
    EXPECT_TRUE(pixelNear(img.at(62, 64), sort ? Rgba(64, 128, 16) : Rgba(128, 64, 16), 2));
    EXPECT_TRUE(pixelNear(img.at(48, 64), Rgba(128, 0, 32), 2)); // A's red half alone
    EXPECT_TRUE(pixelNear(img.at(75, 64), Rgba(0, 128, 32), 2)); // B's green half alone
    EXPECT_TRUE(matchesGolden(img, sort ? "billboards_sorted" : "billboards_unsorted"));
}
INSTANTIATE_TEST_SUITE_P(SortFlag, BlendedBillboards, ::testing::Values(0, 1));

TEST_F(BillboardScene, EveryAtlasCellCentre) {
    std::vector<uint32_t> texels;
    for (int k = 0; k < 9; ++k)
        texels.push_back(0xFF000000u | (uint32_t(k * 30) << 16) | (uint32_t(255 - k * 25) << 8) |
                         uint32_t(k * 28));
    useTexture(3, 3, texels);
    std::vector<float> p, cells;
    for (int k = 0; k < 9; ++k) {
        p.insert(p.end(), {float(k % 3 - 1) * 2.0f, float(1 - k / 3) * 2.0f, 0.0f});
        cells.push_back(float(k) + 0.5f);
    }
    dp::drawBillboards(rt, dp::BillboardBatch(p, 0.8f).withAtlas(9, cells));
    const Image img = finish();
    for (int k = 0; k < 9; ++k) {
        const int x = 64 + (k % 3 - 1) * 2 * 64 / 5 * 1, y = 64 - (1 - k / 3) * 2 * 64 / 5;
        const uint32_t t = texels[size_t(k)];
        EXPECT_EQ(img.at(x, y), Rgba(int(t >> 16 & 0xFF), int(t >> 8 & 0xFF), int(t & 0xFF))) << "cell " << k;
    }
    EXPECT_TRUE(matchesGolden(img, "billboards_atlas_cells"));
}

TEST_F(BillboardScene, ThreeDLineIsTwiceItsHalfWidthThick) {
    vertexColourOnly();
    // Half width 0.5: y from -0.5 to 0.5, rows 57.6 .. 70.4 on screen.
    dp::draw3DLine(rt, D3DXVECTOR3(2, 0, 0), D3DXVECTOR3(-2, 0, 0), 0.5f);
    const Image img = finish();
    for (int y : {58, 64, 70})
        EXPECT_EQ(img.at(64, y), Rgba(255, 255, 255)) << y;
    for (int y : {56, 57, 71, 72})
        EXPECT_EQ(img.at(64, y), kBackground) << y;
    EXPECT_TRUE(matchesGolden(img, "line3d_thickness"));
}

class ScreenLines : public BillboardScene, public ::testing::WithParamInterface<bool> {};

TEST_P(ScreenLines, WidthFourInteriorExactAndTwoPixelsOutUntouched) {
    const bool antialias = GetParam();
    ID3DXLine* line = nullptr;
    ASSERT_EQ(D3DXCreateLine(dev.device(), &line), D3D_OK);
    line->SetWidth(4);
    line->SetAntialias(antialias ? TRUE : FALSE);
    const D3DXVECTOR2 points[2] = {{20, 40}, {100, 40}};
    line->Draw(points, 2, 0xFFFFC000);
    line->Release();
    const Image img = finish();
    // Rows 38..41 without antialiasing; with it the full-alpha core is
    // 38.5 .. 41.5 (rows 39..41) and the feather reaches half a pixel out.
    for (int y = antialias ? 39 : 38; y <= 41; ++y)
        for (int x : {25, 60, 95})
            EXPECT_EQ(img.at(x, y), Rgba(255, 192, 0)) << x << "," << y;
    for (int y : {36, 44})
        for (int x : {25, 60, 95})
            EXPECT_EQ(img.at(x, y), kBackground) << x << "," << y;
    for (int x : {17, 103})
        EXPECT_EQ(img.at(x, 40), kBackground);
    EXPECT_TRUE(matchesGolden(img, antialias ? "screen_line_antialiased" : "screen_line_hard"));
}
INSTANTIATE_TEST_SUITE_P(Antialias, ScreenLines, ::testing::Bool());

TEST_F(BillboardScene, ScreenLineWithAnEndBehindLeavesTowardsTheRightSide) {
    // a = (1, 0, 0) lands on (76.8, 64); b is behind the eye at the same x.
    // Cut at the near plane, the line runs from a off the right edge; the
    // plain projection would mirror b to the left.
    ID3DXLine* line = nullptr;
    ASSERT_EQ(D3DXCreateLine(dev.device(), &line), D3D_OK);
    dp::drawScreenLine(rt, line, D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(1, 0, -20), D3DXCOLOR(1, 1, 1, 1), 3);
    line->Release();
    const Image img = finish();
    for (int x : {80, 100, 126})
        EXPECT_EQ(img.at(x, 64), Rgba(255, 255, 255)) << x;
    for (int x : {40, 60, 74})
        EXPECT_EQ(img.at(x, 64), kBackground) << x;
    EXPECT_TRUE(matchesGolden(img, "screen_line_end_behind"));
}

TEST_F(BillboardScene, TaperedTrail) {
    vertexColourOnly();
    dp::Trails trails;
    // Newest point at the right (x = 2), oldest at the left; the tube's
    // corners sit at width * C(l) * (+-S1 +-S2) round each point.
    dp::registerTimePosition(trails, 0, 0, {-2, 0, 0});
    dp::registerTimePosition(trails, 0, 1, {2, 0, 0});
    dp::drawTrails(rt, trails, 0.5f, 1.0f, 16, 1.0f);
    const Image img = finish();
    EXPECT_EQ(img.at(85, 64), Rgba(255, 255, 255)); // near the thick end
    EXPECT_EQ(img.at(85, 54), kBackground);         // beyond its half width
    EXPECT_EQ(img.at(20, 58), kBackground);         // the thin end is narrower
    EXPECT_TRUE(matchesGolden(img, "trail_tapered"));
}

} // namespace
} // namespace dp::render

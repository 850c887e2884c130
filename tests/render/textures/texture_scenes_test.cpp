// Textures made by our loaders, drawn by the OpenGL backend with the
// script interface's overlay functions: a PNG, DXT1 and DXT5 DDS files, a
// cube map face by face, and colour-keyed pictures. Key pixels are checked
// against values worked out by hand; the whole picture against a reference.

#include <gtest/gtest.h>

#include <deque>

#include "core/runtime.h"
#include "graphics/texture_ops.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "render/harness/render_harness.h"
#include "texture_fixtures.h"

namespace dp::render {
namespace {

using fixtures::bgra;
using fixtures::Bytes;
using fixtures::ddsA8R8G8B8;
using fixtures::ddsFile;
using fixtures::ddsFourCC;
using fixtures::DdsShape;
using fixtures::dxtBlocks;
using fixtures::encodeJpg;
using fixtures::encodePng;
using fixtures::fourCC;
using fixtures::Picture;
using fixtures::solid;
using Texel = fixtures::Rgba;

class TextureScenes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.ok()) << dev.error();
        rt.device = dev.device();
        rt.screenWidth = 128;
        rt.screenHeight = 128;
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dp::setSamplerFilter(rt, 0, 0); // point sampling: texels land exactly
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000040, 1.0f, 0);
        dev->BeginScene();
    }
    void TearDown() override {
        dev->SetTexture(0, nullptr);
        rt.device = nullptr;
    }
    // A texture made with the texture handler's parameters, bound to a handle
    // the way createTexture binds directly made textures.
    TextureHandle load(const Bytes& file) {
        IDirect3DTexture9* t = nullptr;
        std::string error;
        dp::createTextureFromFileInMemoryEx(dev.device(), file.data(), UINT(file.size()), 0, 0, 4, 0,
                                            D3DFMT_FROM_FILE, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                            0xFF000000u, nullptr, &t, &error);
        EXPECT_NE(t, nullptr) << error;
        TextureHandle h;
        if (t)
            h.bind(t, &cells.emplace_back(0), true);
        return h;
    }
    Image finish() {
        dev->EndScene();
        return dev.capture();
    }

    OffscreenDevice dev{128, 128, true, D3DFMT_A8R8G8B8};
    dp::Runtime rt;
    std::deque<int32_t> cells;
};

// Four quadrants: red, green / blue, white.
Picture quadrants(int n) {
    Picture p(size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const bool right = x >= n / 2, bottom = y >= n / 2;
            p[size_t(y) * n + x] = !bottom ? (right ? Texel{0, 255, 0, 255} : Texel{255, 0, 0, 255})
                                           : (right ? Texel{255, 255, 255, 255} : Texel{0, 0, 255, 255});
        }
    return p;
}

TEST_F(TextureScenes, PngOverlayCoversTheTarget) {
    // 6 x 6 becomes 8 x 8 (rounded up to a power of two, resampled); the
    // quadrant centres keep their colours.
    TextureHandle t = load(encodePng(6, 6, quadrants(6)));
    ASSERT_TRUE(t);
    dp::renderOverlay(rt, t, 0, 0);
    const Image img = finish();
    EXPECT_TRUE(pixelNear(img.at(16, 16), Rgba(255, 0, 0), 2));
    EXPECT_TRUE(pixelNear(img.at(112, 16), Rgba(0, 255, 0), 2));
    EXPECT_TRUE(pixelNear(img.at(16, 112), Rgba(0, 0, 255), 2));
    EXPECT_TRUE(pixelNear(img.at(112, 112), Rgba(255, 255, 255), 2));
    EXPECT_TRUE(matchesGolden(img, "texture_png_overlay"));
}

TEST_F(TextureScenes, DxtFilesSideBySide) {
    // Left: DXT1 quadrants. Right: DXT5 whose bottom half has alpha 0 and is
    // blended over the dark blue clear colour.
    const Picture p = quadrants(8);
    Picture withAlpha = p;
    for (int i = 32; i < 64; ++i)
        withAlpha[size_t(i)].a = 0;
    TextureHandle dxt1 = load(ddsFile(8, 8, 1, ddsFourCC(fourCC('D', 'X', 'T', '1')), dxtBlocks(8, 8, p, false)));
    TextureHandle dxt5 =
        load(ddsFile(8, 8, 1, ddsFourCC(fourCC('D', 'X', 'T', '5')), dxtBlocks(8, 8, withAlpha, true)));
    ASSERT_TRUE(dxt1 && dxt5);
    dp::renderScaledOverlay(rt, dxt1, -0.25f, 0.0f, 0.5f, 1.0f); // x 0 .. 64
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dp::renderScaledOverlay(rt, dxt5, 0.25f, 0.0f, 0.5f, 1.0f); // x 64 .. 128
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    const Image img = finish();
    EXPECT_TRUE(pixelNear(img.at(16, 32), Rgba(255, 0, 0), 3));
    EXPECT_TRUE(pixelNear(img.at(48, 32), Rgba(0, 255, 0), 3));
    EXPECT_TRUE(pixelNear(img.at(16, 96), Rgba(0, 0, 255), 3));
    EXPECT_TRUE(pixelNear(img.at(48, 96), Rgba(255, 255, 255), 3));
    EXPECT_TRUE(pixelNear(img.at(80, 32), Rgba(255, 0, 0), 3));
    EXPECT_TRUE(pixelNear(img.at(112, 32), Rgba(0, 255, 0), 3));
    EXPECT_TRUE(pixelNear(img.at(80, 96), Rgba(0, 0, 0x40), 3)); // transparent: the clear shows
    EXPECT_TRUE(pixelNear(img.at(112, 96), Rgba(0, 0, 0x40), 3));
    EXPECT_TRUE(matchesGolden(img, "texture_dxt1_dxt5"));
}

struct VertexRhwTex3 {
    float x, y, z, rhw;
    float u, v, w;
};

TEST_F(TextureScenes, CubeMapFromDdsFaceByFace) {
    // Each face a flat colour; a quad per face samples it by direction.
    const Texel colours[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                              {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    Bytes payload;
    for (const Texel& c : colours) {
        const Bytes face = bgra(solid(4, 4, c));
        payload.insert(payload.end(), face.begin(), face.end());
    }
    const Bytes file = ddsFile(4, 4, 1, ddsA8R8G8B8(), payload, DdsShape::Cube);
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemory(dev.device(), file.data(), UINT(file.size()), &cube), D3D_OK);
    dev->SetTexture(0, cube);
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    const float dirs[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        const float x1 = float((f % 3) * 40 + 4), y1 = float((f / 3) * 60 + 4), x2 = x1 + 36, y2 = y1 + 52;
        const float u = dirs[f][0], v = dirs[f][1], w = dirs[f][2];
        const VertexRhwTex3 q[4] = {{x1, y1, 0.5f, 1, u, v, w},
                                    {x2, y1, 0.5f, 1, u, v, w},
                                    {x1, y2, 0.5f, 1, u, v, w},
                                    {x2, y2, 0.5f, 1, u, v, w}};
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]);
    }
    const Image img = finish();
    for (int f = 0; f < 6; ++f) {
        const Texel c = colours[f];
        EXPECT_EQ(img.at((f % 3) * 40 + 22, (f / 3) * 60 + 30), Rgba(c.r, c.g, c.b)) << "face " << f;
    }
    EXPECT_TRUE(matchesGolden(img, "texture_cube_faces"));
    dev->SetTexture(0, nullptr);
    cube->Release();
}

TEST_F(TextureScenes, ColourKeyedPictures) {
    // Left: a JPEG (no alpha in the file, so X8R8G8B8): its keyed black
    // becomes 0x00000000 but the format shows it as opaque black. Right: a
    // PNG with alpha: keyed black is transparent and the clear shows.
    Picture p = solid(16, 16, Texel{255, 255, 255, 255});
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            p[size_t(y) * 16 + x] = Texel{0, 0, 0, 255};
    TextureHandle jpg = load(encodeJpg(16, 16, p, 100));
    TextureHandle png = load(encodePng(16, 16, p));
    ASSERT_TRUE(jpg && png);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dp::renderScaledOverlay(rt, jpg, -0.25f, 0.0f, 0.5f, 0.5f);
    dp::renderScaledOverlay(rt, png, 0.25f, 0.0f, 0.5f, 0.5f);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    const Image img = finish();
    EXPECT_TRUE(pixelNear(img.at(32, 64), Rgba(0, 0, 0), 6));       // JPEG centre: black
    EXPECT_TRUE(pixelNear(img.at(35, 36), Rgba(255, 255, 255), 6)); // JPEG border: white
    EXPECT_TRUE(pixelNear(img.at(96, 64), Rgba(0, 0, 0x40), 2));    // PNG centre: the clear
    EXPECT_TRUE(pixelNear(img.at(99, 36), Rgba(255, 255, 255), 2));
    EXPECT_TRUE(pixelNear(img.at(5, 5), Rgba(0, 0, 0x40), 2));      // outside both
    EXPECT_TRUE(matchesGolden(img, "texture_colour_key", 6));
}

} // namespace
} // namespace dp::render

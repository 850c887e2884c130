// Batching of draws from memory: consecutive DrawPrimitiveUP lists with
// the same state become one GL draw, and everything that could observe or
// change what a held draw draws with issues it first. Each test puts one
// such operation between draws whose order shows in the picture.

#include <gtest/gtest.h>

#include <vector>

#include "platform/d3d9/gl/gl_device_api.h"
#include "render/gl/scene_util.h"
#include "render/harness/render_harness.h"

namespace dp::render {
namespace {

using namespace dp::render::test;

// A quad from (x1, y1) to (x2, y2) as a two-triangle list.
void listQuad(VertexRhw out[6], float x1, float y1, float x2, float y2, D3DCOLOR c) {
    out[0] = {x1, y1, 0.5f, 1.0f, c};
    out[1] = {x2, y1, 0.5f, 1.0f, c};
    out[2] = {x1, y2, 0.5f, 1.0f, c};
    out[3] = {x2, y1, 0.5f, 1.0f, c};
    out[4] = {x2, y2, 0.5f, 1.0f, c};
    out[5] = {x1, y2, 0.5f, 1.0f, c};
}

Rgba rgbOf(D3DCOLOR c) {
    return Rgba(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF));
}

class Batching : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.ok()) << dev.error();
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetFVF(kFvfRhw);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
    }
    void quad(float x1, float y1, float x2, float y2, D3DCOLOR c) {
        VertexRhw v[6];
        listQuad(v, x1, y1, x2, y2, c);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(VertexRhw)), D3D_OK);
    }
    dp::gl::GlDeviceStats stats() {
        dp::gl::GlDeviceStats s;
        EXPECT_TRUE(dp::gl::deviceStats(dev.device(), &s));
        return s;
    }
    OffscreenDevice dev;
};

// Runs of draws with one state share a GL draw; every change between them
// (a program switch and a uniform) shows in its own cells.
TEST_F(Batching, StateChangesBetweenDrawsKeepTheirOwnCells) {
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    const dp::gl::GlDeviceStats before = stats();
    // 8 runs of 4 cells; a run selects the factor or the vertex colour.
    std::vector<Rgba> expected;
    for (int run = 0; run < 8; ++run) {
        const bool factor = run % 2 == 1;
        const DWORD tf = 0xFF000000u | static_cast<DWORD>(0x20 * run) << 16 | 0x4080;
        dev->SetTextureStageState(0, D3DTSS_COLOROP, factor ? D3DTOP_SELECTARG1 : D3DTOP_SELECTARG2);
        dev->SetRenderState(D3DRS_TEXTUREFACTOR, tf);
        for (int i = 0; i < 4; ++i) {
            const int cell = run * 4 + i;
            const D3DCOLOR vc = 0xFF000000u | static_cast<DWORD>(cell * 7) << 8 | 0x10;
            quad(static_cast<float>(cell % 8) * 16, static_cast<float>(cell / 8) * 16,
                 static_cast<float>(cell % 8) * 16 + 16, static_cast<float>(cell / 8) * 16 + 16, vc);
            expected.push_back(rgbOf(factor ? tf : vc));
        }
    }
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    const Image img = dev.capture();
    for (int cell = 0; cell < 32; ++cell)
        EXPECT_EQ(img.at(cell % 8 * 16 + 8, cell / 8 * 16 + 8), expected[static_cast<size_t>(cell)]) << "cell " << cell;
    const dp::gl::GlDeviceStats after = stats();
    EXPECT_EQ(after.draws - before.draws, 32u);
    EXPECT_EQ(after.glDraws - before.glDraws, 8u) << "one GL draw per run of equal state";
}

// One operation between a red quad over the whole picture and a green one
// over its left half. Issued in order, the left half ends green and the
// right half shows what the operation left there.
TEST_F(Batching, OperationsBetweenDrawsKeepTheirOrder) {
    struct Case {
        const char* name;
        void (*op)(IDirect3DDevice9* d);
        Rgba right;  // the right half afterwards
    };
    const Case cases[] = {
        {"clear",
         [](IDirect3DDevice9* d) {
             const D3DRECT r{64, 0, 128, 128};
             ASSERT_EQ(d->Clear(1, &r, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
         },
         Rgba(0, 0, 255)},
        {"triangle strip (not joined)",
         [](IDirect3DDevice9* d) {
             VertexRhw q[4];
             rhwQuad(q, 64, 0, 128, 128, 0xFFFFFF00);
             ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(VertexRhw)), D3D_OK);
         },
         Rgba(255, 255, 0)},
        {"indexed draw from memory",
         [](IDirect3DDevice9* d) {
             VertexRhw q[4];
             rhwQuad(q, 64, 0, 128, 128, 0xFF00FFFF);
             const uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
             ASSERT_EQ(d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16, q, sizeof(VertexRhw)),
                       D3D_OK);
         },
         Rgba(0, 255, 255)},
        {"draw from a vertex buffer",
         [](IDirect3DDevice9* d) {
             IDirect3DVertexBuffer9* vb = nullptr;
             ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(VertexRhw), 0, kFvfRhw, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
             void* p = nullptr;
             ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
             rhwQuad(static_cast<VertexRhw*>(p), 64, 0, 128, 128, 0xFFFF00FF);
             vb->Unlock();
             d->SetStreamSource(0, vb, 0, sizeof(VertexRhw));
             ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
             d->SetStreamSource(0, nullptr, 0, 0);
             vb->Release();
         },
         Rgba(255, 0, 255)},
        {"a different vertex layout",
         [](IDirect3DDevice9* d) {
             struct V {
                 float x, y, z, rhw;
                 D3DCOLOR c;
                 float u, v;
             } q[6];
             const float xs[6] = {64, 128, 64, 128, 128, 64}, ys[6] = {0, 0, 128, 0, 128, 128};
             for (int i = 0; i < 6; ++i) q[i] = {xs[i], ys[i], 0.5f, 1.0f, 0xFF808080, 0, 0};
             d->SetFVF(kFvfRhwColorTex);
             ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, q, sizeof(V)), D3D_OK);
             d->SetFVF(kFvfRhw);
         },
         Rgba(128, 128, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        quad(0, 0, 128, 128, 0xFFFF0000);
        c.op(dev.device());
        quad(0, 0, 64, 128, 0xFF00FF00);
        const Image img = dev.capture();
        EXPECT_EQ(img.at(10, 64), Rgba(0, 255, 0));
        EXPECT_EQ(img.at(100, 64), c.right);
    }
    ASSERT_EQ(dev->EndScene(), D3D_OK);
}

// A texture changed between two draws that sample it: the first keeps the
// old texels, the second gets the new ones.
TEST_F(Batching, TextureLockBetweenDrawsKeepsEachDrawsTexels) {
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    auto fill = [&](D3DCOLOR c) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) static_cast<DWORD*>(lr.pBits)[y * lr.Pitch / 4 + x] = c;
        tex->UnlockRect(0);
    };
    fill(0xFFFF0000);
    dev->SetTexture(0, tex);
    dev->SetFVF(kFvfRhwColorTex);
    auto texQuad = [&](float x1, float x2) {
        VertexRhwColorTex q[6];
        const float xs[6] = {x1, x2, x1, x2, x2, x1}, ys[6] = {0, 0, 128, 0, 128, 128};
        for (int i = 0; i < 6; ++i) q[i] = {xs[i], ys[i], 0.5f, 1.0f, 0xFFFFFFFF, 0.5f, 0.5f};
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, q, sizeof(VertexRhwColorTex)), D3D_OK);
    };
    texQuad(0, 64);
    fill(0xFF00FF00);
    texQuad(64, 128);
    // The texture goes while the last draw that samples it may be held.
    dev->SetTexture(0, nullptr);
    tex->Release();
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    const Image img = dev.capture();
    EXPECT_EQ(img.at(10, 64), Rgba(255, 0, 0));
    EXPECT_EQ(img.at(100, 64), Rgba(0, 255, 0));
}

// Draws before a render-target switch land in the old target, draws after
// it in the new one; reading a target back sees every draw made before.
TEST_F(Batching, RenderTargetSwitchAndReadBackSeeEveryEarlierDraw) {
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(dev->CreateTexture(128, 128, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
              D3D_OK);
    IDirect3DSurface9 *target = nullptr, *backBuffer = nullptr, *sys = nullptr;
    rt->GetSurfaceLevel(0, &target);
    dev->GetRenderTarget(0, &backBuffer);
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(128, 128, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);

    quad(0, 0, 64, 64, 0xFFFF0000);
    ASSERT_EQ(dev->SetRenderTarget(0, target), D3D_OK);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    quad(64, 64, 128, 128, 0xFF00FF00);
    // Read back with the draw still possibly held.
    ASSERT_EQ(dev->GetRenderTargetData(target, sys), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto texel = [&](int x, int y) { return static_cast<const DWORD*>(lr.pBits)[y * lr.Pitch / 4 + x] & 0xFFFFFF; };
    EXPECT_EQ(texel(100, 100), 0x00FF00u);
    EXPECT_EQ(texel(10, 10), 0x000000u);
    sys->UnlockRect();
    ASSERT_EQ(dev->SetRenderTarget(0, backBuffer), D3D_OK);
    quad(64, 0, 128, 64, 0xFF0000FF);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    const Image img = dev.capture();
    EXPECT_EQ(img.at(10, 10), Rgba(255, 0, 0));
    EXPECT_EQ(img.at(100, 10), Rgba(0, 0, 255));
    EXPECT_EQ(img.at(100, 100), Rgba(0, 0, 0));
    sys->Release();
    backBuffer->Release();
    target->Release();
    rt->Release();
}

// One quad per pixel, 16384 draws of 120 bytes: the streaming ring moves
// through its chunks several times in the middle of batches, and a state
// change every 100 draws breaks them elsewhere. Every pixel must hold its
// own colour.
TEST_F(Batching, EveryPixelSurvivesRingWrapsInsideBatches) {
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    auto colourOf = [](int x, int y) {
        return 0xFF000000u | static_cast<DWORD>(x * 2) << 16 | static_cast<DWORD>(y * 2) << 8 |
               static_cast<DWORD>((x + y) & 0xFF);
    };
    std::vector<Rgba> expected(128 * 128);
    for (int i = 0; i < 128 * 128; ++i) {
        const int x = i % 128, y = i / 128;
        if (i % 100 == 0) {
            const bool factor = (i / 100) % 3 == 2;
            dev->SetTextureStageState(0, D3DTSS_COLOROP, factor ? D3DTOP_SELECTARG1 : D3DTOP_SELECTARG2);
            dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | static_cast<DWORD>(i / 100));
        }
        DWORD factorColour = 0;
        dev->GetRenderState(D3DRS_TEXTUREFACTOR, &factorColour);
        DWORD op = 0;
        dev->GetTextureStageState(0, D3DTSS_COLOROP, &op);
        quad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + 1), static_cast<float>(y + 1),
             colourOf(x, y));
        expected[static_cast<size_t>(i)] = rgbOf(op == D3DTOP_SELECTARG1 ? factorColour : colourOf(x, y));
    }
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    const Image img = dev.capture();
    int wrong = 0;
    for (int i = 0; i < 128 * 128 && wrong < 10; ++i)
        if (img.at(i % 128, i / 128) != expected[static_cast<size_t>(i)]) {
            ++wrong;
            ADD_FAILURE() << "pixel " << i % 128 << "," << i / 128 << " is " << img.at(i % 128, i / 128) << ", want "
                          << expected[static_cast<size_t>(i)];
        }
}

// A draw larger than a chunk of the ring makes the ring grow (new GL
// buffers) while the draw before it may still be held in the old ones.
TEST_F(Batching, RingGrowthKeepsTheHeldDraw) {
    quad(0, 0, 64, 128, 0xFFFF0000);
    std::vector<VertexRhw> big;  // one quad per pixel of the right half: 960 KiB
    for (int y = 0; y < 128; ++y)
        for (int x = 64; x < 128; ++x) {
            VertexRhw v[6];
            listQuad(v, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + 1),
                     static_cast<float>(y + 1), 0xFF00FF00);
            big.insert(big.end(), v, v + 6);
        }
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(big.size() / 3), big.data(), sizeof(VertexRhw)),
              D3D_OK);
    quad(0, 0, 32, 32, 0xFF0000FF);  // and the ring still works after it grew
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    const Image img = dev.capture();
    EXPECT_EQ(img.at(40, 64), Rgba(255, 0, 0));
    EXPECT_EQ(img.at(10, 10), Rgba(0, 0, 255));
    for (int y = 0; y < 128; y += 9)
        for (int x = 64; x < 128; x += 7) EXPECT_EQ(img.at(x, y), Rgba(0, 255, 0)) << x << "," << y;
}

}  // namespace
}  // namespace dp::render

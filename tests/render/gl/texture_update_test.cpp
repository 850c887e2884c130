// UpdateTexture fills a default-pool texture straight from the system-memory
// copy, without keeping a CPU copy of its own. What was sent must still be
// there for every later reader: a lock of a dynamic texture, a partial
// UpdateSurface (the rest of the level stays), and drawing.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/gl/scene_util.h"
#include "render/harness/render_harness.h"

namespace dp::render {
namespace {

using namespace dp::render::test;

// A two-level system-memory texture is filled with a value that differs per level and per texel.
// UpdateTexture copies it into default-pool textures, and the copy is then read back in two ways.
// One test locks a dynamic target read-only and checks every texel of both levels. The other
// overwrites one texel with UpdateSurface, then draws the level point-sampled at one texel per
// pixel and checks that the rest of the level survived.
constexpr UINT kSize = 8;

// A texel value that differs per level and position.
D3DCOLOR texel(UINT level, UINT x, UINT y) { return 0xFF000000u | (level << 16) | (y << 8) | x; }

// Returns nullptr only when creation fails; otherwise the caller owns the texture and must Release
// it. Level 1 is kSize >> 1 = 4 texels wide.
IDirect3DTexture9* systemMemoryTwin(IDirect3DDevice9* d) {
    IDirect3DTexture9* t = nullptr;
    if (FAILED(d->CreateTexture(kSize, kSize, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &t, nullptr))) return nullptr;
    for (UINT level = 0; level < 2; ++level) {
        D3DLOCKED_RECT r{};
        if (FAILED(t->LockRect(level, &r, nullptr, 0))) return t;
        for (UINT y = 0; y < (kSize >> level); ++y)
            for (UINT x = 0; x < (kSize >> level); ++x)
                reinterpret_cast<DWORD*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch)[x] = texel(level, x, y);
        t->UnlockRect(level);
    }
    return t;
}

// D3DUSAGE_DYNAMIC lets the default-pool target be locked, so the read-only lock shows directly
// what UpdateTexture put into each level.
TEST(TextureUpdate, DynamicTextureLocksWhatUpdateTextureSent) {
    OffscreenDevice dev;
    ASSERT_TRUE(dev.ok()) << dev.error();
    IDirect3DTexture9* twin = systemMemoryTwin(dev.device());
    ASSERT_NE(twin, nullptr);
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(dev->CreateTexture(kSize, kSize, 2, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    ASSERT_EQ(dev->UpdateTexture(twin, target), D3D_OK);
    // The loop bound kSize >> level gives 8x8 for level 0 and 4x4 for level 1, the same sizes
    // systemMemoryTwin wrote.
    for (UINT level = 0; level < 2; ++level) {
        D3DLOCKED_RECT r{};
        ASSERT_EQ(target->LockRect(level, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT y = 0; y < (kSize >> level); ++y)
            for (UINT x = 0; x < (kSize >> level); ++x)
                EXPECT_EQ(reinterpret_cast<const DWORD*>(static_cast<const uint8_t*>(r.pBits) + y * r.Pitch)[x],
                          texel(level, x, y))
                    << "level " << level << " at " << x << "," << y;
        target->UnlockRect(level);
    }
    target->Release();
    twin->Release();
}

TEST(TextureUpdate, PartialUpdateSurfaceKeepsTheRestOfTheLevel) {
    OffscreenDevice dev;
    ASSERT_TRUE(dev.ok()) << dev.error();
    IDirect3DTexture9* twin = systemMemoryTwin(dev.device());
    ASSERT_NE(twin, nullptr);
    IDirect3DTexture9* target = nullptr;
    // A single level is enough here, because only level 0 is patched and drawn.
    ASSERT_EQ(dev->CreateTexture(kSize, kSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr), D3D_OK);
    ASSERT_EQ(dev->UpdateTexture(twin, target), D3D_OK);

    // One white texel into (3, 2).
    IDirect3DSurface9* patch = nullptr;
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(1, 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &patch, nullptr), D3D_OK);
    D3DLOCKED_RECT pr{};
    ASSERT_EQ(patch->LockRect(&pr, nullptr, 0), D3D_OK);
    *static_cast<DWORD*>(pr.pBits) = 0xFFFFFFFF;
    patch->UnlockRect();
    IDirect3DSurface9* level0 = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level0), D3D_OK);
    const POINT at{3, 2};
    // A null source rect copies the whole 1x1 patch, and the POINT places it at column 3, row 2 of
    // level 0.
    ASSERT_EQ(dev->UpdateSurface(patch, nullptr, level0, &at), D3D_OK);

    // Draw the texture one texel per pixel and read it back.
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    // No culling, no depth test and no lighting, so the pre-transformed quad always lands on the
    // target with the texture's own colour.
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetTexture(0, target);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Point filtering in both directions makes each pixel take exactly one texel; with the 8x8
    // quad and UV 0..1, pixel (x, y) shows texel (x, y).
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    const float s = static_cast<float>(kSize);
    const VertexRhwTex quad[4] = {{0, 0, 0.5f, 1, 0, 0}, {s, 0, 0.5f, 1, 1, 0}, {0, s, 0.5f, 1, 0, 1}, {s, s, 0.5f, 1, 1, 1}};
    dev->SetFVF(kFvfRhwTex);
    dev->BeginScene();
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(VertexRhwTex)), D3D_OK);
    dev->EndScene();
    const Image picture = dev.capture();
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x) {
            // Only texel (3, 2) should be white; every other pixel must keep the value
            // UpdateTexture sent.
            const D3DCOLOR want = (x == 3 && y == 2) ? 0xFFFFFFFFu : texel(0, x, y);
            // The expected red, green and blue come from bits 16, 8 and 0 of the ARGB D3DCOLOR.
            EXPECT_EQ(picture.at(static_cast<int>(x), static_cast<int>(y)),
                      Rgba(int(want >> 16) & 0xFF, int(want >> 8) & 0xFF, int(want & 0xFF)))
                << x << "," << y;
        }
    // level0 holds a reference from GetSurfaceLevel and is released separately from target.
    level0->Release();
    patch->Release();
    target->Release();
    twin->Release();
}

}  // namespace
}  // namespace dp::render

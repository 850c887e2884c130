/*
 * Drives the trace device's copy and fill calls: StretchRect, UpdateSurface, UpdateTexture,
 * GetRenderTargetData, ColorFill and Clear. It reads the results straight from the device's pixel
 * store through tracePixels and traceReadPixel, without locking. Each test builds surfaces with
 * the TraceCopyTest helpers on the fixture's device, fills them by locking, copies, then checks
 * chosen pixels and return codes. Several tests first show that a call breaking D3D9's pool or
 * format rules fails. They then call setStrictRules(false) and show the same call succeeding.
 */
#include <cstring>

#include "trace_fixture.h"

using dp::TracePixels;
using dp::traceReadPixel;
using dp::tracePixels;

namespace {

// Fills a lockable surface with a colour per pixel: 0xFF000000 | x << 8 | y.
void fillPattern(IDirect3DSurface9* surface, UINT width, UINT height) {
    // The ASSERT returns early from this void function if the lock fails. A pixel at (2, 1) reads
    // 0xFF000201, so a copy shows which source pixel landed where; the pattern stays readable only
    // for sizes up to 256.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            const DWORD c = 0xFF000000u | (x << 8) | y;
            // Rows are addressed through the locked Pitch, which may exceed width * 4. Every pixel
            // is written as 4 bytes, so only 32-bit formats suit this fill.
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * static_cast<UINT>(locked.Pitch) +
                            x * 4,
                        &c, 4);
        }
    surface->UnlockRect();
}

class TraceCopyTest : public TraceDeviceTest {
protected:
    // The target is created lockable so fillPattern can lock it. It uses EXPECT rather than ASSERT
    // because the helper returns a value.
    IDirect3DSurface9* renderTarget(UINT w, UINT h, D3DFORMAT format = D3DFMT_A8R8G8B8) {
        IDirect3DSurface9* s = nullptr;
        EXPECT_EQ(device->CreateRenderTarget(w, h, format, D3DMULTISAMPLE_NONE, 0, TRUE, &s, nullptr),
                  D3D_OK);
        return s;
    }
    // Offscreen plain surface in the given pool, used for system-memory sources, readbacks and the
    // per-format cases.
    IDirect3DSurface9* plain(UINT w, UINT h, D3DPOOL pool, D3DFORMAT format = D3DFMT_A8R8G8B8) {
        IDirect3DSurface9* s = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(w, h, format, pool, &s, nullptr), D3D_OK);
        return s;
    }
};

TEST_F(TraceCopyTest, StretchRectCopiesEqualSizesExactly) {
    IDirect3DSurface9* src = renderTarget(8, 8);
    IDirect3DSurface9* dst = renderTarget(8, 8, D3DFMT_X8R8G8B8);
    fillPattern(src, 8, 8);
    const RECT from{2, 1, 6, 5};
    const RECT to{0, 0, 4, 4};
    // Both rectangles are 4x4, so nothing scales. Destination (0, 0) takes source (2, 1), giving
    // 0xFF000201, and (3, 3) takes (5, 4), giving 0xFF000504.
    ASSERT_EQ(device->StretchRect(src, &from, dst, &to, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(traceReadPixel(*tracePixels(dst), 0, 0), 0xFF000201u);
    EXPECT_EQ(traceReadPixel(*tracePixels(dst), 3, 3), 0xFF000504u);
    EXPECT_EQ(traceReadPixel(*tracePixels(dst), 4, 4), 0xFF000000u); // outside the rectangle: untouched
    src->Release();
    dst->Release();
}

TEST_F(TraceCopyTest, StretchRectScalesWithPointAndLinearFilters) {
    IDirect3DSurface9* src = renderTarget(2, 1);
    D3DLOCKED_RECT locked{};
    // The source is one black pixel followed by one white pixel.
    src->LockRect(&locked, nullptr, 0);
    const DWORD pixels[2] = {0xFF000000u, 0xFFFFFFFFu};
    std::memcpy(locked.pBits, pixels, 8);
    src->UnlockRect();

    IDirect3DSurface9* dst = renderTarget(4, 1);
    // Null rectangles stretch the whole 2x1 source over the 4x1 target. Point filtering takes the
    // nearest source pixel, so the two ends stay pure black and pure white.
    ASSERT_EQ(device->StretchRect(src, nullptr, dst, nullptr, D3DTEXF_POINT), D3D_OK);
    const TracePixels& out = *tracePixels(dst);
    EXPECT_EQ(traceReadPixel(out, 0, 0), 0xFF000000u);
    EXPECT_EQ(traceReadPixel(out, 3, 0), 0xFFFFFFFFu);

    ASSERT_EQ(device->StretchRect(src, nullptr, dst, nullptr, D3DTEXF_LINEAR), D3D_OK);
    // Pixel centres 0.5 .. 3.5 map to source positions -0.25, 0.25, 0.75, 1.25:
    // the inner two blend a quarter and three quarters of the way.
    EXPECT_EQ(traceReadPixel(out, 0, 0), 0xFF000000u);
    // Only the blue byte is checked: 255 x 0.25 = 63.75 reads as 64 and 255 x 0.75 = 191.25 as
    // 191. The outer positions, -0.25 and 1.25, read as the pure end colours.
    EXPECT_EQ(traceReadPixel(out, 1, 0) & 0xFFu, 64u);
    EXPECT_EQ(traceReadPixel(out, 2, 0) & 0xFFu, 191u);
    EXPECT_EQ(traceReadPixel(out, 3, 0), 0xFFFFFFFFu);
    src->Release();
    dst->Release();
}

TEST_F(TraceCopyTest, StretchRectIntoARenderTargetTextureLevel) {
    // The copy-from-back-buffer path: current target into level 0 of a
    // render-target texture.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0);
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                          nullptr);
    IDirect3DSurface9* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    IDirect3DSurface9* target = nullptr;
    device->GetRenderTarget(0, &target);
    // Null rectangles stretch the whole back buffer onto the 16x16 level. The clear made it one
    // colour, so any destination pixel, here (8, 8), must hold that colour.
    ASSERT_EQ(device->StretchRect(target, nullptr, level, nullptr, D3DTEXF_LINEAR), D3D_OK);
    EXPECT_EQ(traceReadPixel(*tracePixels(texture, 0), 8, 8), 0xFF336699u);

    // A managed texture cannot be a StretchRect destination.
    IDirect3DTexture9* managed = nullptr;
    device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr);
    IDirect3DSurface9* managedLevel = nullptr;
    managed->GetSurfaceLevel(0, &managedLevel);
    // Under strict rules a managed-pool level is refused; setStrictRules(false) lets the same copy
    // through, and the colour arrives.
    EXPECT_EQ(device->StretchRect(target, nullptr, managedLevel, nullptr, D3DTEXF_LINEAR),
              D3DERR_INVALIDCALL);
    device->setStrictRules(false);
    EXPECT_EQ(device->StretchRect(target, nullptr, managedLevel, nullptr, D3DTEXF_LINEAR), D3D_OK);
    EXPECT_EQ(traceReadPixel(*tracePixels(managed, 0), 0, 0), 0xFF336699u);

    // Rectangles outside either surface fail.
    const RECT outside{0, 0, 65, 8};
    // A right edge of 65 lies past the fixture's back buffer, which is 64 pixels wide.
    EXPECT_EQ(device->StretchRect(target, &outside, level, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    managedLevel->Release();
    managed->Release();
    target->Release();
    level->Release();
    texture->Release();
}

TEST_F(TraceCopyTest, UpdateSurfaceGoesFromSystemMemoryToVideoMemory) {
    IDirect3DSurface9* src = plain(8, 8, D3DPOOL_SYSTEMMEM);
    IDirect3DSurface9* dst = plain(8, 8, D3DPOOL_DEFAULT);
    fillPattern(src, 8, 8);
    const RECT from{4, 4, 8, 8};
    const POINT at{1, 2};
    // The 4x4 block from (4, 4) lands with its corner at (1, 2). So (1, 2) reads source (4, 4) as
    // 0xFF000404, (4, 5) reads source (7, 7) as 0xFF000707, and (0, 0) outside the block stays 0.
    ASSERT_EQ(device->UpdateSurface(src, &from, dst, &at), D3D_OK);
    EXPECT_EQ(traceReadPixel(*tracePixels(dst), 1, 2), 0xFF000404u);
    EXPECT_EQ(traceReadPixel(*tracePixels(dst), 4, 5), 0xFF000707u);
    EXPECT_EQ(traceReadPixel(*tracePixels(dst), 0, 0), 0u);
    // A destination point that pushes the rectangle out fails.
    const POINT tooFar{6, 0};
    // At x = 6 the 4-wide block would reach x = 10 on an 8-wide surface.
    EXPECT_EQ(device->UpdateSurface(src, &from, dst, &tooFar), D3DERR_INVALIDCALL);
    // The other direction breaks the pool rule.
    EXPECT_EQ(device->UpdateSurface(dst, nullptr, src, nullptr), D3DERR_INVALIDCALL);
    // Formats must match.
    IDirect3DSurface9* other = plain(8, 8, D3DPOOL_DEFAULT, D3DFMT_R5G6B5);
    EXPECT_EQ(device->UpdateSurface(src, nullptr, other, nullptr), D3DERR_INVALIDCALL);
    other->Release();
    src->Release();
    dst->Release();
}

TEST_F(TraceCopyTest, UpdateSurfaceBetweenManagedTextureLevelsNeedsRelaxedRules) {
    IDirect3DTexture9* a = nullptr;
    IDirect3DTexture9* b = nullptr;
    device->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &a, nullptr);
    device->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &b, nullptr);
    D3DLOCKED_RECT locked{};
    a->LockRect(0, &locked, nullptr, 0);
    // Fills all four rows of level 0, Pitch bytes each, with 0x5A.
    std::memset(locked.pBits, 0x5A, static_cast<std::size_t>(locked.Pitch) * 4);
    a->UnlockRect(0);
    IDirect3DSurface9* sa = nullptr;
    IDirect3DSurface9* sb = nullptr;
    a->GetSurfaceLevel(0, &sa);
    b->GetSurfaceLevel(0, &sb);
    // Strict rules refuse a managed-to-managed copy and must leave b untouched, so its first byte
    // is still 0.
    EXPECT_EQ(device->UpdateSurface(sa, nullptr, sb, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(tracePixels(b, 0)->bytes[0], 0);
    device->setStrictRules(false);
    EXPECT_EQ(device->UpdateSurface(sa, nullptr, sb, nullptr), D3D_OK);
    // With relaxed rules, b's whole level matches a's byte for byte.
    EXPECT_EQ(tracePixels(b, 0)->bytes, tracePixels(a, 0)->bytes);
    sa->Release();
    sb->Release();
    a->Release();
    b->Release();
}

TEST_F(TraceCopyTest, UpdateTextureAndGetRenderTargetData) {
    IDirect3DTexture9* staging = nullptr;
    // A level count of 0 asks for a full chain: 8x8 gives 8, 4, 2, 1 and the 4x4 video texture
    // gives 4, 2, 1.
    device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging, nullptr);
    IDirect3DTexture9* video = nullptr;
    device->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &video, nullptr);
    D3DLOCKED_RECT locked{};
    staging->LockRect(1, &locked, nullptr, 0);
    // These 16 bytes are the first row of four texels in the 4x4 level 1.
    std::memset(locked.pBits, 0x77, 16);
    staging->UnlockRect(1);
    // The destination's top level matches the source's level 1.
    ASSERT_EQ(device->UpdateTexture(staging, video), D3D_OK);
    EXPECT_EQ(tracePixels(video, 0)->bytes[0], 0x77);
    // Copying from the default pool back to system memory breaks the pool rule.
    EXPECT_EQ(device->UpdateTexture(video, staging), D3DERR_INVALIDCALL);
    staging->Release();
    video->Release();

    IDirect3DSurface9* target = renderTarget(4, 4);
    // An alpha of 0x80 on an A8R8G8B8 target must survive the readback unchanged.
    device->ColorFill(target, nullptr, 0x80112233u);
    IDirect3DSurface9* readback = plain(4, 4, D3DPOOL_SYSTEMMEM);
    ASSERT_EQ(device->GetRenderTargetData(target, readback), D3D_OK);
    EXPECT_EQ(traceReadPixel(*tracePixels(readback), 3, 3), 0x80112233u);
    IDirect3DSurface9* wrongSize = plain(2, 2, D3DPOOL_SYSTEMMEM);
    // The readback surface must match the target's 4x4 size.
    EXPECT_EQ(device->GetRenderTargetData(target, wrongSize), D3DERR_INVALIDCALL);
    wrongSize->Release();
    readback->Release();
    target->Release();
}

TEST_F(TraceCopyTest, UpdateTextureCopiesVolumesRowByRowAcrossDifferentPitches) {
    IDirect3DVolumeTexture9* staging = nullptr;
    ASSERT_EQ(
        device->CreateVolumeTexture(4, 4, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging, nullptr),
        D3D_OK);
    // The padding is set only after the staging volume exists. The video volume's rows become 4 x
    // 4 + 8 = 24 bytes, so the two volumes have different pitches, and copying a whole slice as
    // one block would misplace the marker.
    device->setPitchPadding(8);
    IDirect3DVolumeTexture9* video = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(4, 4, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &video, nullptr),
              D3D_OK);
    D3DLOCKED_BOX box{};
    staging->LockBox(0, &box, nullptr, 0);
    // Texel (1, 2, 1) of the source.
    const DWORD marker = 0xFFC0FFEEu;
    // Offset of texel (1, 2, 1): one slice pitch, two row pitches, then 4 bytes for x = 1.
    std::memcpy(static_cast<std::uint8_t*>(box.pBits) + box.SlicePitch + 2 * box.RowPitch + 4, &marker, 4);
    staging->UnlockBox(0);
    ASSERT_EQ(device->UpdateTexture(staging, video), D3D_OK);
    const TracePixels& out = *tracePixels(video, 0);
    EXPECT_EQ(out.pitch, 24u);
    DWORD got = 0;
    // offsetOf uses the destination's own pitches, so the marker is found only if each row was
    // copied to its padded position.
    std::memcpy(&got, out.bytes.data() + out.offsetOf(1, 2, 1), 4);
    EXPECT_EQ(got, marker);
    staging->Release();
    video->Release();
}

TEST_F(TraceCopyTest, ColorFillAndClearConvertTheColourToTheFormat) {
    struct Case {
        D3DFORMAT format;
        D3DCOLOR fill;
        D3DCOLOR readBack;
    };
    // X8R8G8B8 has no alpha and reads back as 0xFF. The 16-bit cases use values that survive the
    // round trip: full or zero channels for R5G6B5 and A1R5G5B5, and the nibble pairs 0x88, 0x44,
    // 0xCC, 0x00 for A4R4G4B4.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 0x80FF4020u, 0x80FF4020u}, {D3DFMT_X8R8G8B8, 0x00FF4020u, 0xFFFF4020u},
        {D3DFMT_R5G6B5, 0xFFFF0000u, 0xFFFF0000u},   {D3DFMT_A1R5G5B5, 0x00FFFFFFu, 0x00FFFFFFu},
        {D3DFMT_A4R4G4B4, 0x8844CC00u, 0x8844CC00u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Plain surfaces in video memory: the 16-bit formats with alpha are
        // not render-target formats of the device.
        IDirect3DSurface9* target = plain(4, 4, D3DPOOL_DEFAULT, c.format);
        const RECT rect{1, 1, 3, 3};
        ASSERT_EQ(device->ColorFill(target, &rect, c.fill), D3D_OK);
        EXPECT_EQ(traceReadPixel(*tracePixels(target), 2, 2), c.readBack);
        // Pixel (0, 0) lies outside the fill rectangle, so its colour bits stay 0. Alpha is masked
        // off because formats without alpha read it back as 0xFF.
        EXPECT_EQ(traceReadPixel(*tracePixels(target), 0, 0) & 0x00FFFFFFu, 0u);
        target->Release();
    }

    // Clear writes the render target inside the viewport only.
    const D3DVIEWPORT9 vp{10, 0, 4, 4, 0.0f, 1.0f};
    // This viewport spans x 10 to 13 and y 0 to 3.
    device->SetViewport(&vp);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFABCDEFu, 1.0f, 0);
    EXPECT_EQ(traceReadPixel(*tracePixels(device->backBuffer()), 11, 1), 0xFFABCDEFu);
    // x = 9 lies left of the viewport and keeps the back buffer's earlier black.
    EXPECT_EQ(traceReadPixel(*tracePixels(device->backBuffer()), 9, 1), 0xFF000000u);
    const D3DRECT rect{0, 0, 12, 12};
    // The rectangle is clipped to the viewport, so only x 10 and 11 change. (11, 1) takes the new
    // colour while (12, 1) keeps the old one.
    device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF010203u, 1.0f, 0);
    EXPECT_EQ(traceReadPixel(*tracePixels(device->backBuffer()), 11, 1), 0xFF010203u);
    EXPECT_EQ(traceReadPixel(*tracePixels(device->backBuffer()), 12, 1), 0xFFABCDEFu);
    // A count of 1 with no rectangle array is invalid.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // Rectangles with a count of 0 are ignored: the whole viewport clears.
    EXPECT_EQ(device->Clear(0, &rect, D3DCLEAR_TARGET, 0xFF000001u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(traceReadPixel(*tracePixels(device->backBuffer()), 13, 3), 0xFF000001u);
    // Clears go to the current render target, not the back buffer.
    IDirect3DSurface9* target = renderTarget(4, 4);
    device->SetRenderTarget(0, target);
    // The target is 4x4, so (3, 3) is reachable only if SetRenderTarget moved the viewport onto
    // the new target. The back buffer's (13, 3) must keep its earlier colour.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    EXPECT_EQ(traceReadPixel(*tracePixels(target), 3, 3), 0xFF0000FFu);
    EXPECT_EQ(traceReadPixel(*tracePixels(device->backBuffer()), 13, 3), 0xFF000001u);
    // The back buffer goes back as target 0 before this test's target is released.
    device->SetRenderTarget(0, device->backBuffer());
    target->Release();
}

} // namespace

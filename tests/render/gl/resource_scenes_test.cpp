// Textures of each kind and format, render targets, surface copies,
// vertex and index buffers, texture coordinate transforms and vertex
// blending.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/gl/scene_util.h"
#include "render/harness/render_harness.h"

namespace dp::render {
namespace {

using namespace dp::render::test;

class ResourceScenes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.ok()) << dev.error();
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
    // Fills level 0 of a 2D texture with 32-bit texels given row by row.
    static void fill32(IDirect3DTexture9* t, const std::vector<D3DCOLOR>& texels, int width) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (size_t i = 0; i < texels.size(); ++i)
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + (i / width) * lr.Pitch + (i % width) * 4, &texels[i], 4);
        ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    }
    void drawTextured(IDirect3DBaseTexture9* t, float x1, float y1, float x2, float y2) {
        VertexRhwTex q[4];
        rhwTexQuad(q, x1, y1, x2, y2);
        dev->SetTexture(0, t);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetFVF(kFvfRhwTex);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]), D3D_OK);
    }
    OffscreenDevice dev{128, 128, true, D3DFMT_A8R8G8B8};
};

// Draw into a texture (the viewport follows the target), then draw the
// texture upright on the screen.
TEST_F(ResourceScenes, RenderToTextureThenDrawIt) {
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(dev->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &surface), D3D_OK);
    ASSERT_EQ(dev->GetRenderTarget(0, &backBuffer), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(0, surface), D3D_OK);
    D3DVIEWPORT9 vp{};
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 64u);
    EXPECT_EQ(vp.Height, 64u);
    IDirect3DSurface9* noDepth = nullptr;
    dev->GetDepthStencilSurface(&noDepth);
    dev->SetDepthStencilSurface(nullptr);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    VertexRhw left[4], top[4];
    rhwQuad(left, 0, 0, 32, 64, 0xFFFF0000);
    rhwQuad(top, 32, 0, 64, 16, 0xFF00FF00);
    dev->SetFVF(kFvfRhw);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, left, sizeof(VertexRhw));
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, top, sizeof(VertexRhw));
    ASSERT_EQ(dev->SetRenderTarget(0, backBuffer), D3D_OK);
    dev->SetDepthStencilSurface(noDepth);
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 128u);
    drawTextured(rt, 0, 0, 128, 128);
    const Image img = dev.capture();
    EXPECT_EQ(img.at(0, 0), Rgba(255, 0, 0));
    EXPECT_EQ(img.at(63, 127), Rgba(255, 0, 0));
    EXPECT_EQ(img.at(64, 0), Rgba(0, 255, 0));   // the strip drawn at the top stays at the top
    EXPECT_EQ(img.at(127, 31), Rgba(0, 255, 0));
    EXPECT_EQ(img.at(64, 32), Rgba(0, 0, 255));
    EXPECT_EQ(img.at(127, 127), Rgba(0, 0, 255));
    EXPECT_TRUE(matchesGolden(img, "render_to_texture"));
    dev->SetTexture(0, nullptr);
    if (noDepth) noDepth->Release();
    backBuffer->Release();
    surface->Release();
    rt->Release();
}

// StretchRect with point filtering doubles each pixel; GetRenderTargetData
// brings the target back to memory with Direct3D's byte order.
TEST_F(ResourceScenes, StretchRectAndRenderTargetData) {
    IDirect3DSurface9* rt = nullptr;
    ASSERT_EQ(dev->CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
    const RECT tl{0, 0, 16, 16}, tr{16, 0, 32, 16}, bl{0, 16, 16, 32}, br{16, 16, 32, 32};
    dev->ColorFill(rt, &tl, 0xFFFF0000);
    dev->ColorFill(rt, &tr, 0xFF00FF00);
    dev->ColorFill(rt, &bl, 0xFF0000FF);
    dev->ColorFill(rt, &br, 0x80FFFFFF);
    IDirect3DSurface9* bb = nullptr;
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    const RECT dst{0, 0, 64, 64};
    ASSERT_EQ(dev->StretchRect(rt, nullptr, bb, &dst, D3DTEXF_POINT), D3D_OK);
    const Image img = dev.capture();
    EXPECT_EQ(img.at(0, 0), Rgba(255, 0, 0));
    EXPECT_EQ(img.at(31, 31), Rgba(255, 0, 0));
    EXPECT_EQ(img.at(32, 0), Rgba(0, 255, 0));
    EXPECT_EQ(img.at(0, 32), Rgba(0, 0, 255));
    EXPECT_EQ(img.at(63, 63), Rgba(255, 255, 255, 128));
    EXPECT_EQ(img.at(64, 64), Rgba(0, 0, 0));
    EXPECT_TRUE(matchesGolden(img, "stretch_rect"));

    IDirect3DSurface9* sys = nullptr;
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    ASSERT_EQ(dev->GetRenderTargetData(rt, sys), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto texel = [&](int x, int y) {
        D3DCOLOR c;
        std::memcpy(&c, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        return c;
    };
    EXPECT_EQ(texel(0, 0), 0xFFFF0000u);  // row 0 is the top row
    EXPECT_EQ(texel(20, 0), 0xFF00FF00u);
    EXPECT_EQ(texel(0, 20), 0xFF0000FFu);
    EXPECT_EQ(texel(31, 31), 0x80FFFFFFu);
    sys->UnlockRect();
    // Out-of-range rectangles are refused.
    const RECT bad{0, 0, 33, 10};
    EXPECT_EQ(dev->StretchRect(rt, &bad, bb, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    sys->Release();
    bb->Release();
    rt->Release();
}

// UpdateSurface copies a system-memory rectangle into a default-pool texture.
TEST_F(ResourceScenes, UpdateSurfaceCopiesARectangle) {
    IDirect3DSurface9* sys = nullptr;
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(sys->LockRect(&lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const D3DCOLOR c = 0xFF00FF00;
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &c, 4);
        }
    sys->UnlockRect();
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    tex->GetSurfaceLevel(0, &level);
    dev->ColorFill(level, nullptr, 0xFFFF0000);
    const RECT src{0, 0, 4, 4};
    const POINT at{4, 0};
    ASSERT_EQ(dev->UpdateSurface(sys, &src, level, &at), D3D_OK);
    drawTextured(tex, 0, 0, 128, 128);
    const Image img = dev.capture();
    EXPECT_EQ(img.at(10, 10), Rgba(255, 0, 0));
    EXPECT_EQ(img.at(100, 10), Rgba(0, 255, 0));
    EXPECT_EQ(img.at(100, 100), Rgba(255, 0, 0));
    dev->SetTexture(0, nullptr);
    level->Release();
    tex->Release();
    sys->Release();
}

// Each surface format uploads with Direct3D's byte layout and reads back
// as Direct3D samples it.
TEST_F(ResourceScenes, TextureFormats) {
    struct Case {
        const char* name;
        D3DFORMAT format;
        uint32_t bits;  // one texel, little-endian
        int bytes;
        Rgba expected;
    };
    const Case cases[] = {
        {"A8R8G8B8", D3DFMT_A8R8G8B8, 0x80112233, 4, Rgba(0x11, 0x22, 0x33, 0x80)},
        {"X8R8G8B8 alpha is one", D3DFMT_X8R8G8B8, 0x00112233, 4, Rgba(0x11, 0x22, 0x33, 255)},
        {"R5G6B5", D3DFMT_R5G6B5, 0xF800, 2, Rgba(255, 0, 0, 255)},
        {"R5G6B5 green", D3DFMT_R5G6B5, 0x07E0, 2, Rgba(0, 255, 0, 255)},
        {"A1R5G5B5", D3DFMT_A1R5G5B5, 0x801F, 2, Rgba(0, 0, 255, 255)},
        {"A1R5G5B5 transparent", D3DFMT_A1R5G5B5, 0x7C00, 2, Rgba(255, 0, 0, 0)},
        {"A4R4G4B4", D3DFMT_A4R4G4B4, 0x8F0F, 2, Rgba(255, 0, 255, 136)},
        {"L8", D3DFMT_L8, 0x40, 1, Rgba(64, 64, 64, 255)},
        {"A8", D3DFMT_A8, 0x40, 1, Rgba(0, 0, 0, 64)},
        {"A8L8", D3DFMT_A8L8, 0x8040, 2, Rgba(64, 64, 64, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        std::memcpy(lr.pBits, &c.bits, static_cast<size_t>(c.bytes));
        t->UnlockRect(0);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
        drawTextured(t, 0, 0, 128, 128);
        EXPECT_TRUE(pixelNear(dev.capture().at(64, 64), c.expected, 1));
        dev->SetTexture(0, nullptr);
        t->Release();
    }
}

// One DXT1 block: colour 0 red, colour 1 blue, the texels pick 0, 1 and
// the two blends 2/3 red + 1/3 blue and 1/3 red + 2/3 blue.
void dxt1Block(uint8_t b[8]) {
    const uint16_t red = 0xF800, blue = 0x001F;
    std::memcpy(b, &red, 2);
    std::memcpy(b + 2, &blue, 2);
    // Row 0: indices 0, 1, 2, 3 (two bits each, texel 0 lowest).
    b[4] = 0 | (1 << 2) | (2 << 4) | (3 << 6);
    b[5] = b[6] = b[7] = 0;
}

TEST_F(ResourceScenes, Dxt1TextureSamples) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    dxt1Block(static_cast<uint8_t*>(lr.pBits));
    t->UnlockRect(0);
    drawTextured(t, 0, 0, 128, 128);
    const Image img = dev.capture();
    EXPECT_TRUE(pixelNear(img.at(16, 16), Rgba(255, 0, 0), 1));
    EXPECT_TRUE(pixelNear(img.at(48, 16), Rgba(0, 0, 255), 1));
    EXPECT_TRUE(pixelNear(img.at(80, 16), Rgba(170, 0, 85), 3));
    EXPECT_TRUE(pixelNear(img.at(112, 16), Rgba(85, 0, 170), 3));
    EXPECT_TRUE(pixelNear(img.at(16, 100), Rgba(255, 0, 0), 1));
    dev->SetTexture(0, nullptr);
    t->Release();
}

// The same block decompressed on upload, as on drivers without S3TC.
TEST(ResourceScenesNoS3tc, Dxt1DecompressedOnUpload) {
    setenv("DP_GL_NO_S3TC", "1", 1);
    OffscreenDevice dev;
    unsetenv("DP_GL_NO_S3TC");
    ASSERT_TRUE(dev.ok()) << dev.error();
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    dxt1Block(static_cast<uint8_t*>(lr.pBits));
    t->UnlockRect(0);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    VertexRhwTex q[4];
    rhwTexQuad(q, 0, 0, 128, 128);
    dev->SetTexture(0, t);
    dev->SetFVF(kFvfRhwTex);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]);
    const Image img = dev.capture();
    EXPECT_TRUE(pixelNear(img.at(16, 16), Rgba(255, 0, 0), 1));
    EXPECT_TRUE(pixelNear(img.at(48, 16), Rgba(0, 0, 255), 1));
    EXPECT_TRUE(pixelNear(img.at(80, 16), Rgba(170, 0, 85), 3));
    dev->SetTexture(0, nullptr);
    t->Release();
}

struct VertexRhwTex3 {
    float x, y, z, rhw;
    float u, v, w;
};
constexpr DWORD kFvfRhwTex3 = D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0);

void drawTex3Quad(IDirect3DDevice9* d, float x1, float y1, float x2, float y2, float u, float v, float w) {
    const VertexRhwTex3 q[4] = {{x1, y1, 0.5f, 1, u, v, w}, {x2, y1, 0.5f, 1, u, v, w}, {x1, y2, 0.5f, 1, u, v, w},
                                {x2, y2, 0.5f, 1, u, v, w}};
    d->SetFVF(kFvfRhwTex3);
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]);
}

// Each face of a cube map is found by its direction.
TEST_F(ResourceScenes, CubeTextureFaces) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(dev->CreateCubeTexture(2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    const D3DCOLOR colors[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (int f = 0; f < 6; ++f) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(f), 0, &lr, nullptr, 0), D3D_OK);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &colors[f], 4);
        cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(f), 0);
    }
    dev->SetTexture(0, cube);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    const float dirs[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f)
        drawTex3Quad(dev.device(), static_cast<float>(f * 20), 0, static_cast<float>(f * 20 + 20), 20, dirs[f][0],
                     dirs[f][1], dirs[f][2]);
    const Image img = dev.capture();
    for (int f = 0; f < 6; ++f) {
        const D3DCOLOR c = colors[f];
        EXPECT_EQ(img.at(f * 20 + 10, 10), Rgba((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF)) << "face " << f;
    }
    EXPECT_TRUE(matchesGolden(img, "cube_faces"));
    dev->SetTexture(0, nullptr);
    cube->Release();
}

// A volume texture's slices are picked by the third coordinate.
TEST_F(ResourceScenes, VolumeTextureSlices) {
    IDirect3DVolumeTexture9* vol = nullptr;
    ASSERT_EQ(dev->CreateVolumeTexture(1, 1, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &vol, nullptr), D3D_OK);
    D3DLOCKED_BOX box;
    ASSERT_EQ(vol->LockBox(0, &box, nullptr, 0), D3D_OK);
    const D3DCOLOR red = 0xFFFF0000, green = 0xFF00FF00;
    std::memcpy(box.pBits, &red, 4);
    std::memcpy(static_cast<uint8_t*>(box.pBits) + box.SlicePitch, &green, 4);
    vol->UnlockBox(0);
    dev->SetTexture(0, vol);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    drawTex3Quad(dev.device(), 0, 0, 64, 64, 0.5f, 0.5f, 0.25f);
    drawTex3Quad(dev.device(), 64, 0, 128, 64, 0.5f, 0.5f, 0.75f);
    const Image img = dev.capture();
    EXPECT_EQ(img.at(32, 32), Rgba(255, 0, 0));
    EXPECT_EQ(img.at(96, 32), Rgba(0, 255, 0));
    dev->SetTexture(0, nullptr);
    vol->Release();
}

// Vertex and index buffers, with a stream offset and a base vertex.
TEST_F(ResourceScenes, VertexAndIndexBuffers) {
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(8 * sizeof(VertexRhw), D3DUSAGE_WRITEONLY, kFvfRhw, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    VertexRhw* v = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0), D3D_OK);
    rhwQuad(v, 0, 0, 64, 64, 0xFFFF0000);
    rhwQuad(v + 4, 64, 64, 128, 128, 0xFF00FF00);
    vb->Unlock();
    uint16_t* idx = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0), D3D_OK);
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(idx, quad, sizeof quad);
    ib->Unlock();
    dev->SetFVF(kFvfRhw);
    dev->SetStreamSource(0, vb, 0, sizeof(VertexRhw));
    dev->SetIndices(ib);
    ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);  // base vertex 4: green
    dev->SetStreamSource(0, vb, 0, sizeof(VertexRhw));
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);  // red
    // Reading past the end of the buffer is refused, not drawn.
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 6, 2), D3DERR_INVALIDCALL);
    const Image img = dev.capture();
    EXPECT_EQ(img.at(10, 10), Rgba(255, 0, 0));
    EXPECT_EQ(img.at(100, 100), Rgba(0, 255, 0));
    EXPECT_EQ(img.at(100, 10), Rgba(0, 0, 0));
    dev->SetStreamSource(0, nullptr, 0, 0);
    dev->SetIndices(nullptr);
    ib->Release();
    vb->Release();
}

// Texture coordinate generation and transforms on transformed vertices:
// a 2 x 1 texture, left texel red, right texel green.
TEST_F(ResourceScenes, TextureTransforms) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    fill32(t, {0xFFFF0000, 0xFF00FF00}, 2);
    const D3DMATRIX id = identityMatrix(), proj = orthoLH(2, 2, 0, 10);
    dev->SetTransform(D3DTS_WORLD, &id);
    dev->SetTransform(D3DTS_VIEW, &id);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    struct V {
        float x, y, z, u, v;
    };
    const V q[4] = {{-1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}, {-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1}};
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    struct Case {
        const char* name;
        DWORD tci, flags;
        D3DMATRIX m;
        Rgba left, right;
    };
    D3DMATRIX shiftHalf = identityMatrix();  // u' = 0.5 u + 0.5: the third row translates 2D coordinates
    shiftHalf._11 = 0.5f;
    shiftHalf._31 = 0.5f;
    D3DMATRIX fromPosition = identityMatrix();  // u' = 0.5 x + 0.5 from the camera-space position
    fromPosition._11 = 0.5f;
    fromPosition._41 = 0.5f;
    D3DMATRIX projected = identityMatrix();  // (u, v, 1) -> (u, v, 2), divided by the third: u / 2
    projected._33 = 2.0f;
    const Case cases[] = {
        {"no transform", 0, D3DTTFF_DISABLE, identityMatrix(), Rgba(255, 0, 0), Rgba(0, 255, 0)},
        {"COUNT2 with third-row translation", 0, D3DTTFF_COUNT2, shiftHalf, Rgba(0, 255, 0), Rgba(0, 255, 0)},
        {"camera-space position", D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT2, fromPosition, Rgba(255, 0, 0),
         Rgba(0, 255, 0)},
        // u / 2 at pixel 108 is 0.42: still the red texel (without the division, green).
        {"COUNT3 projected", 0, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, projected, Rgba(255, 0, 0), Rgba(255, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.tci);
        dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.flags);
        dev->SetTransform(D3DTS_TEXTURE0, &c.m);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]);
        const Image img = dev.capture();
        EXPECT_EQ(img.at(20, 64), c.left);
        EXPECT_EQ(img.at(108, 64), c.right);
    }
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    dev->SetTexture(0, nullptr);
    t->Release();
}

// Address modes outside [0, 1] with point sampling: a 2 x 1 texture (red,
// green) on a quad from x 0 to 128 whose u runs from -1 to 2, so pixel x
// has u = -1 + 3x / 128 and samples texel floor(2u). Pixels 11, 32, 53, 75,
// 96 and 117 have u = -0.74, -0.25, 0.24, 0.76, 1.25, 1.74: texels -2, -1,
// 0, 1, 2, 3. WRAP repeats (R G R G R G), MIRROR reflects every other copy
// (G R R G G R), CLAMP repeats the edge texels (R R R G G G), BORDER gives
// the border colour outside (B B R G B B), MIRRORONCE reflects about 0 and
// then clamps (G R R G G G).
TEST_F(ResourceScenes, TextureAddressModes) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    fill32(t, {0xFFFF0000, 0xFF00FF00}, 2);
    const Rgba R(255, 0, 0), G(0, 255, 0), B(0, 0, 255);
    struct Case {
        const char* name;
        DWORD mode;
        Rgba expected[6];
    };
    const Case cases[] = {
        {"WRAP", D3DTADDRESS_WRAP, {R, G, R, G, R, G}},
        {"MIRROR", D3DTADDRESS_MIRROR, {G, R, R, G, G, R}},
        {"CLAMP", D3DTADDRESS_CLAMP, {R, R, R, G, G, G}},
        {"BORDER", D3DTADDRESS_BORDER, {B, B, R, G, B, B}},
        {"MIRRORONCE", D3DTADDRESS_MIRRORONCE, {G, R, R, G, G, G}},
    };
    const int pixels[6] = {11, 32, 53, 75, 96, 117};
    const VertexRhwTex q[4] = {{0, 0, 0.5f, 1, -1, 0.5f}, {128, 0, 0.5f, 1, 2, 0.5f}, {0, 128, 0.5f, 1, -1, 0.5f},
                               {128, 128, 0.5f, 1, 2, 0.5f}};
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    dev->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0xFF0000FF);
    dev->SetFVF(kFvfRhwTex);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSV, c.mode);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]), D3D_OK);
        const Image img = dev.capture();
        for (int i = 0; i < 6; ++i) EXPECT_EQ(img.at(pixels[i], 64), c.expected[i]) << "pixel " << pixels[i];
    }
    dev->SetTexture(0, nullptr);
    t->Release();
}

// Bilinear filtering with texel centres at (i + 0.5) / width: the same 2 x 1
// texture over u 0..1, so pixel x samples at texel coordinate x / 64 - 0.5.
// Pixel 0 (-0.5) is half way between texel -1 and texel 0, pixel 16 (-0.25)
// a quarter of texel -1, pixel 64 (0.5) half way between red and green,
// pixel 120 (1.375) 0.625 of texel 1 and 0.375 of texel 2. Under WRAP
// texel -1 is green and texel 2 red; under CLAMP they are red and green.
TEST_F(ResourceScenes, BilinearFilteringBetweenTexelCentres) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    fill32(t, {0xFFFF0000, 0xFF00FF00}, 2);
    struct Case {
        const char* name;
        DWORD mode;
        Rgba expected[4];
    };
    const Case cases[] = {
        {"WRAP", D3DTADDRESS_WRAP, {Rgba(128, 128, 0), Rgba(191, 64, 0), Rgba(128, 128, 0), Rgba(96, 159, 0)}},
        {"CLAMP", D3DTADDRESS_CLAMP, {Rgba(255, 0, 0), Rgba(255, 0, 0), Rgba(128, 128, 0), Rgba(0, 255, 0)}},
    };
    const int pixels[4] = {0, 16, 64, 120};
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
        drawTextured(t, 0, 0, 128, 128);
        const Image img = dev.capture();
        // Filter weights are kept to 8 bits or less by the hardware: within 2.
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(pixelNear(img.at(pixels[i], 64), c.expected[i], 2)) << "pixel " << pixels[i];
    }
    dev->SetTexture(0, nullptr);
    t->Release();
}

// Pre-transformed vertices interpolate texture coordinates with their rhw
// (perspective-correct): a quad whose left side has rhw 1 and right side
// rhw 0.25, u from 0 to 1, over a 4 x 1 texture (red, green, blue, white).
// At screen fraction s, u = s * 0.25 / ((1 - s) * 1 + s * 0.25): pixel 64
// (s = 0.5) has u = 0.2, texel 0; pixel 96 (s = 0.75) u = 0.4286, texel 1;
// pixel 112 (s = 0.875) u = 0.6364, texel 2. Straight (affine)
// interpolation would give texels 2, 3 and 3.
TEST_F(ResourceScenes, XyzrhwTextureCoordinatesArePerspectiveCorrect) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    fill32(t, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}, 4);
    const VertexRhwTex q[4] = {{0, 0, 0.5f, 1, 0, 0.5f}, {128, 0, 0.5f, 0.25f, 1, 0.5f}, {0, 128, 0.5f, 1, 0, 0.5f},
                               {128, 128, 0.5f, 0.25f, 1, 0.5f}};
    dev->SetTexture(0, t);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetFVF(kFvfRhwTex);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]), D3D_OK);
    const Image img = dev.capture();
    EXPECT_EQ(img.at(64, 64), Rgba(255, 0, 0));
    EXPECT_EQ(img.at(96, 64), Rgba(0, 255, 0));
    EXPECT_EQ(img.at(112, 64), Rgba(0, 0, 255));
    dev->SetTexture(0, nullptr);
    t->Release();
}

// Two world matrices blended by one weight per vertex: the left vertices
// follow world 0 (moved left by 0.5), the right ones world 1 (moved right),
// so a quad from -0.25 to 0.25 spans -0.75 .. 0.75: pixels 16 to 111.
TEST_F(ResourceScenes, VertexBlendingWithTwoMatrices) {
    struct V {
        float x, y, z, w;
        D3DCOLOR c;
    };
    const V q[4] = {{-0.25f, 0.5f, 1, 1, 0xFFFFFFFF},
                    {0.25f, 0.5f, 1, 0, 0xFFFFFFFF},
                    {-0.25f, -0.5f, 1, 1, 0xFFFFFFFF},
                    {0.25f, -0.5f, 1, 0, 0xFFFFFFFF}};
    const D3DMATRIX id = identityMatrix(), proj = orthoLH(2, 2, 0, 10);
    const D3DMATRIX w0 = translation(-0.5f, 0, 0), w1 = translation(0.5f, 0, 0);
    dev->SetTransform(D3DTS_VIEW, &id);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    dev->SetTransform(D3DTS_WORLDMATRIX(0), &w0);
    dev->SetTransform(D3DTS_WORLDMATRIX(1), &w1);
    dev->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    dev->SetFVF(D3DFVF_XYZB1 | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]), D3D_OK);
    dev->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    const Image img = dev.capture();
    EXPECT_EQ(img.at(15, 64), Rgba(0, 0, 0));
    EXPECT_EQ(img.at(16, 64), Rgba(255, 255, 255));
    EXPECT_EQ(img.at(111, 64), Rgba(255, 255, 255));
    EXPECT_EQ(img.at(112, 64), Rgba(0, 0, 0));
    EXPECT_EQ(img.at(64, 31), Rgba(0, 0, 0));
    EXPECT_EQ(img.at(64, 32), Rgba(255, 255, 255));
    EXPECT_TRUE(matchesGolden(img, "vertex_blend_two_matrices"));
}

// A lit sphere, pole towards the camera, lit from the camera: the brightest
// pixel is the centre, at the full material colour, and brightness falls to
// the rim with N.L.
TEST_F(ResourceScenes, LitSphereBrightestAtTheCentre) {
    const int rings = 24, segments = 32;
    std::vector<VertexNormal> verts;
    std::vector<uint16_t> indices;
    for (int r = 0; r <= rings; ++r) {
        const float theta = 3.14159265f * static_cast<float>(r) / rings;  // from the pole at -z
        for (int s = 0; s <= segments; ++s) {
            const float phi = 2.0f * 3.14159265f * static_cast<float>(s) / segments;
            const float nx = std::sin(theta) * std::cos(phi), ny = std::sin(theta) * std::sin(phi), nz = -std::cos(theta);
            verts.push_back({nx, ny, nz, nx, ny, nz});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const uint16_t a = static_cast<uint16_t>(r * (segments + 1) + s), b = static_cast<uint16_t>(a + segments + 1);
            const uint16_t tri[6] = {a, b, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 1), b,
                                     static_cast<uint16_t>(b + 1)};
            indices.insert(indices.end(), tri, tri + 6);
        }
    const D3DMATRIX id = identityMatrix(), proj = orthoLH(2.5f, 2.5f, -10, 10);
    dev->SetTransform(D3DTS_WORLD, &id);
    dev->SetTransform(D3DTS_VIEW, &id);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    D3DMATERIAL9 m{};
    m.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    dev->SetMaterial(&m);
    D3DLIGHT9 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 1};
    l.Direction = {0, 0, 1};
    dev->SetLight(0, &l);
    dev->LightEnable(0, TRUE);
    dev->SetFVF(kFvfNormal);
    ASSERT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(verts.size()),
                                          static_cast<UINT>(indices.size() / 3), indices.data(), D3DFMT_INDEX16,
                                          verts.data(), sizeof(VertexNormal)),
              D3D_OK);
    const Image img = dev.capture();
    int best = 0, bx = 0, by = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            if (img.at(x, y).r > best) {
                best = img.at(x, y).r;
                bx = x;
                by = y;
            }
    EXPECT_GE(best, 253);
    EXPECT_NEAR(bx, 64, 3);
    EXPECT_NEAR(by, 64, 3);
    EXPECT_TRUE(pixelNear(img.at(64, 64), Rgba(255, 128, 64), 3));
    // Half way to the rim (x = 0.5 of radius 1) N.L = sqrt(0.75): 221 in red.
    EXPECT_NEAR(img.at(64 + 26, 64).r, 221, 4);
    EXPECT_EQ(img.at(2, 2), Rgba(0, 0, 0));
    EXPECT_TRUE(matchesGolden(img, "lit_sphere", 3));
}

// Mip levels made from level 0 (AUTOGENMIPMAP), read through MAXMIPLEVEL:
// the 1 x 1 level of a half red, half blue texture is their average.
TEST_F(ResourceScenes, AutoGeneratedMipLevels) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 1u);  // Direct3D shows one level of an automatic chain
    std::vector<D3DCOLOR> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) texels.push_back(x < 2 ? 0xFFFF0000 : 0xFF0000FF);
    fill32(t, texels, 4);
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    dev->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 2);
    drawTextured(t, 0, 0, 128, 128);
    EXPECT_TRUE(pixelNear(dev.capture().at(64, 64), Rgba(128, 0, 128), 2));
    dev->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 0);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    drawTextured(t, 0, 0, 128, 128);
    EXPECT_EQ(dev.capture().at(10, 64), Rgba(255, 0, 0));
    dev->SetTexture(0, nullptr);
    t->Release();
}

// A cube face as the render target, then sampled by its direction.
TEST_F(ResourceScenes, RenderIntoACubeFace) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(dev->CreateCubeTexture(16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr),
              D3D_OK);
    IDirect3DSurface9 *face = nullptr, *bb = nullptr, *ds = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_Y, 0, &face), D3D_OK);
    dev->GetRenderTarget(0, &bb);
    dev->GetDepthStencilSurface(&ds);
    dev->SetDepthStencilSurface(nullptr);
    for (int f = 0; f < 6; ++f) {
        IDirect3DSurface9* s = nullptr;
        cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(f), 0, &s);
        dev->SetRenderTarget(0, s);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, f == D3DCUBEMAP_FACE_POSITIVE_Y ? 0xFF00FF00 : 0xFF404040, 1.0f, 0);
        s->Release();
    }
    dev->SetRenderTarget(0, bb);
    dev->SetDepthStencilSurface(ds);
    dev->SetTexture(0, cube);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    drawTex3Quad(dev.device(), 0, 0, 64, 64, 0, 1, 0);
    drawTex3Quad(dev.device(), 64, 0, 128, 64, 1, 0, 0);
    const Image img = dev.capture();
    EXPECT_EQ(img.at(32, 32), Rgba(0, 255, 0));
    EXPECT_EQ(img.at(96, 32), Rgba(64, 64, 64));
    dev->SetTexture(0, nullptr);
    ds->Release();
    bb->Release();
    face->Release();
    cube->Release();
}

// Points, lines, strips and fans from memory. Lines follow the diamond-exit
// rule: a line from pixel centre a to pixel centre b draws a's pixel up to
// the one before b's, and D3DRS_LASTPIXEL (TRUE by default) adds b's pixel.
TEST_F(ResourceScenes, PrimitiveTypes) {
    dev->SetFVF(kFvfRhw);
    const VertexRhw point[1] = {{5, 5, 0.5f, 1, 0xFFFFFFFF}};
    const VertexRhw line[2] = {{10, 20, 0.5f, 1, 0xFFFF0000}, {50, 20, 0.5f, 1, 0xFFFF0000}};
    const VertexRhw strip[3] = {{10, 30, 0.5f, 1, 0xFF00FF00}, {50, 30, 0.5f, 1, 0xFF00FF00}, {50, 60, 0.5f, 1, 0xFF00FF00}};
    const VertexRhw fan[4] = {{70, 70, 0.5f, 1, 0xFF0000FF}, {100, 70, 0.5f, 1, 0xFF0000FF}, {100, 100, 0.5f, 1, 0xFF0000FF},
                              {70, 100, 0.5f, 1, 0xFF0000FF}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, point, sizeof(VertexRhw)), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(VertexRhw)), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_LINESTRIP, 2, strip, sizeof(VertexRhw)), D3D_OK);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof(VertexRhw)), D3D_OK);
    const Image img = dev.capture();
    EXPECT_EQ(img.at(5, 5), Rgba(255, 255, 255));
    EXPECT_EQ(img.at(6, 5), Rgba(0, 0, 0));
    EXPECT_EQ(img.at(30, 20), Rgba(255, 0, 0));
    EXPECT_EQ(img.at(30, 19), Rgba(0, 0, 0));
    EXPECT_EQ(img.at(30, 21), Rgba(0, 0, 0));
    EXPECT_EQ(img.at(10, 20), Rgba(255, 0, 0));  // first pixel of the line
    EXPECT_EQ(img.at(49, 20), Rgba(255, 0, 0));
    EXPECT_EQ(img.at(50, 20), Rgba(255, 0, 0));  // the last pixel
    EXPECT_EQ(img.at(51, 20), Rgba(0, 0, 0));
    EXPECT_EQ(img.at(30, 30), Rgba(0, 255, 0));
    EXPECT_EQ(img.at(50, 30), Rgba(0, 255, 0));  // the joint, first pixel of the second segment
    EXPECT_EQ(img.at(50, 45), Rgba(0, 255, 0));
    EXPECT_EQ(img.at(50, 60), Rgba(0, 255, 0));  // the strip's last pixel
    EXPECT_EQ(img.at(50, 61), Rgba(0, 0, 0));
    EXPECT_EQ(img.at(70, 70), Rgba(0, 0, 255));
    EXPECT_EQ(img.at(99, 99), Rgba(0, 0, 255));
    EXPECT_EQ(img.at(100, 99), Rgba(0, 0, 0));
    EXPECT_TRUE(matchesGolden(img, "primitive_types"));
}

// D3DRS_LASTPIXEL for each way of drawing lines: the path (10,20) -> (50,20)
// -> (50,60) as a list (a b b c) or a strip (a b c), from memory or from
// buffers, indexed or not, in grey 128 added onto black. The path's end
// pixel (50,60) is drawn once (128) with LASTPIXEL and not at all without;
// D3DRS_POINTSIZE does not widen it.
TEST_F(ResourceScenes, LastPixelOfLines) {
    const D3DCOLOR grey = 0xFF808080;
    const VertexRhw a{10, 20, 0.5f, 1, grey}, b{50, 20, 0.5f, 1, grey}, c{50, 60, 0.5f, 1, grey};
    const VertexRhw list[4] = {a, b, b, c}, strip[3] = {a, b, c};
    const uint16_t listIndices[4] = {0, 1, 1, 2};
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(sizeof strip, D3DUSAGE_WRITEONLY, kFvfRhw, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    ASSERT_EQ(dev->CreateIndexBuffer(sizeof listIndices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
              D3D_OK);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, strip, sizeof strip);
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, listIndices, sizeof listIndices);
    ib->Unlock();
    enum class Way { ListFromMemory, StripFromMemory, IndexedListFromMemory, StripFromBuffer, IndexedListFromBuffer };
    const struct {
        const char* name;
        Way way;
    } ways[] = {{"list from memory", Way::ListFromMemory},
                {"strip from memory", Way::StripFromMemory},
                {"indexed list from memory", Way::IndexedListFromMemory},
                {"strip from a vertex buffer", Way::StripFromBuffer},
                {"indexed list from buffers", Way::IndexedListFromBuffer}};
    dev->SetFVF(kFvfRhw);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    const float pointSize = 8.0f;
    DWORD pointSizeBits;
    std::memcpy(&pointSizeBits, &pointSize, 4);
    dev->SetRenderState(D3DRS_POINTSIZE, pointSizeBits);
    for (const BOOL lastPixel : {TRUE, FALSE})
        for (const auto& w : ways) {
            SCOPED_TRACE(::testing::Message() << w.name << (lastPixel ? ", LASTPIXEL" : ", no LASTPIXEL"));
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->SetRenderState(D3DRS_LASTPIXEL, lastPixel);
            dev->SetStreamSource(0, vb, 0, sizeof(VertexRhw));
            dev->SetIndices(ib);
            switch (w.way) {
            case Way::ListFromMemory: dev->DrawPrimitiveUP(D3DPT_LINELIST, 2, list, sizeof(VertexRhw)); break;
            case Way::StripFromMemory: dev->DrawPrimitiveUP(D3DPT_LINESTRIP, 2, strip, sizeof(VertexRhw)); break;
            case Way::IndexedListFromMemory:
                dev->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, 3, 2, listIndices, D3DFMT_INDEX16, strip, sizeof(VertexRhw));
                break;
            case Way::StripFromBuffer: dev->DrawPrimitive(D3DPT_LINESTRIP, 0, 2); break;
            case Way::IndexedListFromBuffer: dev->DrawIndexedPrimitive(D3DPT_LINELIST, 0, 0, 3, 0, 2); break;
            }
            const Image img = dev.capture();
            const Rgba drawn(128, 128, 128), none(0, 0, 0);
            EXPECT_EQ(img.at(10, 20), drawn);
            EXPECT_EQ(img.at(30, 20), drawn);
            EXPECT_EQ(img.at(50, 59), drawn);
            EXPECT_EQ(img.at(50, 60), lastPixel ? drawn : none);
            EXPECT_EQ(img.at(50, 61), none);
            EXPECT_EQ(img.at(49, 60), none);
            EXPECT_EQ(img.at(51, 60), none);
        }
    dev->SetStreamSource(0, nullptr, 0, 0);
    dev->SetIndices(nullptr);
    ib->Release();
    vb->Release();
}

}  // namespace
}  // namespace dp::render

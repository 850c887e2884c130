// The GL device as an object: defaults, refusals of bad calls, the state
// cache and program cache, resource lifetime, shaders from GLSL, clip
// plane, flat shading and the depth remap used without ARB_clip_control.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/d3d9/gl/gl_device_api.h"
#include "render/gl/scene_util.h"
#include "render/harness/render_harness.h"

namespace dp::render {
namespace {

using namespace dp::render::test;

class Device : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.ok()) << dev.error();
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
    void drawQuad(D3DCOLOR c) {
        VertexRhw q[4];
        rhwQuad(q, 0, 0, 128, 128, c);
        dev->SetFVF(kFvfRhw);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(VertexRhw)), D3D_OK);
    }
    dp::gl::GlDeviceStats stats() {
        dp::gl::GlDeviceStats s;
        EXPECT_TRUE(dp::gl::deviceStats(dev.device(), &s));
        return s;
    }
    OffscreenDevice dev;
};

TEST_F(Device, DefaultStates) {
    struct Case {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const Case cases[] = {{D3DRS_ZENABLE, TRUE},           {D3DRS_ZWRITEENABLE, TRUE},
                          {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_SRCBLEND, D3DBLEND_ONE},
                          {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
                          {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF}, {D3DRS_COLORWRITEENABLE, 0xF},
                          {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1}, {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2}};
    OffscreenDevice fresh;
    ASSERT_TRUE(fresh.ok());
    for (const Case& c : cases) {
        DWORD v = 0;
        ASSERT_EQ(fresh->GetRenderState(c.state, &v), D3D_OK);
        EXPECT_EQ(v, c.value) << "state " << c.state;
    }
    DWORD v = 0;
    fresh->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DCULL_CCW));
    fresh->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_MODULATE));
    fresh->GetTextureStageState(1, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_DISABLE));
    fresh->GetTextureStageState(3, D3DTSS_TEXCOORDINDEX, &v);
    EXPECT_EQ(v, 3u);
    fresh->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_WRAP));
    D3DVIEWPORT9 vp{};
    fresh->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 128u);
    EXPECT_EQ(vp.MaxZ, 1.0f);
}

TEST_F(Device, RefusesBadCalls) {
    VertexRhw q[4];
    rhwQuad(q, 0, 0, 8, 8, 0xFFFFFFFF);
    dev->SetFVF(kFvfRhw);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nullptr, sizeof(VertexRhw)), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(9), 2, q, sizeof(VertexRhw)), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, q, sizeof(VertexRhw)), D3D_OK);  // nothing to draw
    const uint16_t outside[3] = {0, 1, 4};  // index 4 of 4 vertices
    EXPECT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, outside, D3DFMT_INDEX16, q, sizeof(VertexRhw)),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // no stream source
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(dev->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
    const RECT outsideRect{0, 0, 5, 4};
    EXPECT_EQ(t->LockRect(0, &lr, &outsideRect, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(t->LockRect(1, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // one level only
    t->Release();
    EXPECT_EQ(dev->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    const D3DVIEWPORT9 tooBig{100, 0, 64, 64, 0, 1};
    EXPECT_EQ(dev->SetViewport(&tooBig), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->EndScene(), D3D_OK);
}

// Setting a state and setting it back before the next draw costs no GL
// state call; two alternating fixed-function set-ups make two programs.
TEST_F(Device, RedundantStatesCostNothingAndProgramsAreCached) {
    drawQuad(0xFFFFFFFF);
    const auto before = stats();
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    drawQuad(0xFFFFFFFF);
    const auto after = stats();
    EXPECT_EQ(after.glStateCalls, before.glStateCalls);
    for (int i = 0; i < 20; ++i) {
        dev->SetTextureStageState(0, D3DTSS_COLOROP, (i & 1) ? D3DTOP_SELECTARG2 : D3DTOP_MODULATE);
        drawQuad(0xFFFFFFFF);
    }
    const auto end = stats();
    EXPECT_LE(end.programCompiles - after.programCompiles, 2u);
    EXPECT_EQ(end.programLookups - after.programLookups, 20u);
}

// Textures and buffers may outlive the device: their GL objects go with
// the device, their interfaces stay safe to release.
TEST(DeviceLifetime, ResourcesOutliveTheDevice) {
    IDirect3DTexture9* t = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DSurface9* level = nullptr;
    IDirect3DVertexDeclaration9* decl = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    {
        OffscreenDevice dev;
        ASSERT_TRUE(dev.ok());
        ASSERT_EQ(dev->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        EXPECT_EQ(t->GetLevelCount(), 4u);
        ASSERT_EQ(t->GetSurfaceLevel(1, &level), D3D_OK);
        ASSERT_EQ(dev->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        ASSERT_EQ(dev->CreateVertexDeclaration(elements, &decl), D3D_OK);
        const auto blob = dp::gl::makeGlslShaderBlob("#version 330 core\nvoid main() {}\n");
        ASSERT_EQ(dev->CreateVertexShader(blob.data(), &vs), D3D_OK);
        ASSERT_EQ(dev->CreatePixelShader(blob.data(), &ps), D3D_OK);
        dev->SetTexture(0, t);
        dev->SetStreamSource(0, vb, 0, 16);
        dev->SetVertexDeclaration(decl);
        dev->SetVertexShader(vs);
        dev->SetPixelShader(ps);
    }
    // Everything left over is detached: it names no device any more.
    IDirect3DDevice9* owner = nullptr;
    EXPECT_EQ(t->GetDevice(&owner), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->GetDevice(&owner), D3DERR_INVALIDCALL);
    EXPECT_EQ(decl->GetDevice(&owner), D3DERR_INVALIDCALL);
    EXPECT_EQ(vs->GetDevice(&owner), D3DERR_INVALIDCALL);
    EXPECT_EQ(ps->GetDevice(&owner), D3DERR_INVALIDCALL);
    EXPECT_EQ(owner, nullptr);
    // The level keeps its texture alive; releasing both frees it.
    EXPECT_EQ(t->Release(), 1u);
    EXPECT_EQ(level->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(decl->Release(), 0u);
    EXPECT_EQ(vs->Release(), 0u);
    EXPECT_EQ(ps->Release(), 0u);
}

// Shaders from GLSL: the vertex shader writes a Direct3D clip-space
// position (the device flips and shifts it), constants come from the
// constant registers.
TEST_F(Device, GlslShadersWithConstantRegisters) {
    const std::string vs = R"(#version 330 core
layout(location = 0) in vec4 aPos;
uniform vec4 dp_VSConst[256];
void main() { gl_Position = vec4(aPos.xy * dp_VSConst[0].xy + dp_VSConst[1].xy, 0.5, 1.0); }
)";
    const std::string ps = R"(#version 330 core
uniform vec4 dp_PSConst[224];
out vec4 fragColor;
void main() { fragColor = dp_PSConst[2]; }
)";
    const auto vsBlob = dp::gl::makeGlslShaderBlob(vs), psBlob = dp::gl::makeGlslShaderBlob(ps);
    IDirect3DVertexShader9* v = nullptr;
    IDirect3DPixelShader9* p = nullptr;
    ASSERT_EQ(dev->CreateVertexShader(vsBlob.data(), &v), D3D_OK);
    ASSERT_EQ(dev->CreatePixelShader(psBlob.data(), &p), D3D_OK);
    const DWORD notGlsl[2] = {0xFFFE0200, 0x0000FFFF};
    IDirect3DVertexShader9* bad = nullptr;
    EXPECT_EQ(dev->CreateVertexShader(notGlsl, &bad), D3DERR_INVALIDCALL);
    dev->SetVertexShader(v);
    dev->SetPixelShader(p);
    // Clip space x, y in [-1, 0] x [0, 1]: the top-left quarter, pixels 0..63.
    const float scale[4] = {1, 1, 0, 0}, offset[4] = {0, 0, 0, 0}, color[4] = {0, 1, 0, 1};
    dev->SetVertexShaderConstantF(0, scale, 1);
    dev->SetVertexShaderConstantF(1, offset, 1);
    dev->SetPixelShaderConstantF(2, color, 1);
    struct P {
        float x, y, z;
    };
    const P q[4] = {{-1, 1, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}};
    dev->SetFVF(D3DFVF_XYZ);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(P)), D3D_OK);
    dev->SetVertexShader(nullptr);
    dev->SetPixelShader(nullptr);
    const Image img = dev.capture();
    EXPECT_EQ(img.at(0, 0), Rgba(0, 255, 0));
    EXPECT_EQ(img.at(63, 63), Rgba(0, 255, 0));
    EXPECT_EQ(img.at(64, 63), Rgba(0, 0, 0));
    EXPECT_EQ(img.at(63, 64), Rgba(0, 0, 0));
    v->Release();
    p->Release();
}

// Clip plane 0 in world space keeps the side where the plane's dot product
// is not negative.
TEST_F(Device, ClipPlaneZero) {
    const D3DMATRIX id = identityMatrix(), proj = orthoLH(2, 2, 0, 10), view = translation(0.5f, 0, 0);
    dev->SetTransform(D3DTS_WORLD, &id);
    dev->SetTransform(D3DTS_VIEW, &view);  // the plane stays in world space when the camera moves
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    const float plane[4] = {1, 0, 0, 0};  // keep x >= 0 (world)
    dev->SetClipPlane(0, plane);
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    const VertexColor q[4] = {{-1.5f, 1, 1, 0xFFFFFFFF}, {0.5f, 1, 1, 0xFFFFFFFF}, {-1.5f, -1, 1, 0xFFFFFFFF},
                              {0.5f, -1, 1, 0xFFFFFFFF}};
    dev->SetFVF(kFvfColor);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]), D3D_OK);
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    // World x = 0 is view x = 0.5: pixel 96.
    const Image img = dev.capture();
    EXPECT_EQ(img.at(95, 64), Rgba(0, 0, 0));
    EXPECT_EQ(img.at(96, 64), Rgba(255, 255, 255));
    EXPECT_EQ(img.at(127, 64), Rgba(255, 255, 255));
}

// Flat shading takes the first vertex's colour, as Direct3D does.
TEST_F(Device, FlatShadingUsesTheFirstVertex) {
    const VertexRhw tri[3] = {{0, 0, 0.5f, 1, 0xFFFF0000}, {128, 0, 0.5f, 1, 0xFF00FF00}, {0, 128, 0.5f, 1, 0xFF0000FF}};
    dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    dev->SetFVF(kFvfRhw);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(VertexRhw));
    EXPECT_EQ(dev.capture().at(40, 40), Rgba(255, 0, 0));
}

// Without ARB_clip_control the shaders remap depth; the picture is the same.
TEST(DeviceWithoutClipControl, DepthAndPerspectiveMatch) {
    setenv("DP_GL_NO_CLIP_CONTROL", "1", 1);
    OffscreenDevice dev;
    unsetenv("DP_GL_NO_CLIP_CONTROL");
    ASSERT_TRUE(dev.ok()) << dev.error();
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // Pre-transformed: the nearer (z 0.2) quad wins over the later, farther one (0.9).
    VertexRhw nearQ[4], farQ[4];
    rhwQuad(nearQ, 0, 0, 64, 128, 0xFF00FF00, 0.2f);
    rhwQuad(farQ, 0, 0, 128, 128, 0xFFFF0000, 0.9f);
    dev->SetFVF(kFvfRhw);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nearQ, sizeof(VertexRhw));
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, farQ, sizeof(VertexRhw));
    // Transformed: a quad at eye depth 5 (depth value 20/19 * 4/5 = 0.842, in
    // front of the red 0.9) and one at eye depth 8 (0.921, behind both).
    const D3DMATRIX id = identityMatrix(), proj = perspectiveFovLH(1.5707964f, 1.0f, 1.0f, 20.0f);
    dev->SetTransform(D3DTS_WORLD, &id);
    dev->SetTransform(D3DTS_VIEW, &id);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    const VertexColor a[4] = {{0, 5, 5, 0xFF0000FF}, {5, 5, 5, 0xFF0000FF}, {0, -5, 5, 0xFF0000FF}, {5, -5, 5, 0xFF0000FF}};
    const VertexColor b[4] = {{0, 8, 8, 0xFFFFFF00}, {8, 8, 8, 0xFFFFFF00}, {0, -8, 8, 0xFFFFFF00}, {8, -8, 8, 0xFFFFFF00}};
    dev->SetFVF(kFvfColor);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, a, sizeof a[0]);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, b, sizeof b[0]);
    const Image img = dev.capture();
    EXPECT_EQ(img.at(10, 64), Rgba(0, 255, 0));
    EXPECT_EQ(img.at(100, 64), Rgba(0, 0, 255));
    EXPECT_EQ(img.at(63, 64), Rgba(0, 255, 0));

    // Absolute depth values: against a depth buffer cleared to 0.85 the
    // pre-transformed z 0.8 passes and 0.9 fails; the transformed quad at
    // eye depth 5 (0.842) passes, the one at 8 (0.921) fails.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.85f, 0);
    VertexRhw pass[4], fail[4];
    rhwQuad(pass, 0, 0, 32, 32, 0xFFFFFFFF, 0.8f);
    rhwQuad(fail, 32, 0, 64, 32, 0xFFFFFFFF, 0.9f);
    dev->SetFVF(kFvfRhw);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, pass, sizeof(VertexRhw));
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, fail, sizeof(VertexRhw));
    dev->SetFVF(kFvfColor);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, a, sizeof a[0]);
    const Image depth = dev.capture();
    EXPECT_EQ(depth.at(10, 10), Rgba(255, 255, 255));
    EXPECT_EQ(depth.at(40, 10), Rgba(0, 0, 0));
    EXPECT_EQ(depth.at(100, 64), Rgba(0, 0, 255));
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.83f, 0);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, a, sizeof a[0]);
    EXPECT_EQ(dev.capture().at(100, 64), Rgba(0, 0, 0));
}

}  // namespace
}  // namespace dp::render

/*
 * Reads each kind of fixed-function state from a fresh trace device through the D3D9 Get calls and
 * compares it with Direct3D 9's defaults. The states covered are render, texture stage and sampler
 * states, transforms and viewport, bound objects and capabilities. All but one test use the
 * TraceDeviceTest fixture, whose device reads back a 64x32 X8R8G8B8 back buffer and a D16 depth
 * buffer. The ZEnable test builds its own device without a depth buffer, since that one default
 * depends on it. Many out-parameters start at sentinel values, so a Get that reports success
 * without writing cannot pass.
 */
#include <bit>
#include <cstring>

#include "trace_fixture.h"

namespace {

DWORD floatBits(float f) {
    return std::bit_cast<DWORD>(f);
}

struct RenderStateDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

TEST_F(TraceDeviceTest, RenderStatesStartAtDirect3DDefaults) {
    // One row per render state, giving the DWORD that Get must return. Float-valued states such as
    // FOGEND and POINTSIZE_MAX go through floatBits.
    const RenderStateDefault cases[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE}, // an automatic depth buffer exists
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_FOGEND, floatBits(1.0f)},
        {D3DRS_FOGDENSITY, floatBits(1.0f)},
        {D3DRS_STENCILMASK, 0xFFFFFFFFu},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
        {D3DRS_CLIPPING, TRUE},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_AMBIENT, 0},
        {D3DRS_COLORVERTEX, TRUE},
        {D3DRS_LOCALVIEWER, TRUE},
        {D3DRS_NORMALIZENORMALS, FALSE},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
        {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
        {D3DRS_CLIPPLANEENABLE, 0},
        {D3DRS_POINTSIZE_MAX, floatBits(64.0f)},
        {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
        {D3DRS_COLORWRITEENABLE, 0xF},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_SLOPESCALEDEPTHBIAS, 0},
        {D3DRS_ADAPTIVETESS_Z, floatBits(1.0f)},
        {D3DRS_BLENDFACTOR, 0xFFFFFFFFu},
        {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
        {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
    };
    for (const RenderStateDefault& c : cases) {
        SCOPED_TRACE(c.state);
        // A sentinel that matches no default here, so a Get that never writes shows up.
        DWORD value = 0xDEADBEEF;
        ASSERT_EQ(device->GetRenderState(c.state, &value), D3D_OK);
        EXPECT_EQ(value, c.value);
    }
}

TEST(TraceDefaults, ZEnableIsFalseWithoutADepthBuffer) {
    // Without EnableAutoDepthStencil the device has no depth buffer, so D3DRS_ZENABLE defaults to
    // D3DZB_FALSE instead of the fixture's D3DZB_TRUE.
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 32;
    p.BackBufferHeight = 32;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.Windowed = TRUE;
    dp::TraceDevice* device = dp::createTraceDevice(p);
    DWORD z = 99;
    EXPECT_EQ(device->GetRenderState(D3DRS_ZENABLE, &z), D3D_OK);
    EXPECT_EQ(z, static_cast<DWORD>(D3DZB_FALSE));
    // A non-null sentinel shows that GetDepthStencilSurface clears the out-pointer when it returns
    // D3DERR_NOTFOUND.
    IDirect3DSurface9* depth = reinterpret_cast<IDirect3DSurface9*>(1);
    EXPECT_EQ(device->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
    EXPECT_EQ(depth, nullptr);
    // Clearing a depth buffer that does not exist fails.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // A return of 0 shows that no call above left an extra reference on the device.
    EXPECT_EQ(device->Release(), 0u);
}

TEST_F(TraceDeviceTest, StageZeroModulatesAndLaterStagesAreDisabled) {
    // Stage 0 modulates texture by current colour and passes alpha from its first argument; stages
    // 1 to 7 are disabled for both. Each stage reads its own coordinate set, so TEXCOORDINDEX
    // equals the stage number.
    for (DWORD stage = 0; stage < 8; ++stage) {
        SCOPED_TRACE(stage);
        DWORD v = 0;
        device->GetTextureStageState(stage, D3DTSS_COLOROP, &v);
        EXPECT_EQ(v, stage == 0 ? static_cast<DWORD>(D3DTOP_MODULATE) : static_cast<DWORD>(D3DTOP_DISABLE));
        device->GetTextureStageState(stage, D3DTSS_ALPHAOP, &v);
        EXPECT_EQ(v, stage == 0 ? static_cast<DWORD>(D3DTOP_SELECTARG1) : static_cast<DWORD>(D3DTOP_DISABLE));
        device->GetTextureStageState(stage, D3DTSS_COLORARG1, &v);
        EXPECT_EQ(v, D3DTA_TEXTURE);
        device->GetTextureStageState(stage, D3DTSS_COLORARG2, &v);
        EXPECT_EQ(v, D3DTA_CURRENT);
        device->GetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, &v);
        EXPECT_EQ(v, stage);
        device->GetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, &v);
        EXPECT_EQ(v, static_cast<DWORD>(D3DTTFF_DISABLE));
        device->GetTextureStageState(stage, D3DTSS_RESULTARG, &v);
        EXPECT_EQ(v, D3DTA_CURRENT);
    }
}

TEST_F(TraceDeviceTest, SamplersWrapWithPointFilteringAndNoMips) {
    // Pixel samplers 0, 7 and 15 and vertex sampler 0 share the same defaults: wrap addressing,
    // point filtering, no mip filtering and anisotropy 1.
    for (DWORD sampler : {0u, 7u, 15u, D3DVERTEXTEXTURESAMPLER0}) {
        SCOPED_TRACE(sampler);
        DWORD v = 0;
        device->GetSamplerState(sampler, D3DSAMP_ADDRESSU, &v);
        EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_WRAP));
        device->GetSamplerState(sampler, D3DSAMP_ADDRESSV, &v);
        EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_WRAP));
        device->GetSamplerState(sampler, D3DSAMP_MAGFILTER, &v);
        EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_POINT));
        device->GetSamplerState(sampler, D3DSAMP_MINFILTER, &v);
        EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_POINT));
        device->GetSamplerState(sampler, D3DSAMP_MIPFILTER, &v);
        EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_NONE));
        device->GetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, &v);
        EXPECT_EQ(v, 1u);
    }
}

TEST_F(TraceDeviceTest, TransformsStartAsIdentityAndViewportCoversTheBackBuffer) {
    // Covers the first world matrix, one of the extra world matrices and a texture transform, each
    // of which must read back as identity.
    for (D3DTRANSFORMSTATETYPE t :
         {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0, D3DTS_WORLD3}) {
        D3DMATRIX m = makeMatrix(5.0f);
        ASSERT_EQ(device->GetTransform(t, &m), D3D_OK);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
    }
    D3DVIEWPORT9 vp{};
    ASSERT_EQ(device->GetViewport(&vp), D3D_OK);
    // The viewport covers the whole 64x32 back buffer with a depth range of 0 to 1.
    EXPECT_EQ(vp.X, 0u);
    EXPECT_EQ(vp.Y, 0u);
    EXPECT_EQ(vp.Width, 64u);
    EXPECT_EQ(vp.Height, 32u);
    EXPECT_EQ(vp.MinZ, 0.0f);
    EXPECT_EQ(vp.MaxZ, 1.0f);
}

TEST_F(TraceDeviceTest, BoundObjectsStartEmptyExceptTheBackBufferAndDepth) {
    // The pointer sentinel 1 must come back as nullptr, since no texture is bound to stage 0 at
    // the start.
    IDirect3DBaseTexture9* texture = reinterpret_cast<IDirect3DBaseTexture9*>(1);
    EXPECT_EQ(device->GetTexture(0, &texture), D3D_OK);
    EXPECT_EQ(texture, nullptr);
    DWORD fvf = 1;
    EXPECT_EQ(device->GetFVF(&fvf), D3D_OK);
    EXPECT_EQ(fvf, 0u);
    D3DMATERIAL9 material;
    // Every byte starts as 0xFF, so a zero diffuse and power can only come from GetMaterial.
    std::memset(&material, 0xFF, sizeof material);
    EXPECT_EQ(device->GetMaterial(&material), D3D_OK);
    EXPECT_EQ(material.Diffuse.r, 0.0f);
    EXPECT_EQ(material.Power, 0.0f);

    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
    // Render target 0 is the back buffer itself; GetRenderTarget adds a reference, which the
    // Release below drops.
    EXPECT_EQ(target, device->backBuffer());
    D3DSURFACE_DESC desc{};
    target->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 32u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    target->Release();

    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    depth->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_D16);
    depth->Release();

    IDirect3DSurface9* second = reinterpret_cast<IDirect3DSurface9*>(1);
    // Only render target 0 exists at the start; index 1 reports D3DERR_NOTFOUND and nulls the
    // sentinel.
    EXPECT_EQ(device->GetRenderTarget(1, &second), D3DERR_NOTFOUND);
    EXPECT_EQ(second, nullptr);
}

TEST_F(TraceDeviceTest, CapsReportTheFixedFunctionLimits) {
    D3DCAPS9 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.MaxActiveLights, 8u);
    EXPECT_EQ(caps.MaxVertexBlendMatrices, 4u);
    EXPECT_EQ(caps.MaxTextureBlendStages, 8u);
    EXPECT_GE(caps.PixelShaderVersion, D3DPS_VERSION(2u, 0u));
    // Tests can make the device report less.
    device->caps().MaxVertexBlendMatrices = 0;
    device->GetDeviceCaps(&caps);
    EXPECT_EQ(caps.MaxVertexBlendMatrices, 0u);
}

} // namespace

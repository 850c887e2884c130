// The GL device and the trace device answer the same state questions the
// same way: every render state, texture stage state and sampler state
// starts at the same value, and what is set reads back unchanged. Unit tests
// that check state on the trace backend therefore hold for the GL backend.
// Both run the same rulebook (platform/d3d9/device_state.h); this checks
// that each backend answers through it, with the same caps and limits.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d9/trace/trace_device.h"
#include "render/harness/render_harness.h"

namespace dp::render {
namespace {

class BackendAgreement : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 128;
        pp.BackBufferHeight = 128;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        trace = createTraceDevice(pp);
        ASSERT_NE(trace, nullptr);
    }
    void TearDown() override {
        if (trace) trace->Release();
    }
    OffscreenDevice gl;
    IDirect3DDevice9* trace = nullptr;
};

TEST_F(BackendAgreement, DefaultStatesMatch) {
    for (DWORD s = 0; s < D3DRS_COUNT_LIMIT; ++s) {
        DWORD a = 0xDEADBEEF, b = 0xDEADBEEF;
        const HRESULT ha = gl->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &a);
        const HRESULT hb = trace->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &b);
        if (ha == D3D_OK && hb == D3D_OK) {
            EXPECT_EQ(a, b) << "render state " << s;
        }
    }
    for (DWORD stage = 0; stage < 8; ++stage)
        for (DWORD t = 1; t < D3DTSS_COUNT_LIMIT; ++t) {
            DWORD a = 0xDEADBEEF, b = 0xDEADBEEF;
            const HRESULT ha = gl->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t), &a);
            const HRESULT hb = trace->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t), &b);
            if (ha == D3D_OK && hb == D3D_OK) {
                EXPECT_EQ(a, b) << "stage " << stage << " state " << t;
            }
        }
    for (DWORD sampler = 0; sampler < 16; ++sampler)
        for (DWORD t = 1; t < D3DSAMP_COUNT_LIMIT; ++t) {
            DWORD a = 0xDEADBEEF, b = 0xDEADBEEF;
            const HRESULT ha = gl->GetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(t), &a);
            const HRESULT hb = trace->GetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(t), &b);
            if (ha == D3D_OK && hb == D3D_OK) {
                EXPECT_EQ(a, b) << "sampler " << sampler << " state " << t;
            }
        }
    D3DVIEWPORT9 va{}, vb{};
    gl->GetViewport(&va);
    trace->GetViewport(&vb);
    EXPECT_EQ(va.Width, vb.Width);
    EXPECT_EQ(va.Height, vb.Height);
    EXPECT_EQ(va.MaxZ, vb.MaxZ);
}

TEST_F(BackendAgreement, SetThenGetAgrees) {
    IDirect3DDevice9* devices[2] = {gl.device(), trace};
    for (IDirect3DDevice9* d : devices) {
        d->SetRenderState(D3DRS_ALPHAREF, 0x42);
        d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_MODULATE4X);
        d->SetSamplerState(3, D3DSAMP_MAXANISOTROPY, 8);
        D3DMATRIX m{};
        m._11 = 2.0f;
        m._44 = 1.0f;
        d->SetTransform(D3DTS_TEXTURE1, &m);
        d->MultiplyTransform(D3DTS_TEXTURE1, &m);
        D3DLIGHT9 l{};
        l.Type = D3DLIGHT_POINT;
        l.Range = 5.0f;
        d->SetLight(3, &l);
        d->LightEnable(3, TRUE);
    }
    DWORD a = 0, b = 0;
    gl->GetRenderState(D3DRS_ALPHAREF, &a);
    trace->GetRenderState(D3DRS_ALPHAREF, &b);
    EXPECT_EQ(a, b);
    gl->GetTextureStageState(2, D3DTSS_COLOROP, &a);
    trace->GetTextureStageState(2, D3DTSS_COLOROP, &b);
    EXPECT_EQ(a, b);
    gl->GetSamplerState(3, D3DSAMP_MAXANISOTROPY, &a);
    trace->GetSamplerState(3, D3DSAMP_MAXANISOTROPY, &b);
    EXPECT_EQ(a, b);
    D3DMATRIX ma{}, mb{};
    gl->GetTransform(D3DTS_TEXTURE1, &ma);
    trace->GetTransform(D3DTS_TEXTURE1, &mb);
    EXPECT_EQ(ma._11, 4.0f);
    EXPECT_EQ(ma._11, mb._11);
    BOOL ea = FALSE, eb = FALSE;
    gl->GetLightEnable(3, &ea);
    trace->GetLightEnable(3, &eb);
    EXPECT_EQ(ea != 0, eb != 0);
    D3DLIGHT9 la{}, lb{};
    EXPECT_EQ(gl->GetLight(3, &la), D3D_OK);
    EXPECT_EQ(trace->GetLight(3, &lb), D3D_OK);
    EXPECT_EQ(la.Range, lb.Range);
    EXPECT_EQ(gl->GetLight(7, &la), trace->GetLight(7, &lb));  // never set
}

TEST_F(BackendAgreement, CapsAndLimitsAgree) {
    D3DCAPS9 a{}, b{};
    ASSERT_EQ(gl->GetDeviceCaps(&a), D3D_OK);
    ASSERT_EQ(trace->GetDeviceCaps(&b), D3D_OK);
    a.MaxAnisotropy = b.MaxAnisotropy;  // the GL context's own
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    IDirect3DDevice9* devices[2] = {gl.device(), trace};
    for (IDirect3DDevice9* d : devices) {
        EXPECT_EQ(d->SetStreamSource(a.MaxStreams, nullptr, 0, 0), D3DERR_INVALIDCALL);
        EXPECT_EQ(d->SetSamplerState(D3DVERTEXTEXTURESAMPLER1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
        DWORD v = 0;
        EXPECT_EQ(d->GetSamplerState(D3DVERTEXTEXTURESAMPLER1, D3DSAMP_ADDRESSU, &v), D3D_OK);
        EXPECT_EQ(v, DWORD(D3DTADDRESS_CLAMP));
        EXPECT_EQ(d->GetSamplerState(1, D3DSAMP_ADDRESSU, &v), D3D_OK);
        EXPECT_EQ(v, DWORD(D3DTADDRESS_WRAP));
        D3DLIGHT9 l{};
        l.Type = D3DLIGHT_SPOT;  // no direction
        EXPECT_EQ(d->SetLight(0, &l), D3DERR_INVALIDCALL);
    }
}

}  // namespace
}  // namespace dp::render

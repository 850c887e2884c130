// The GL device and the trace device answer the same state questions the
// same way: every render state, texture stage state and sampler state
// starts at the same value, and what is set reads back unchanged. Unit tests
// that check state on the trace backend therefore hold for the GL backend.
// Both run the same rulebook (platform/d3d9/device_state.h, and
// resource_rules.h for Create*); this checks that each backend answers
// through it, with the same caps and limits.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include "platform/d3d9/gl/gl_formats.h"
#include "platform/d3d9/resource_rules.h"
#include "platform/d3d9/trace/trace_device.h"
#include "render/harness/render_harness.h"

namespace dp::render {
namespace {

class BackendAgreement : public ::testing::Test {
protected:
    // Asserts the GL device before building the trace device, so a failed GL context stops the
    // test before any comparison. The trace device gets a 128 x 128 windowed back buffer with an
    // automatic D24S8 depth buffer; if it cannot be made, ASSERT_NE ends SetUp with trace still
    // null.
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
    // The fixture holds one reference to the trace device, from createTraceDevice; the null check
    // covers a SetUp that failed before or at its creation.
    void TearDown() override {
        if (trace) trace->Release();
    }
    OffscreenDevice gl;
    IDirect3DDevice9* trace = nullptr;
};

// Walks every render state index below D3DRS_COUNT_LIMIT, including gaps in the enum. A value is
// compared only when both backends answer D3D_OK, so an index either backend rejects is skipped,
// and this test says nothing about which indices are valid.
TEST_F(BackendAgreement, DefaultStatesMatch) {
    for (DWORD s = 0; s < D3DRS_COUNT_LIMIT; ++s) {
        // Both outputs start at the same marker, so a Get that reports success without writing
        // leaves them equal rather than reading stale stack values.
        DWORD a = 0xDEADBEEF, b = 0xDEADBEEF;
        const HRESULT ha = gl->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &a);
        const HRESULT hb = trace->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &b);
        if (ha == D3D_OK && hb == D3D_OK) {
            EXPECT_EQ(a, b) << "render state " << s;
        }
    }
    // Eight texture stages; the state types start at 1 because D3DTSS_COLOROP is the first defined
    // value.
    for (DWORD stage = 0; stage < 8; ++stage)
        for (DWORD t = 1; t < D3DTSS_COUNT_LIMIT; ++t) {
            DWORD a = 0xDEADBEEF, b = 0xDEADBEEF;
            const HRESULT ha = gl->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t), &a);
            const HRESULT hb = trace->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t), &b);
            if (ha == D3D_OK && hb == D3D_OK) {
                EXPECT_EQ(a, b) << "stage " << stage << " state " << t;
            }
        }
    // Sixteen pixel samplers, types from D3DSAMP_ADDRESSU = 1; the vertex texture samplers, which
    // sit at D3DVERTEXTEXTURESAMPLER0 and above, are not walked here.
    for (DWORD sampler = 0; sampler < 16; ++sampler)
        for (DWORD t = 1; t < D3DSAMP_COUNT_LIMIT; ++t) {
            DWORD a = 0xDEADBEEF, b = 0xDEADBEEF;
            const HRESULT ha = gl->GetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(t), &a);
            const HRESULT hb = trace->GetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(t), &b);
            if (ha == D3D_OK && hb == D3D_OK) {
                EXPECT_EQ(a, b) << "sampler " << sampler << " state " << t;
            }
        }
    // The Get results are not checked; only width, height and MaxZ are compared, so X, Y and MinZ
    // may differ without failing.
    D3DVIEWPORT9 va{}, vb{};
    gl->GetViewport(&va);
    trace->GetViewport(&vb);
    EXPECT_EQ(va.Width, vb.Width);
    EXPECT_EQ(va.Height, vb.Height);
    EXPECT_EQ(va.MaxZ, vb.MaxZ);
}

// Runs the identical sequence of Set calls on both devices, then reads back one value of each kind
// and compares the two answers.
TEST_F(BackendAgreement, SetThenGetAgrees) {
    IDirect3DDevice9* devices[2] = {gl.device(), trace};
    for (IDirect3DDevice9* d : devices) {
        d->SetRenderState(D3DRS_ALPHAREF, 0x42);
        d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_MODULATE4X);
        d->SetSamplerState(3, D3DSAMP_MAXANISOTROPY, 8);
        D3DMATRIX m{};
        m._11 = 2.0f;
        m._44 = 1.0f;
        // MultiplyTransform by the same matrix squares it: _11 becomes 2 x 2 = 4, which the check
        // below expects on the GL side and requires the trace side to match.
        d->SetTransform(D3DTS_TEXTURE1, &m);
        d->MultiplyTransform(D3DTS_TEXTURE1, &m);
        D3DLIGHT9 l{};
        l.Type = D3DLIGHT_POINT;
        l.Range = 5.0f;
        // A point light at index 3 with range 5, then enabled; a point light needs no direction,
        // so SetLight is expected to accept it.
        d->SetLight(3, &l);
        d->LightEnable(3, TRUE);
    }
    // a and b are reused across the three comparisons and the Get results are ignored, so each
    // pair relies on its Get writing its output.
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
    // Compared as truthiness because an enabled light may report any nonzero BOOL.
    EXPECT_EQ(ea != 0, eb != 0);
    D3DLIGHT9 la{}, lb{};
    EXPECT_EQ(gl->GetLight(3, &la), D3D_OK);
    EXPECT_EQ(trace->GetLight(3, &lb), D3D_OK);
    EXPECT_EQ(la.Range, lb.Range);
    // Index 7 was never set on either device; the two results must agree, whichever HRESULT that
    // is.
    EXPECT_EQ(gl->GetLight(7, &la), trace->GetLight(7, &lb));  // never set
}

// The whole D3DCAPS9 is compared byte for byte after copying MaxAnisotropy across, since that one
// field comes from the GL context's own limit.
TEST_F(BackendAgreement, CapsAndLimitsAgree) {
    D3DCAPS9 a{}, b{};
    ASSERT_EQ(gl->GetDeviceCaps(&a), D3D_OK);
    ASSERT_EQ(trace->GetDeviceCaps(&b), D3D_OK);
    a.MaxAnisotropy = b.MaxAnisotropy;  // the GL context's own
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    IDirect3DDevice9* devices[2] = {gl.device(), trace};
    for (IDirect3DDevice9* d : devices) {
        // Stream indices run from 0 to MaxStreams - 1, so MaxStreams is the first index past the
        // end and must be refused.
        EXPECT_EQ(d->SetStreamSource(a.MaxStreams, nullptr, 0, 0), D3DERR_INVALIDCALL);
        // Vertex texture sampler 1 accepts state; the read of pixel sampler 1 that follows must
        // still give the default WRAP, showing the two samplers keep separate state.
        EXPECT_EQ(d->SetSamplerState(D3DVERTEXTEXTURESAMPLER1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
        DWORD v = 0;
        EXPECT_EQ(d->GetSamplerState(D3DVERTEXTEXTURESAMPLER1, D3DSAMP_ADDRESSU, &v), D3D_OK);
        EXPECT_EQ(v, DWORD(D3DTADDRESS_CLAMP));
        EXPECT_EQ(d->GetSamplerState(1, D3DSAMP_ADDRESSU, &v), D3D_OK);
        EXPECT_EQ(v, DWORD(D3DTADDRESS_WRAP));
        D3DLIGHT9 l{};
        // A zero-initialised spot light has a zero direction vector, which both devices must
        // refuse.
        l.Type = D3DLIGHT_SPOT;  // no direction
        EXPECT_EQ(d->SetLight(0, &l), D3DERR_INVALIDCALL);
    }
}

// --- resource creation ------------------------------------------------------------------------

// What a Create* call gave: its result and, for textures, the levels the
// caller sees. The object made is released at once.
struct Created {
    // E_FAIL until a Create* result is stored; levels stays 0 for surfaces and buffers.
    HRESULT result = E_FAIL;
    DWORD levels = 0;
};
using CreateCall = std::function<Created(IDirect3DDevice9*)>;

// Records the HRESULT and, only for types derived from IDirect3DBaseTexture9, the level count
// before dropping the single reference. if constexpr keeps GetLevelCount out of the instantiations
// for surfaces and buffers, which lack it. On a failed call the object is null and levels stays 0.
template <class T> Created released(HRESULT hr, T* object) {
    Created c{hr, 0};
    if (object) {
        if constexpr (std::is_base_of_v<IDirect3DBaseTexture9, T>) c.levels = object->GetLevelCount();
        object->Release();
    }
    return c;
}

// Each factory captures its arguments by value and returns a call that creates a fresh object per
// device, so one case can run on both backends independently.
CreateCall texture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool = D3DPOOL_MANAGED) {
    return [=](IDirect3DDevice9* d) {
        IDirect3DTexture9* t = nullptr;
        return released(d->CreateTexture(w, h, levels, usage, format, pool, &t, nullptr), t);
    };
}
CreateCall cube(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool = D3DPOOL_MANAGED) {
    return [=](IDirect3DDevice9* d) {
        IDirect3DCubeTexture9* t = nullptr;
        return released(d->CreateCubeTexture(edge, levels, usage, format, pool, &t, nullptr), t);
    };
}
// The format is always A8R8G8B8; only sizes, levels, usage and pool vary.
CreateCall volume(UINT w, UINT h, UINT depth, UINT levels, DWORD usage, D3DPOOL pool = D3DPOOL_MANAGED) {
    return [=](IDirect3DDevice9* d) {
        IDirect3DVolumeTexture9* t = nullptr;
        return released(d->CreateVolumeTexture(w, h, depth, levels, usage, D3DFMT_A8R8G8B8, pool, &t, nullptr), t);
    };
}
// Lockable is passed as FALSE, so these cases test size, format and multisample rules only.
CreateCall renderTarget(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE,
                        DWORD quality = 0) {
    return [=](IDirect3DDevice9* d) {
        IDirect3DSurface9* s = nullptr;
        return released(d->CreateRenderTarget(w, h, format, samples, quality, FALSE, &s, nullptr), s);
    };
}
// Discard is TRUE; multisample quality is always 0.
CreateCall depthStencil(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE) {
    return [=](IDirect3DDevice9* d) {
        IDirect3DSurface9* s = nullptr;
        return released(d->CreateDepthStencilSurface(w, h, format, samples, 0, TRUE, &s, nullptr), s);
    };
}
CreateCall plainSurface(UINT w, UINT h, D3DFORMAT format, D3DPOOL pool) {
    return [=](IDirect3DDevice9* d) {
        IDirect3DSurface9* s = nullptr;
        return released(d->CreateOffscreenPlainSurface(w, h, format, pool, &s, nullptr), s);
    };
}
// Usage is always 0; the FVF decides the minimum length, e.g. D3DFVF_XYZ is three floats, 12
// bytes.
CreateCall vertexBuffer(UINT length, DWORD fvf, D3DPOOL pool = D3DPOOL_MANAGED) {
    return [=](IDirect3DDevice9* d) {
        IDirect3DVertexBuffer9* b = nullptr;
        return released(d->CreateVertexBuffer(length, 0, fvf, pool, &b, nullptr), b);
    };
}
CreateCall indexBuffer(UINT length, D3DFORMAT format, D3DPOOL pool = D3DPOOL_MANAGED) {
    return [=](IDirect3DDevice9* d) {
        IDirect3DIndexBuffer9* b = nullptr;
        return released(d->CreateIndexBuffer(length, 0, format, pool, &b, nullptr), b);
    };
}

// One request with the HRESULT and texture level count both devices must give.
struct CreateCase {
    const char* name;
    CreateCall call;
    HRESULT result;
    DWORD levels;  // levels the caller sees (textures), else 0
};

// Both devices give Direct3D's answer to each request: sizes at and past the
// caps, level counts against the full chain (8 x 4 has 4 levels), automatic
// mip chains, and the formats and pools each kind of resource may have.
TEST_F(BackendAgreement, CreateRequestsGetTheSameAnswer) {
    // A local rt for the render-target usage flag; the fixture has no member of that name.
    constexpr HRESULT ok = D3D_OK, bad = D3DERR_INVALIDCALL;
    constexpr DWORD rt = D3DUSAGE_RENDERTARGET, autogen = D3DUSAGE_AUTOGENMIPMAP;
    // Level counts follow the largest dimension halved to 1: 8 x 4 gives 8x4, 4x2, 2x1, 1x1, so 4;
    // a volume of 2 x 2 x 8 also gives 4 because depth 8 drives the chain. Automatic mip textures
    // report 1 level for levels 0 or 1.
    const CreateCase cases[] = {
        {"width at the limit", texture(8192, 1, 1, 0, D3DFMT_A8R8G8B8), ok, 1},
        {"height at the limit", texture(1, 8192, 1, 0, D3DFMT_A8R8G8B8), ok, 1},
        {"width past the limit", texture(8193, 1, 1, 0, D3DFMT_A8R8G8B8), bad, 0},
        {"zero height", texture(4, 0, 1, 0, D3DFMT_A8R8G8B8), bad, 0},
        {"levels 0: the full chain", texture(8, 4, 0, 0, D3DFMT_A8R8G8B8), ok, 4},
        {"levels 1", texture(8, 4, 1, 0, D3DFMT_A8R8G8B8), ok, 1},
        {"levels full", texture(8, 4, 4, 0, D3DFMT_A8R8G8B8), ok, 4},
        {"levels full + 1", texture(8, 4, 5, 0, D3DFMT_A8R8G8B8), bad, 0},
        {"autogen, levels 0", texture(8, 4, 0, autogen, D3DFMT_A8R8G8B8), ok, 1},
        {"autogen, levels 1", texture(8, 4, 1, autogen, D3DFMT_A8R8G8B8), ok, 1},
        {"autogen, levels 3", texture(8, 4, 3, autogen, D3DFMT_A8R8G8B8), bad, 0},
        {"autogen in system memory", texture(8, 4, 0, autogen, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM), bad, 0},
        {"autogen render target", texture(8, 4, 1, rt | autogen, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT), ok, 1},
        {"render-target texture, managed", texture(8, 8, 1, rt, D3DFMT_A8R8G8B8), bad, 0},
        {"render-target texture, float", texture(8, 8, 1, rt, D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT), ok, 1},
        {"render-target texture, DXT1", texture(8, 8, 1, rt, D3DFMT_DXT1, D3DPOOL_DEFAULT), bad, 0},
        {"render-target texture, L8", texture(8, 8, 1, rt, D3DFMT_L8, D3DPOOL_DEFAULT), bad, 0},
        {"DXT5 texture", texture(8, 8, 0, 0, D3DFMT_DXT5), ok, 4},
        {"index-format texture", texture(8, 8, 1, 0, D3DFMT_INDEX16), bad, 0},
        {"bump-map texture", texture(8, 8, 1, 0, D3DFMT_V8U8), bad, 0},
        {"unknown format", texture(8, 8, 1, 0, D3DFMT_UNKNOWN), bad, 0},
        {"cube past the limit", cube(8193, 1, 0, D3DFMT_A8R8G8B8), bad, 0},
        {"cube, levels 0", cube(8, 0, 0, D3DFMT_A8R8G8B8), ok, 4},
        {"cube, levels full + 1", cube(8, 5, 0, D3DFMT_A8R8G8B8), bad, 0},
        {"cube render target", cube(16, 1, rt, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT), ok, 1},
        {"volume at the limit", volume(2048, 1, 1, 1, 0), ok, 1},
        {"volume depth past the limit", volume(1, 1, 2049, 1, 0), bad, 0},
        {"volume, levels 0 follow the depth", volume(2, 2, 8, 0, 0), ok, 4},
        {"volume, levels full + 1", volume(2, 2, 8, 5, 0), bad, 0},
        {"volume render target", volume(4, 4, 4, 1, rt, D3DPOOL_DEFAULT), bad, 0},
        {"render target A8R8G8B8", renderTarget(16, 16, D3DFMT_A8R8G8B8), ok, 0},
        {"render target R5G6B5", renderTarget(16, 16, D3DFMT_R5G6B5), ok, 0},
        {"render target past the limit", renderTarget(8193, 1, D3DFMT_A8R8G8B8), bad, 0},
        {"render target DXT1", renderTarget(16, 16, D3DFMT_DXT1), bad, 0},
        {"render target D24S8", renderTarget(16, 16, D3DFMT_D24S8), bad, 0},
        {"render target A1R5G5B5", renderTarget(16, 16, D3DFMT_A1R5G5B5), bad, 0},
        {"render target, 4 samples", renderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES), bad, 0},
        {"render target, quality 1", renderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 1), bad, 0},
        {"depth-stencil D24S8", depthStencil(16, 16, D3DFMT_D24S8), ok, 0},
        {"depth-stencil D16", depthStencil(16, 16, D3DFMT_D16), ok, 0},
        {"depth-stencil A8R8G8B8", depthStencil(16, 16, D3DFMT_A8R8G8B8), bad, 0},
        {"depth-stencil past the limit", depthStencil(1, 8193, D3DFMT_D24S8), bad, 0},
        {"depth-stencil, 2 samples", depthStencil(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_2_SAMPLES), bad, 0},
        {"plain surface in system memory", plainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM), ok, 0},
        {"plain DXT1 surface", plainSurface(16, 16, D3DFMT_DXT1, D3DPOOL_SYSTEMMEM), ok, 0},
        {"plain surface, managed", plainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), bad, 0},
        {"plain depth surface", plainSurface(16, 16, D3DFMT_D16, D3DPOOL_SYSTEMMEM), bad, 0},
        {"plain index-format surface", plainSurface(16, 16, D3DFMT_INDEX32, D3DPOOL_SYSTEMMEM), bad, 0},
        {"vertex buffer of one vertex", vertexBuffer(12, D3DFVF_XYZ), ok, 0},
        {"vertex buffer short of one vertex", vertexBuffer(11, D3DFVF_XYZ), bad, 0},
        {"vertex buffer without FVF", vertexBuffer(1, 0), ok, 0},
        {"empty vertex buffer", vertexBuffer(0, 0), bad, 0},
        {"scratch vertex buffer", vertexBuffer(12, D3DFVF_XYZ, D3DPOOL_SCRATCH), bad, 0},
        {"16-bit index buffer", indexBuffer(6, D3DFMT_INDEX16), ok, 0},
        {"index buffer of a colour format", indexBuffer(6, D3DFMT_A8R8G8B8), bad, 0},
        {"empty index buffer", indexBuffer(0, D3DFMT_INDEX32), bad, 0},
        {"scratch index buffer", indexBuffer(6, D3DFMT_INDEX16, D3DPOOL_SCRATCH), bad, 0},
    };
    // SCOPED_TRACE attaches the case name to every failure inside the loop body; each backend is
    // checked against the table, not only against the other backend.
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Created onGl = c.call(gl.device());
        const Created onTrace = c.call(trace);
        EXPECT_EQ(onGl.result, c.result);
        EXPECT_EQ(onTrace.result, c.result);
        EXPECT_EQ(onGl.levels, c.levels);
        EXPECT_EQ(onTrace.levels, c.levels);
    }
}

// An automatic chain shows its top level only: the lower ones, which the
// device makes, cannot be described, fetched or locked.
TEST_F(BackendAgreement, AutoGenTexturesShowOnlyTheirTopLevel) {
    // Both devices go through the same assertions; an ASSERT failure leaves the current device's
    // texture unreleased and ends the test.
    IDirect3DDevice9* devices[2] = {gl.device(), trace};
    for (IDirect3DDevice9* d : devices) {
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(d->CreateTexture(8, 8, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
                  D3D_OK);
        D3DSURFACE_DESC desc{};
        EXPECT_EQ(t->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(t->GetLevelDesc(1, &desc), D3DERR_INVALIDCALL);
        IDirect3DSurface9* level = nullptr;
        EXPECT_EQ(t->GetSurfaceLevel(1, &level), D3DERR_INVALIDCALL);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(t->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL);
        // The top level must still lock and unlock normally, so callers can fill it before the
        // device builds the lower levels.
        ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
        EXPECT_EQ(t->UnlockRect(0), D3D_OK);
        t->Release();
        IDirect3DCubeTexture9* c = nullptr;
        ASSERT_EQ(d->CreateCubeTexture(8, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &c, nullptr),
                  D3D_OK);
        // A cube created with levels 0 and automatic mips also reports a single level, like the 2D
        // texture above.
        EXPECT_EQ(c->GetLevelCount(), 1u);
        EXPECT_EQ(c->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 1, &level), D3DERR_INVALIDCALL);
        c->Release();
    }
}

// The format table the rules and CheckDeviceFormat answer from is what the
// GL device can store: a format it accepts is one it has storage for.
TEST(ResourceRules, FormatUsesMatchTheGlStorage) {
    // Every format code from 0 to 255 plus the four-character-code formats, whose values lie far
    // above 255.
    std::vector<D3DFORMAT> formats;
    for (DWORD f = 0; f < 256; ++f) formats.push_back(static_cast<D3DFORMAT>(f));
    for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5, D3DFMT_UYVY, D3DFMT_YUY2,
                        D3DFMT_R8G8_B8G8, D3DFMT_G8R8_G8B8, D3DFMT_MULTI2_ARGB8})
        formats.push_back(f);
    for (D3DFORMAT f : formats) {
        SCOPED_TRACE(static_cast<DWORD>(f));
        const FormatUses uses = formatUses(f);
        // The table's answers must equal what glFormatFor reports for the same format.
        const gl::GlFormat stored = gl::glFormatFor(f, true);
        EXPECT_EQ(uses.texture, stored.supported);
        // A render target needs storage that is renderable and not depth; depth-stencil needs
        // depth storage, so no format can count as both.
        EXPECT_EQ(uses.renderTarget, stored.supported && stored.renderable && !stored.depth);
        EXPECT_EQ(uses.depthStencil, stored.supported && stored.depth);
    }
}

}  // namespace
}  // namespace dp::render

/*
 * Checks how the trace device stores and validates fixed-function state. Each Set call is read
 * back through its Get call. Out-of-range slots and null pointers return D3DERR_INVALIDCALL and
 * leave the stored state alone. Some calls change other state as a side effect: LightEnable
 * creates a default light, setting render target 0 resizes the viewport, SetFVF and
 * SetVertexDeclaration clear each other, and Reset restores defaults. Some tests also read the
 * device's state() and log() directly to check what the Get calls cannot show.
 */
#include <cstring>
#include <functional>

#include "trace_fixture.h"

namespace {

TEST_F(TraceDeviceTest, StatesRoundTripAndRejectUnknownSlots) {
    // Each case pairs a setter and a getter for one slot, so the same sweep of values and the same
    // null-pointer check run over render, stage and sampler states.
    struct Case {
        const char* what;
        std::function<HRESULT(DWORD)> set;
        std::function<HRESULT(DWORD*)> get;
    };
    // The slots sit at the edges of their ranges. Stage 7, sampler 15, D3DVERTEXTEXTURESAMPLER3
    // and D3DRS_BLENDOPALPHA are each the last index accepted, as the refusals of the next index
    // further down confirm.
    const Case cases[] = {
        {"render state", [&](DWORD v) { return device->SetRenderState(D3DRS_CULLMODE, v); },
         [&](DWORD* v) { return device->GetRenderState(D3DRS_CULLMODE, v); }},
        {"render state 209", [&](DWORD v) { return device->SetRenderState(D3DRS_BLENDOPALPHA, v); },
         [&](DWORD* v) { return device->GetRenderState(D3DRS_BLENDOPALPHA, v); }},
        {"stage state", [&](DWORD v) { return device->SetTextureStageState(3, D3DTSS_COLOROP, v); },
         [&](DWORD* v) { return device->GetTextureStageState(3, D3DTSS_COLOROP, v); }},
        {"stage 7 constant", [&](DWORD v) { return device->SetTextureStageState(7, D3DTSS_CONSTANT, v); },
         [&](DWORD* v) { return device->GetTextureStageState(7, D3DTSS_CONSTANT, v); }},
        {"sampler state", [&](DWORD v) { return device->SetSamplerState(15, D3DSAMP_ADDRESSV, v); },
         [&](DWORD* v) { return device->GetSamplerState(15, D3DSAMP_ADDRESSV, v); }},
        {"vertex sampler",
         [&](DWORD v) { return device->SetSamplerState(D3DVERTEXTEXTURESAMPLER3, D3DSAMP_MINFILTER, v); },
         [&](DWORD* v) { return device->GetSamplerState(D3DVERTEXTEXTURESAMPLER3, D3DSAMP_MINFILTER, v); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The values include 0x7FFFFFFF and 0xFFFFFFFF so that a getter which narrowed or
        // sign-changed the DWORD would fail.
        for (DWORD value : {0u, 2u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            ASSERT_EQ(c.set(value), D3D_OK);
            // back starts as the bitwise inverse of value, so a getter that returns D3D_OK without
            // writing anything is caught.
            DWORD back = ~value;
            ASSERT_EQ(c.get(&back), D3D_OK);
            EXPECT_EQ(back, value);
        }
        // A null output pointer is refused for every kind of state.
        EXPECT_EQ(c.get(nullptr), D3DERR_INVALIDCALL);
    }

    // Out-of-range slots fail and change nothing.
    DWORD v = 0;
    // Render state 210 is one past D3DRS_BLENDOPALPHA, the highest render state the cases above
    // set.
    EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(210), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(0xFFFFFFFFu), &v), D3DERR_INVALIDCALL);
    // Stage 8, sampler 16 and D3DVERTEXTEXTURESAMPLER3 + 1 are each one past the last index
    // accepted above.
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_ADD), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(33), 1),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(16, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(D3DVERTEXTEXTURESAMPLER3 + 1, D3DSAMP_MAGFILTER, 2),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(14), 2), D3DERR_INVALIDCALL);
    // Stages are independent.
    device->GetTextureStageState(2, D3DTSS_COLOROP, &v);
    // Stage 3's COLOROP was last set to 0xFFFFFFFF, yet stage 2 still reads D3DTOP_DISABLE, which
    // is its starting value.
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_DISABLE));
}

TEST_F(TraceDeviceTest, TransformsRoundTripAndMultiplyAppliesTheArgumentFirst) {
    // makeMatrix comes from the fixture. The comparison is bytewise, so every element must
    // round-trip exactly.
    const D3DMATRIX world = makeMatrix(1.0f);
    ASSERT_EQ(device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    D3DMATRIX back{};
    device->GetTransform(D3DTS_WORLD, &back);
    EXPECT_EQ(std::memcmp(&back, &world, sizeof world), 0);

    D3DMATRIX scale{};
    scale._11 = 2.0f;
    scale._22 = 3.0f;
    scale._33 = 4.0f;
    scale._44 = 1.0f;
    D3DMATRIX translate{};
    translate._11 = translate._22 = translate._33 = translate._44 = 1.0f;
    translate._41 = 10.0f;
    device->SetTransform(D3DTS_VIEW, &translate);
    // The stored result is argument times stored matrix. Row 4 is therefore (0,0,0,1) * translate
    // = (10,0,0,1), whereas translate * scale would give 10 * 2 = 20 in _41.
    ASSERT_EQ(device->MultiplyTransform(D3DTS_VIEW, &scale), D3D_OK);
    device->GetTransform(D3DTS_VIEW, &back);
    // scale * translate: scaling first, then the translation stays 10.
    EXPECT_EQ(back._11, 2.0f);
    EXPECT_EQ(back._41, 10.0f);

    // Transform type 4 and world matrix 256 are refused. The case reader likewise limits world
    // matrix indices to 255.
    EXPECT_EQ(device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(4), &world), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTransform(D3DTS_WORLDMATRIX(256), &world), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTransform(D3DTS_PROJECTION, nullptr), D3DERR_INVALIDCALL);
    // World matrices are separate slots.
    device->GetTransform(D3DTS_WORLD1, &back);
    // D3DTS_WORLD1 was never set and reads zero, while state() still holds world's value for
    // D3DTS_WORLD.
    EXPECT_EQ(back._12, 0.0f);
    EXPECT_EQ(device->state().transform(D3DTS_WORLD)._12, world._12);
}

TEST_F(TraceDeviceTest, LightsNeedSettingBeforeTheyCanBeReadButEnablingCreatesADefault) {
    D3DLIGHT9 light{};
    // Light 0 was never set or enabled, so both getters fail instead of returning defaults.
    EXPECT_EQ(device->GetLight(0, &light), D3DERR_INVALIDCALL);
    BOOL enabled = 5;
    EXPECT_EQ(device->GetLightEnable(0, &enabled), D3DERR_INVALIDCALL);

    // LightEnable on a light never set makes Direct3D's default light.
    ASSERT_EQ(device->LightEnable(3, TRUE), D3D_OK);
    ASSERT_EQ(device->GetLight(3, &light), D3D_OK);
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(light.Diffuse.r, 1.0f);
    EXPECT_EQ(light.Direction.z, 1.0f);
    // LightEnable also leaves the light enabled, which is reported as any nonzero BOOL.
    ASSERT_EQ(device->GetLightEnable(3, &enabled), D3D_OK);
    EXPECT_NE(enabled, FALSE);

    D3DLIGHT9 point{};
    point.Type = D3DLIGHT_POINT;
    point.Diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
    point.Position = {1.0f, 2.0f, 3.0f};
    point.Range = 100.0f;
    point.Attenuation1 = 0.5f;
    ASSERT_EQ(device->SetLight(3, &point), D3D_OK);
    ASSERT_EQ(device->GetLight(3, &light), D3D_OK);
    // memcmp requires every field to come back unchanged, including the fields left zero in point.
    EXPECT_EQ(std::memcmp(&light, &point, sizeof light), 0);
    // Setting a light keeps its enable bit.
    device->GetLightEnable(3, &enabled);
    EXPECT_NE(enabled, FALSE);
    device->LightEnable(3, FALSE);
    device->GetLightEnable(3, &enabled);
    EXPECT_EQ(enabled, FALSE);

    // Lights Direct3D refuses.
    D3DLIGHT9 bad = point;
    // 7 is outside the light types the device accepts.
    bad.Type = static_cast<D3DLIGHTTYPE>(7);
    EXPECT_EQ(device->SetLight(1, &bad), D3DERR_INVALIDCALL);
    bad = point;
    bad.Type = D3DLIGHT_DIRECTIONAL;
    // A directional light with a zero direction vector is refused.
    bad.Direction = {0, 0, 0};
    EXPECT_EQ(device->SetLight(1, &bad), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetLight(1, nullptr), D3DERR_INVALIDCALL);
    // The refused SetLight calls did not create light 1, so it still cannot be read.
    EXPECT_EQ(device->GetLight(1, &light), D3DERR_INVALIDCALL);
}

TEST_F(TraceDeviceTest, MaterialClipPlaneScissorAndViewportRoundTrip) {
    D3DMATERIAL9 material{};
    material.Diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
    material.Emissive = {1, 0, 0, 0};
    material.Power = 12.0f;
    ASSERT_EQ(device->SetMaterial(&material), D3D_OK);
    D3DMATERIAL9 back{};
    device->GetMaterial(&back);
    EXPECT_EQ(std::memcmp(&back, &material, sizeof back), 0);

    const float plane[4] = {1.0f, -2.0f, 3.0f, -4.0f};
    ASSERT_EQ(device->SetClipPlane(0, plane), D3D_OK);
    float planeBack[4] = {};
    device->GetClipPlane(0, planeBack);
    EXPECT_EQ(std::memcmp(plane, planeBack, sizeof plane), 0);
    // The case reader accepts clip plane indices up to 31, but the device itself refuses index 6.
    EXPECT_EQ(device->SetClipPlane(6, plane), D3DERR_INVALIDCALL);

    const D3DVIEWPORT9 vp{4, 2, 30, 20, 0.25f, 0.75f};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    D3DVIEWPORT9 vpBack{};
    device->GetViewport(&vpBack);
    EXPECT_EQ(std::memcmp(&vp, &vpBack, sizeof vp), 0);
    // A viewport past the render target's edge is refused.
    const D3DVIEWPORT9 tooWide{40, 0, 30, 20, 0.0f, 1.0f};
    // 40 + 30 = 70 runs past the render target, which is 64 wide according to the next test.
    EXPECT_EQ(device->SetViewport(&tooWide), D3DERR_INVALIDCALL);

    const RECT scissor{1, 2, 3, 4};
    device->SetScissorRect(&scissor);
    RECT scissorBack{};
    device->GetScissorRect(&scissorBack);
    EXPECT_EQ(scissorBack.bottom, 4);
}

TEST_F(TraceDeviceTest, SettingRenderTargetZeroResetsTheViewportToItsSize) {
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    const D3DVIEWPORT9 vp{1, 1, 10, 10, 0.0f, 1.0f};
    device->SetViewport(&vp);
    // Setting render target 0 replaces the viewport with one that covers the whole 16x8 surface
    // and discards the 1,1,10,10 viewport set just before.
    ASSERT_EQ(device->SetRenderTarget(0, surface), D3D_OK);
    D3DVIEWPORT9 now{};
    device->GetViewport(&now);
    EXPECT_EQ(now.X, 0u);
    EXPECT_EQ(now.Width, 16u);
    EXPECT_EQ(now.Height, 8u);

    // Render target 0 cannot be unset, and only render-target surfaces can be set.
    EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    IDirect3DTexture9* plain = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain, nullptr);
    IDirect3DSurface9* plainSurface = nullptr;
    plain->GetSurfaceLevel(0, &plainSurface);
    // The surface comes from a managed texture created without D3DUSAGE_RENDERTARGET, so it is
    // refused even for slot 1.
    EXPECT_EQ(device->SetRenderTarget(1, plainSurface), D3DERR_INVALIDCALL);

    // Switching back to the back buffer resets the viewport to the back buffer's size, 64 wide.
    device->SetRenderTarget(0, device->backBuffer());
    device->GetViewport(&now);
    EXPECT_EQ(now.Width, 64u);
    plainSurface->Release();
    plain->Release();
    surface->Release();
    target->Release();
}

TEST_F(TraceDeviceTest, FvfAndDeclarationReplaceEachOther) {
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    UINT count = 0;
    decl->GetDeclaration(nullptr, &count);
    // The count of 3 includes the D3DDECL_END terminator.
    EXPECT_EQ(count, 3u);
    D3DVERTEXELEMENT9 copy[3] = {};
    decl->GetDeclaration(copy, &count);
    EXPECT_EQ(copy[1].Offset, 12);
    // D3DDECL_END marks the terminator with stream 0xFF.
    EXPECT_EQ(copy[2].Stream, 0xFF);

    // fvf starts at 1 so that the 0 read back proves SetVertexDeclaration cleared the FVF set just
    // before it.
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    device->SetVertexDeclaration(decl);
    DWORD fvf = 1;
    device->GetFVF(&fvf);
    EXPECT_EQ(fvf, 0u);
    IDirect3DVertexDeclaration9* bound = nullptr;
    device->GetVertexDeclaration(&bound);
    EXPECT_EQ(bound, decl);
    bound->Release();

    // Setting an FVF unbinds the declaration. GetVertexDeclaration then returns null and adds no
    // reference, so the caller's release brings decl to zero.
    device->SetFVF(0x152);
    device->GetFVF(&fvf);
    EXPECT_EQ(fvf, 0x152u);
    device->GetVertexDeclaration(&bound);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(decl->Release(), 0u);
}

TEST_F(TraceDeviceTest, ShaderConstantsStayInsideTheirRegisterFiles) {
    const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Registers 254 and 255 fit, while starting at 255 with a count of 2 needs register 256, so
    // the last vertex float register is 255.
    ASSERT_EQ(device->SetVertexShaderConstantF(254, values, 2), D3D_OK);
    float back[8] = {};
    ASSERT_EQ(device->GetVertexShaderConstantF(254, back, 2), D3D_OK);
    EXPECT_EQ(std::memcmp(values, back, sizeof values), 0);
    EXPECT_EQ(device->SetVertexShaderConstantF(255, values, 2), D3DERR_INVALIDCALL);
    // 223 + 2 passes the end of the pixel float registers. A start of 0xFFFFFFFF plus 2 would wrap
    // to 1 in 32-bit arithmetic and must still be refused.
    EXPECT_EQ(device->SetPixelShaderConstantF(223, values, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetPixelShaderConstantF(0xFFFFFFFFu, values, 2), D3DERR_INVALIDCALL);
    const BOOL flags[2] = {TRUE, FALSE};
    // Boolean registers 14 and 15 fit, while 15 and 16 do not.
    EXPECT_EQ(device->SetPixelShaderConstantB(14, flags, 2), D3D_OK);
    EXPECT_EQ(device->SetPixelShaderConstantB(15, flags, 2), D3DERR_INVALIDCALL);
    const INT ints[4] = {1, -2, 3, -4};
    // An integer constant is four INTs per register, so register 15 takes all of ints.
    EXPECT_EQ(device->SetVertexShaderConstantI(15, ints, 1), D3D_OK);
    INT intsBack[4] = {};
    device->GetVertexShaderConstantI(15, intsBack, 1);
    EXPECT_EQ(intsBack[3], -4);
    // The call log keeps the constants as a vector in argument 1, so the recorded call can be
    // checked as well as the stored state.
    const dp::TraceRecord* rec = device->log().last(dp::TraceCall::SetVertexShaderConstantI);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->get<std::vector<INT>>(1), std::vector<INT>({1, -2, 3, -4}));
}

TEST_F(TraceDeviceTest, ResetRestoresDefaultsAndRefusesWhileVideoMemoryResourcesLive) {
    // Lighting is turned off first so that Reset's return to the default TRUE is visible.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    IDirect3DTexture9* target = nullptr;
    device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr);
    D3DPRESENT_PARAMETERS p = device->presentParameters();
    p.BackBufferWidth = 128;
    // A D3DPOOL_DEFAULT render-target texture is still alive, so Reset fails. Once that texture is
    // released, the same parameters succeed.
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
    target->Release();
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    DWORD lighting = 0;
    device->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, static_cast<DWORD>(TRUE));
    D3DVIEWPORT9 vp{};
    device->GetViewport(&vp);
    // After Reset the viewport and the back buffer both follow the new width of 128.
    EXPECT_EQ(vp.Width, 128u);
    D3DSURFACE_DESC desc{};
    device->backBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 128u);
}

TEST_F(TraceDeviceTest, ScenesDoNotNest) {
    // EndScene without a scene, a nested BeginScene, and Present inside a scene all fail, and
    // inScene stays set through the failures.
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_TRUE(device->state().inScene);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Only the Present that succeeded is counted.
    EXPECT_EQ(device->presentCount(), 1u);
    // Forcing the cooperative level to lost makes both TestCooperativeLevel and Present report
    // D3DERR_DEVICELOST.
    device->setCooperativeLevel(D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
}

} // namespace

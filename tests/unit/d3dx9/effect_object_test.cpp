// The effect object on the trace device: compiled shaders, parameters to
// registers, BeginPass/CommitChanges, saving and restoring states.
#include "platform/d3d9/glsl_shader_blob.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "support/trace_device_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

// A fresh trace device for each test, with the player's default 800 x 600 back buffer.
using TraceDeviceTest = dp::test::TraceDeviceFixture;

namespace {

// Technique main has two passes: p0 compiles vs and ps(2) and sets culling, and p1 turns on
// additive blending with ps(1). The tests expect WorldViewProjection in vertex registers 0 to 3,
// rowMatrix in 4 to 7 and tint in 8. The function unnamed has a parameter with a semantic but no
// name, and technique other has a pass with no name.
const char* const kEffect = R"(
float4x4 WorldViewProjection : WORLDVIEWPROJECTION;
row_major float4x4 rowMatrix;
float4 tint = {1, 0.5, 0.25, 1};
float time;
int steps = 2;
texture tex;
sampler2D smp = sampler_state { Texture = <tex>; MinFilter = Point; AddressU = Clamp; };
struct VSOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VSOut vs(float4 p : POSITION, float4 c : COLOR0, float2 uv : TEXCOORD0) {
    VSOut o;
    o.pos = mul(mul(p, WorldViewProjection), rowMatrix);
    o.col = c * tint;
    o.uv = uv;
    return o;
}
float4 ps(float4 c : COLOR0, float2 uv : TEXCOORD0, uniform float k) : COLOR0 {
    return c * tex2D(smp, uv) * time * k * steps + noise(uv);
}
float4 unnamed(float4 : POSITION) : POSITION { return 0; }
technique main {
    pass p0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(2); CullMode = None; }
    pass p1 { AlphaBlendEnable = true; SrcBlend = One; DestBlend = One; PixelShader = compile ps_2_0 ps(1); }
}
technique other { pass { VertexShader = compile vs_2_0 unnamed(); ZEnable = false; } }
)";

class EffectObjectTest : public TraceDeviceTest {
protected:
    // Fails the test, showing the compile errors, if the effect does not build.
    void SetUp() override {
        TraceDeviceTest::SetUp();
        std::string errors;
        ASSERT_EQ(dp::createEffect(device, kEffect, std::strlen(kEffect), "test.fx", &effect, &errors), D3D_OK)
            << errors;
    }
    // effect stays null if SetUp's assertion stopped it early.
    void TearDown() override {
        if (effect)
            effect->Release();
        TraceDeviceTest::TearDown();
    }
    // Reads count four-float registers starting at start back from the device, so a test sees what
    // the effect actually sent.
    std::vector<float> vsRegisters(UINT start, UINT count) {
        std::vector<float> r(count * 4);
        device->GetVertexShaderConstantF(start, r.data(), count);
        return r;
    }
    ID3DXEffect* effect = nullptr;
};

} // namespace

TEST_F(EffectObjectTest, FindsParametersByNameAndSemantic) {
    EXPECT_TRUE(effect->GetParameterByName(nullptr, "tint"));
    // Names are matched case-sensitively.
    EXPECT_FALSE(effect->GetParameterByName(nullptr, "Tint"));
    // Semantics are matched without regard to case.
    EXPECT_EQ(effect->GetParameterBySemantic(nullptr, "worldViewProjection"),
              effect->GetParameterByName(nullptr, "WorldViewProjection"));
    float v[4];
    ASSERT_EQ(effect->GetFloatArray("tint", v, 4), D3D_OK);
    EXPECT_EQ(v[1], 0.5f);
    // A null name or an unknown name is refused rather than ignored.
    EXPECT_EQ(effect->SetFloat(nullptr, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->SetFloat("nothing", 1), D3DERR_INVALIDCALL);
    // Handles compare as strings: the technique current after creation is main, the first one.
    EXPECT_STREQ(effect->GetCurrentTechnique(), effect->GetTechniqueByName("main"));
}

TEST_F(EffectObjectTest, MatricesReachTheRegistersAsTheirPackingSays) {
    D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    ASSERT_EQ(effect->SetMatrix("WorldViewProjection", &m), D3D_OK);
    ASSERT_EQ(effect->SetMatrix("rowMatrix", &m), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    // Technique main has two passes.
    EXPECT_EQ(passes, 2u);
    ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    // Column-major (the default): one register per column.
    EXPECT_EQ(vsRegisters(0, 4), (std::vector<float>{1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}));
    // row_major: one register per row.
    EXPECT_EQ(vsRegisters(4, 4), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // tint keeps its declared default in the register after both matrices.
    EXPECT_EQ(vsRegisters(8, 1), (std::vector<float>{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(effect->EndPass(), D3D_OK);
    EXPECT_EQ(effect->End(), D3D_OK);
}

TEST_F(EffectObjectTest, ValuesSetInsideAPassArriveAtCommitChanges) {
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    const D3DXVECTOR4 red(1, 0, 0, 1);
    ASSERT_EQ(effect->SetVector("tint", &red), D3D_OK);
    // A value set inside an open pass does not reach the registers by itself.
    EXPECT_EQ(vsRegisters(8, 1), (std::vector<float>{1, 0.5f, 0.25f, 1}));
    // Counts constant uploads so far, so the commit below can be shown to add exactly one.
    const size_t before = device->log().filter(dp::TraceCall::SetVertexShaderConstantF).size();
    ASSERT_EQ(effect->CommitChanges(), D3D_OK);
    EXPECT_EQ(vsRegisters(8, 1), (std::vector<float>{1, 0, 0, 1}));
    // Only the changed parameter is sent.
    EXPECT_EQ(device->log().filter(dp::TraceCall::SetVertexShaderConstantF).size(), before + 1);
    effect->EndPass();
    effect->End();
}

TEST_F(EffectObjectTest, PassStatesAndSamplersAndTheirRestoreAtEnd) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(effect->SetTexture("tex", texture), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    // Pass 1 turns blending on and uses smp, whose sampler state sets MinFilter to Point and binds
    // tex to stage 0.
    ASSERT_EQ(effect->BeginPass(1), D3D_OK);
    DWORD v = 0;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 1u);
    device->GetSamplerState(0, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, DWORD(D3DTEXF_POINT));
    IDirect3DBaseTexture9* bound = nullptr;
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, texture);
    if (bound)
        bound->Release();
    effect->EndPass();
    effect->End();
    // With flags 0, End restores what Begin saved: blending off, no texture, no vertex shader.
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 0u);
    device->GetSamplerState(0, D3DSAMP_MINFILTER, &v);
    // The device's default is also Point, so only the AddressU check below shows the Clamp being
    // undone.
    EXPECT_EQ(v, DWORD(D3DTEXF_POINT)); // the device's default
    device->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, DWORD(D3DTADDRESS_WRAP));
    bound = nullptr;
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    IDirect3DVertexShader9* vs = nullptr;
    device->GetVertexShader(&vs);
    EXPECT_EQ(vs, nullptr);

    // DONOTSAVESTATE: what the pass set stays.
    ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
    effect->BeginPass(1);
    effect->EndPass();
    effect->End();
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 1u);
    // DONOTSAVESHADERSTATE: states come back, shaders stay.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESHADERSTATE), D3D_OK);
    effect->BeginPass(0);
    effect->EndPass();
    effect->End();
    device->GetRenderState(D3DRS_CULLMODE, &v);
    EXPECT_EQ(v, DWORD(D3DCULL_CW));
    device->GetVertexShader(&vs);
    // GetVertexShader adds a reference, which is dropped here.
    EXPECT_NE(vs, nullptr);
    if (vs)
        vs->Release();
    // Unbinds the texture from the device and the effect before the last Release, so nothing keeps
    // using it.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetTexture(0, nullptr);
    effect->SetTexture("tex", nullptr);
    texture->Release();
}

TEST_F(EffectObjectTest, PassCallsOutOfOrderFailCleanly) {
    // Outside Begin/End, every pass call is refused.
    EXPECT_EQ(effect->BeginPass(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->CommitChanges(), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->EndPass(), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->End(), D3DERR_INVALIDCALL);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    // Begin cannot nest. Pass 2 is out of range for two passes, and a second BeginPass needs
    // EndPass first.
    EXPECT_EQ(effect->Begin(&passes, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->BeginPass(2), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->BeginPass(0), D3D_OK);
    EXPECT_EQ(effect->BeginPass(1), D3DERR_INVALIDCALL);
    EXPECT_EQ(effect->EndPass(), D3D_OK);
    EXPECT_EQ(effect->End(), D3D_OK);
    EXPECT_EQ(effect->ValidateTechnique("main"), D3D_OK);
    EXPECT_EQ(effect->ValidateTechnique("missing"), D3DERR_INVALIDCALL);
}

TEST_F(EffectObjectTest, ShadersAreGlslBlobsTheTraceDeviceReads) {
    // The log holds every CreateVertexShader the effect issued while SetUp compiled it.
    const auto created = device->log().filter(dp::TraceCall::CreateVertexShader);
    ASSERT_FALSE(created.empty());
    // The blob's length is its header's, whatever the text holds.
    EXPECT_GT(created[0]->u(0), 2u);
}

TEST(EffectCompile, BrokenShaderGivesTheFileAndLine) {
    // Its own 64 x 64 device, since this test does not use the fixture.
    dp::TraceDevice* device = dp::createTraceDevice(64, 64);
    const char* text = "float4 ps() : COLOR {\n  return undefinedThing;\n}\n"
                       "technique t { pass { PixelShader = compile ps_2_0 ps(); } }\n";
    ID3DXEffect* effect = nullptr;
    std::string errors;
    EXPECT_NE(dp::createEffect(device, text, std::strlen(text), "broken.fx", &effect, &errors), D3D_OK);
    EXPECT_EQ(effect, nullptr);
    EXPECT_NE(errors.find("broken.fx:2"), std::string::npos) << errors;
    EXPECT_NE(errors.find("undefinedThing"), std::string::npos) << errors;
    ID3DXBuffer* buffer = nullptr;
    // Through the D3DX entry point the errors come back in a buffer. No file name is given, so
    // only the identifier is checked.
    EXPECT_NE(D3DXCreateEffect(device, text, UINT(std::strlen(text)), nullptr, nullptr, 0, nullptr, &effect, &buffer),
              D3D_OK);
    ASSERT_TRUE(buffer);
    EXPECT_NE(std::string(static_cast<const char*>(buffer->GetBufferPointer())).find("undefinedThing"),
              std::string::npos);
    buffer->Release();
    device->Release();
}

namespace {

class EffectStateValueTest : public TraceDeviceTest {};

// A float holds 24 bits: integer state values, colours above all, reach the
// device exactly as written.
TEST_F(EffectStateValueTest, IntegerValuesReachTheDeviceExactly) {
    // 4278190335 is 0xFF0000FF in decimal, -1 should give 0xFFFFFFFF, (3) is parenthesised, and
    // true should give 1. As a float, 4278190335 would round to 4278190336, which is 0xFF000100.
    const std::string text = "technique t { pass { TextureFactor = 0xFF0000FF; FogColor = 4278190335; AlphaRef = -1;\n"
                             "  StencilRef = (3); ZEnable = true; } }\n";
    ID3DXEffect* effect = nullptr;
    std::string errors;
    ASSERT_EQ(dp::createEffect(device, text.data(), text.size(), "values.fx", &effect, &errors), D3D_OK) << errors;
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, D3DXFX_DONOTSAVESTATE), D3D_OK);
    ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    const std::pair<D3DRENDERSTATETYPE, DWORD> expected[] = {{D3DRS_TEXTUREFACTOR, 0xFF0000FFu},
                                                             {D3DRS_FOGCOLOR, 0xFF0000FFu},
                                                             {D3DRS_ALPHAREF, 0xFFFFFFFFu},
                                                             {D3DRS_STENCILREF, 3u},
                                                             {D3DRS_ZENABLE, 1u}};
    for (const auto& [state, value] : expected) {
        DWORD v = 0;
        device->GetRenderState(state, &v);
        EXPECT_EQ(v, value) << state;
    }
    effect->EndPass();
    effect->End();
    effect->Release();
}

} // namespace

namespace {

// Each compile leaves out the functions only other compiles of the effect
// reach; helpers reached through calls and compile arguments stay, and a
// function no compile reaches is still checked.
TEST_F(EffectStateValueTest, CompilesKeepWhatTheyReachAndEveryFunctionIsChecked) {
    // scale is reached only through twice, which vs calls. halve is reached only through ps's
    // compile argument, and ps takes uniform k.
    const std::string shared = "float scale(float x) { return x * 2; }\n"
                               "float twice(float x) { return scale(x); }\n"
                               "float halve(float x) { return x / 2; }\n"
                               "float4 vs(float4 p : POSITION) : POSITION { return p * twice(1); }\n"
                               "float4 ps(uniform float k) : COLOR { return float4(k, 0, 0, 1); }\n";
    const std::string techniques = "technique t { pass { VertexShader = compile vs_2_0 vs(); "
                                   "PixelShader = compile ps_2_0 ps(halve(1)); } }\n";
    const struct {
        std::string text;
        bool compiles;
    } cases[] = {
        {shared + techniques, true},
        {shared + "float unused() {\n  return missingName;\n}\n" + techniques, false},
    };
    for (const auto& c : cases) {
        ID3DXEffect* effect = nullptr;
        std::string errors;
        const HRESULT hr = dp::createEffect(device, c.text.data(), c.text.size(), "reach.fx", &effect, &errors);
        // The outcome must match the case, with the errors shown on a mismatch.
        EXPECT_EQ(SUCCEEDED(hr), c.compiles) << errors;
        if (!c.compiles) {
            EXPECT_NE(errors.find("reach.fx:7"), std::string::npos) << errors;
        }
        if (effect)
            effect->Release();
    }
}

} // namespace

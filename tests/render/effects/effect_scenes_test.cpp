// Effects drawn by the GL device: positions through a non-symmetric matrix
// in both packings, two additive passes, sampler filters and address modes
// on 2 x 2 texels, a fixed-function technique, one shader stage beside a
// fixed-function one, and a texture shader.
#include "core/runtime.h"
#include "graphics/effects.h"
#include "graphics/texture_ops.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "platform/d3dx9/d3dx9shader.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "render/gl/scene_util.h"
#include "render/harness/render_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace dp::render {
namespace {

using namespace dp::render::test;

struct ClipVertex {
    float x, y, z;
    D3DCOLOR c;
    float u, v;
};
constexpr DWORD kFvfClip = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class EffectScene : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dev.ok()) << dev.error();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
    void TearDown() override {
        if (effect)
            effect->Release();
    }
    void load(const std::string& text) {
        std::string errors;
        ASSERT_EQ(dp::createEffect(dev.device(), text.data(), text.size(), "scene.fx", &effect, &errors), D3D_OK)
            << errors;
    }
    // Draws a quad with every pass of the current technique.
    void drawPasses(const ClipVertex (&quad)[4]) {
        UINT passes = 0;
        ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
        dev->SetFVF(kFvfClip);
        for (UINT p = 0; p < passes; ++p) {
            ASSERT_EQ(effect->BeginPass(p), D3D_OK);
            ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ClipVertex)), D3D_OK);
            effect->EndPass();
        }
        effect->End();
    }
    static void fullScreen(ClipVertex (&q)[4], float uMax = 1, float vMax = 1, D3DCOLOR c = 0xFFFFFFFF) {
        q[0] = {-1, 1, 0.5f, c, 0, 0};
        q[1] = {1, 1, 0.5f, c, uMax, 0};
        q[2] = {-1, -1, 0.5f, c, 0, vMax};
        q[3] = {1, -1, 0.5f, c, uMax, vMax};
    }

    OffscreenDevice dev;
    ID3DXEffect* effect = nullptr;
};

const char* const kPassThrough = R"(
struct O { float4 p : POSITION; float4 c : COLOR0; float2 uv : TEXCOORD0; };
O vs(float4 p : POSITION, float4 c : COLOR0, float2 uv : TEXCOORD0) { O o; o.p = p; o.c = c; o.uv = uv; return o; }
)";

TEST_F(EffectScene, PositionsThroughANonSymmetricMatrixInBothPackings) {
    for (const char* packing : {"", "row_major ", "column_major "}) {
        SCOPED_TRACE(packing);
        if (effect) {
            effect->Release();
            effect = nullptr;
        }
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        load(std::string(packing) + "float4x4 WorldViewProjection;\n" +
             "struct O { float4 p : POSITION; float4 c : COLOR0; };\n"
             "O vs(float4 p : POSITION, float4 c : COLOR0) { O o; o.p = mul(p, WorldViewProjection); o.c = c; return o; }\n"
             "float4 ps(float4 c : COLOR0) : COLOR { return c; }\n"
             "technique t { pass { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps();\n"
             "                     CullMode = None; ZEnable = false; } }\n");
        // x' = 0.5x + 0.25y + 0.25, y' = 0.5y - 0.25: a sheared, shifted quad.
        const D3DXMATRIX m(0.5f, 0, 0, 0, 0.25f, 0.5f, 0, 0, 0, 0, 1, 0, 0.25f, -0.25f, 0, 1);
        ASSERT_EQ(effect->SetMatrix("WorldViewProjection", &m), D3D_OK);
        ClipVertex q[4];
        fullScreen(q, 1, 1, 0xFFFF0000);
        drawPasses(q);
        const Image img = dev.capture();
        // Corners land on (64, 48), (128, 48), (32, 112), (96, 112).
        EXPECT_EQ(img.at(80, 80), Rgba(255, 0, 0));
        EXPECT_EQ(img.at(120, 50), Rgba(255, 0, 0));
        EXPECT_EQ(img.at(60, 110), Rgba(255, 0, 0));
        EXPECT_EQ(img.at(40, 50), Rgba(0, 0, 0));
        EXPECT_EQ(img.at(100, 110), Rgba(0, 0, 0));
        EXPECT_EQ(img.at(80, 40), Rgba(0, 0, 0));
        EXPECT_TRUE(matchesGolden(img, "effect_sheared_quad"));
    }
}

TEST_F(EffectScene, TwoAdditivePasses) {
    load(std::string(kPassThrough) +
         "float4 colour = {0.25, 0.5, 0, 1};\n"
         "float4 ps() : COLOR { return colour; }\n"
         "technique t {\n"
         "  pass a { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); ZEnable = false; }\n"
         "  pass b { AlphaBlendEnable = true; SrcBlend = One; DestBlend = One; }\n"
         "}\n");
    ClipVertex q[4];
    fullScreen(q);
    drawPasses(q);
    const Image img = dev.capture();
    EXPECT_TRUE(pixelNear(img.at(64, 64), Rgba(128, 255, 0), 1));
    // End put blending back.
    DWORD blend = 1;
    dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, 0u);
}

TEST_F(EffectScene, SamplerFiltersAndAddressModesOnTwoByTwoTexels) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT r{};
    ASSERT_EQ(texture->LockRect(0, &r, nullptr, 0), D3D_OK);
    const DWORD texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}; // red green / blue white
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<char*>(r.pBits) + y * r.Pitch, texels + 2 * y, 8);
    texture->UnlockRect(0);
    const struct {
        const char* states;
        float uMax;
        int x, y;
        Rgba expected;
    } cases[] = {
        // Direct3D samples pixel x at u = x / 128 across a 0..1 quad.
        {"MinFilter = Point; MagFilter = Point;", 1, 32, 32, Rgba(255, 0, 0)},
        {"MinFilter = Point; MagFilter = Point;", 1, 96, 96, Rgba(255, 255, 255)},
        {"MinFilter = Linear; MagFilter = Linear;", 1, 64, 64, Rgba(128, 128, 128)},
        {"MinFilter = Point; MagFilter = Point; AddressU = Wrap;", 2, 72, 32, Rgba(255, 0, 0)},
        {"MinFilter = Point; MagFilter = Point; AddressU = Mirror;", 2, 72, 32, Rgba(0, 255, 0)},
        {"MinFilter = Point; MagFilter = Point; AddressU = Clamp;", 2, 72, 32, Rgba(0, 255, 0)},
        {"MinFilter = Point; MagFilter = Point; AddressU = Mirror;", 2, 120, 32, Rgba(255, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.states);
        if (effect) {
            effect->Release();
            effect = nullptr;
        }
        load(std::string(kPassThrough) + "texture tex;\nsampler2D s = sampler_state { Texture = <tex>; " + c.states +
             " };\nfloat4 ps(float2 uv : TEXCOORD0) : COLOR { return tex2D(s, uv); }\n"
             "technique t { pass { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); "
             "ZEnable = false; } }\n");
        ASSERT_EQ(effect->SetTexture("tex", texture), D3D_OK);
        ClipVertex q[4];
        fullScreen(q, c.uMax, 1);
        drawPasses(q);
        EXPECT_TRUE(pixelNear(dev.capture().at(c.x, c.y), c.expected, 1));
    }
    effect->SetTexture("tex", nullptr);
    texture->Release();
}

TEST_F(EffectScene, AlphaTestRunsAfterThePixelShader) {
    // The shader's alpha is 0.25: 64 in eight bits.
    for (const auto& [reference, drawn] : {std::pair{100, false}, std::pair{50, true}}) {
        if (effect) {
            effect->Release();
            effect = nullptr;
        }
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        load(std::string(kPassThrough) + "float4 ps() : COLOR { return float4(1, 1, 1, 0.25); }\n"
             "technique t { pass { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); ZEnable = false;\n"
             "  AlphaTestEnable = true; AlphaFunc = Greater; AlphaRef = " + std::to_string(reference) + "; } }\n");
        ClipVertex q[4];
        fullScreen(q);
        drawPasses(q);
        EXPECT_EQ(dev.capture().at(64, 64), drawn ? Rgba(255, 255, 255) : Rgba(0, 0, 0)) << reference;
    }
}

TEST_F(EffectScene, PixelPositionAndFaceInputs) {
    // VPOS: Direct3D pixel coordinates (integers at pixel centres, top row 0);
    // VFACE: positive for a clockwise (front) triangle, negative for the back.
    load(std::string(kPassThrough) +
         "float4 ps(float2 pos : VPOS, float face : VFACE) : COLOR {\n"
         "    return float4(pos.x / 255, pos.y / 255, face > 0 ? 1 : 0.5, 1);\n}\n"
         "technique t { pass { VertexShader = compile vs_3_0 vs(); PixelShader = compile ps_3_0 ps(); ZEnable = false;\n"
         "                     CullMode = None; } }\n");
    ClipVertex q[4];
    fullScreen(q); // the strip's first triangle is clockwise on screen
    drawPasses(q);
    const Image img = dev.capture();
    EXPECT_TRUE(pixelNear(img.at(10, 20), Rgba(10, 20, 255), 1));
    EXPECT_TRUE(pixelNear(img.at(100, 7), Rgba(100, 7, 255), 1));
    // The same quad wound the other way shows its back.
    std::swap(q[1], q[2]);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    drawPasses(q);
    EXPECT_TRUE(pixelNear(dev.capture().at(10, 20), Rgba(10, 20, 128), 1));
}

TEST_F(EffectScene, FixedFunctionTechnique) {
    load("technique ff { pass { Lighting = false; ZEnable = false; CullMode = None; TextureFactor = 0xFF00FF00;\n"
         "  ColorOp[0] = SelectArg1; ColorArg1[0] = TFactor; AlphaOp[0] = SelectArg1; AlphaArg1[0] = TFactor; } }\n");
    VertexRhw q[4];
    rhwQuad(q, 0, 0, 64, 64, 0xFFFF0000);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(passes, 1u);
    effect->BeginPass(0);
    dev->SetFVF(kFvfRhw);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(VertexRhw));
    effect->EndPass();
    effect->End();
    const Image img = dev.capture();
    EXPECT_EQ(img.at(10, 10), Rgba(0, 255, 0));
    EXPECT_EQ(img.at(100, 100), Rgba(0, 0, 0));
}

// Constant registers: a program that had the last upload gets only the
// changed ones, any other program all of them. Four quadrants drawn by one
// effect, another one in between, then the first again.
TEST_F(EffectScene, ChangedRegistersReachTheirProgramWhateverDrewInBetween) {
    const std::string text = "float4x4 wvp;\nfloat4 tint;\n"
                             "float4 vs(float4 p : POSITION) : POSITION { return mul(p, wvp); }\n"
                             "float4 ps() : COLOR { return tint; }\n"
                             "technique t { pass { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps();\n"
                             "  ZEnable = false; CullMode = None; } }\n";
    load(text);
    ID3DXEffect* other = nullptr;
    std::string errors;
    const std::string otherText = text + "float unused;\n";
    ASSERT_EQ(dp::createEffect(dev.device(), otherText.data(), otherText.size(), "other.fx", &other, &errors), D3D_OK);
    // A quad over the top-left quarter, moved by the matrix.
    ClipVertex q[4];
    q[0] = {-1, 1, 0.5f, 0, 0, 0};
    q[1] = {0, 1, 0.5f, 0, 0, 0};
    q[2] = {-1, 0, 0.5f, 0, 0, 0};
    q[3] = {0, 0, 0.5f, 0, 0, 0};
    auto draw = [&](ID3DXEffect* e, float dx, float dy, const D3DXVECTOR4& colour, bool begin) {
        if (begin) {
            UINT passes = 0;
            e->Begin(&passes, 0);
            e->BeginPass(0);
        }
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, dx, dy, 0);
        e->SetMatrix("wvp", &m);
        e->SetVector("tint", &colour);
        e->CommitChanges();
        dev->SetFVF(kFvfClip);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ClipVertex));
    };
    auto finish = [](ID3DXEffect* e) {
        e->EndPass();
        e->End();
    };
    draw(effect, 0, 0, D3DXVECTOR4(1, 0, 0, 1), true);   // top left, red
    draw(effect, 1, 0, D3DXVECTOR4(0, 1, 0, 1), false);  // top right, green: registers of one program
    finish(effect);
    draw(other, 1, -1, D3DXVECTOR4(0, 0, 1, 1), true);   // bottom right, blue: the other program
    finish(other);
    draw(effect, 0, -1, D3DXVECTOR4(1, 1, 1, 1), true);  // bottom left, white: the first again
    finish(effect);
    const Image img = dev.capture();
    EXPECT_EQ(img.at(32, 32), Rgba(255, 0, 0));
    EXPECT_EQ(img.at(96, 32), Rgba(0, 255, 0));
    EXPECT_EQ(img.at(96, 96), Rgba(0, 0, 255));
    EXPECT_EQ(img.at(32, 96), Rgba(255, 255, 255));
    other->Release();
}

// Effects with one programmable stage beside a fixed-function one.
class MixedPipelineScene : public EffectScene {};

// The usual post-processing pass: only a pixel shader, over the quad
// renderOverlayForVertexShader draws (texture on stage 0). Direct3D puts
// pixel centres on integer coordinates, so with one-texel stripes of the
// target's size and linear filtering every pixel falls halfway between a
// black and a white texel: grey.
TEST_F(MixedPipelineScene, PixelShaderOnlyPassOverTheOverlayGivesTheHalfTexelGrey) {
    IDirect3DTexture9* stripes = nullptr;
    ASSERT_EQ(dev->CreateTexture(128, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &stripes, nullptr), D3D_OK);
    D3DLOCKED_RECT r{};
    ASSERT_EQ(stripes->LockRect(0, &r, nullptr, 0), D3D_OK);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            static_cast<DWORD*>(static_cast<void*>(static_cast<char*>(r.pBits) + y * r.Pitch))[x] =
                x % 2 ? 0xFFFFFFFF : 0xFF000000;
    stripes->UnlockRect(0);
    load("sampler2D scene : register(s0);\n"
         "float4 ps(float2 uv : TEXCOORD0) : COLOR { return tex2D(scene, uv) * float4(1, 1, 0, 1); }\n"
         "technique post { pass { PixelShader = compile ps_2_0 ps(); ZEnable = false; Lighting = false;\n"
         "  MinFilter[0] = Linear; MagFilter[0] = Linear; } }\n");
    Runtime rt;
    rt.device = dev.device();
    int32_t cell = 0;
    TextureHandle handle;
    handle.bind(stripes, &cell, true);
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    dp::renderOverlayForVertexShader(rt, handle);
    effect->EndPass();
    effect->End();
    const Image img = dev.capture();
    // The shader ran (blue gone) and every pixel is the texels' mean.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{64, 64}, std::pair{127, 127}})
        EXPECT_TRUE(pixelNear(img.at(x, y), Rgba(128, 128, 0), 2)) << x << "," << y;
    dev->SetTexture(0, nullptr);
}

// Below model 3 the fixed-function fog applies after the pixel shader (here
// the vertex's specular alpha, one half); from model 3 on it does not.
TEST_F(MixedPipelineScene, FogFollowsPixelShadersBelowModelThree) {
    for (const char* profile : {"ps_2_0", "ps_3_0"}) {
        SCOPED_TRACE(profile);
        if (effect) {
            effect->Release();
            effect = nullptr;
        }
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        load(std::string("float4 ps() : COLOR { return float4(1, 0, 0, 1); }\n"
                         "technique t { pass { PixelShader = compile ") + profile +
             " ps(); ZEnable = false; Lighting = false;\n"
             "  FogEnable = true; FogColor = 0xFF0000FF; FogTableMode = None; FogVertexMode = None; } }\n");
        struct V {
            float x, y, z, rhw;
            D3DCOLOR diffuse, specular;
        } const q[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0x80000000},
                        {128, 0, 0.5f, 1, 0xFFFFFFFF, 0x80000000},
                        {0, 128, 0.5f, 1, 0xFFFFFFFF, 0x80000000},
                        {128, 128, 0.5f, 1, 0xFFFFFFFF, 0x80000000}};
        UINT passes = 0;
        ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
        effect->BeginPass(0);
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V)), D3D_OK);
        effect->EndPass();
        effect->End();
        const Rgba expected = std::string(profile) == "ps_2_0" ? Rgba(128, 0, 127) : Rgba(255, 0, 0);
        EXPECT_TRUE(pixelNear(dev.capture().at(64, 64), expected, 2));
    }
}

// With both stages from an effect, below model 3 the fog still follows the
// pixel shader: by the vertex shader's FOG output (no fog when it writes
// none), or table fog by depth (z = 0.5 between start 0 and end 1).
TEST_F(MixedPipelineScene, FogFollowsPixelShadersAfterAnEffectVertexShader) {
    const struct {
        const char* what;
        const char* fogOutput; // written by the vertex shader
        const char* profile;
        const char* fogStates;
        Rgba expected;
    } cases[] = {
        {"FOG output", "o.f = 0.25;", "ps_2_0", "FogTableMode = None; FogVertexMode = Linear;", Rgba(64, 0, 191)},
        {"FOG output, model 3", "o.f = 0.25;", "ps_3_0", "FogTableMode = None; FogVertexMode = Linear;", Rgba(255, 0, 0)},
        {"no FOG output", "", "ps_2_0", "FogTableMode = None; FogVertexMode = Linear;", Rgba(255, 0, 0)},
        {"table fog", "o.f = 0.25;", "ps_2_0", "FogTableMode = Linear; FogStart = 0.0; FogEnd = 1.0;", Rgba(128, 0, 127)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (effect) {
            effect->Release();
            effect = nullptr;
        }
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        const std::string fogField = *c.fogOutput ? " float f : FOG;" : "";
        load("struct O { float4 p : POSITION;" + fogField + " };\n"
             "O vs(float4 p : POSITION) { O o; o.p = p; " + c.fogOutput + " return o; }\n"
             "float4 ps() : COLOR { return float4(1, 0, 0, 1); }\n"
             "technique t { pass { VertexShader = compile vs_2_0 vs(); PixelShader = compile " + c.profile +
             " ps(); ZEnable = false;\n  FogEnable = true; FogColor = 0xFF0000FF; " + c.fogStates + " } }\n");
        ClipVertex q[4];
        fullScreen(q);
        drawPasses(q);
        EXPECT_TRUE(pixelNear(dev.capture().at(64, 64), c.expected, 2)) << dev.capture().at(64, 64);
    }
    dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

// Flat shading with effect stages takes each triangle's colours from its
// first vertex, as fixed function does: the strip's first triangle is the
// first vertex's red, the second the second vertex's green.
TEST_F(MixedPipelineScene, FlatShadingTakesTheFirstVertexColourWithEffectStages) {
    const struct {
        const char* what;
        const char* shaders;
    } cases[] = {
        {"both stages", "VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps();"},
        {"vertex shader only", "VertexShader = compile vs_2_0 vs();"},
        {"pixel shader only", "PixelShader = compile ps_2_0 ps();"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (effect) {
            effect->Release();
            effect = nullptr;
        }
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        load(std::string(kPassThrough) + "float4 ps(float4 c : COLOR0) : COLOR { return c; }\n"
             "technique t { pass { " + c.shaders + " ZEnable = false; Lighting = false; ShadeMode = Flat; } }\n");
        ClipVertex q[4];
        fullScreen(q);
        q[0].c = 0xFFFF0000;
        q[1].c = 0xFF00FF00;
        q[2].c = 0xFF0000FF;
        q[3].c = 0xFFFFFFFF;
        drawPasses(q);
        const Image img = dev.capture();
        EXPECT_TRUE(pixelNear(img.at(20, 20), Rgba(255, 0, 0), 1)) << img.at(20, 20);
        EXPECT_TRUE(pixelNear(img.at(108, 108), Rgba(0, 255, 0), 1)) << img.at(108, 108);
    }
    dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
}

// An effect's vertex shader with the fixed-function pixel stages (the
// default cascade: the vertex colour), and user clip plane 0 in clip space:
// x > 0 is kept.
TEST_F(MixedPipelineScene, VertexShaderWithFixedFunctionPixelsAndAClipPlane) {
    load(std::string(kPassThrough) +
         "technique t { pass { VertexShader = compile vs_2_0 vs(); ZEnable = false; Lighting = false; } }\n");
    ClipVertex q[4];
    fullScreen(q, 1, 1, 0xFF20C040);
    drawPasses(q);
    EXPECT_TRUE(pixelNear(dev.capture().at(20, 64), Rgba(0x20, 0xC0, 0x40), 1));
    const float plane[4] = {1, 0, 0, 0};
    dev->SetClipPlane(0, plane);
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    drawPasses(q);
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    const Image img = dev.capture();
    EXPECT_EQ(img.at(20, 64), Rgba(0, 0, 0));
    EXPECT_TRUE(pixelNear(img.at(100, 64), Rgba(0x20, 0xC0, 0x40), 1));
}

TEST(TextureShader, GradientTexelsAreTheFunctionAtTheirCentres) {
    OffscreenDevice dev;
    ASSERT_TRUE(dev.ok()) << dev.error();
    const auto dir = std::filesystem::temp_directory_path() / ("dp-txshader-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "gradient.tx").string();
    // PSIZE before POSITION; a parameter at its default (SetDefaults).
    std::ofstream(file) << "float4 scale = {0, 0, 8, 1};\n"
                           "float4 gradient(float2 size : PSIZE, float2 p : POSITION) : COLOR {\n"
                           "    return float4(p.x, p.y, size.x * scale.z, noise(p * 4) * 0 + scale.w);\n}\n";
    dp::Runtime rt;
    rt.device = dev.device();
    const int w = 8, h = 4;
    TextureHandle t = dp::generateProceduralTextureFromFile(rt, file, "gradient", w, h);
    ASSERT_TRUE(t.object);
    D3DLOCKED_RECT r{};
    ASSERT_EQ(t.object->LockRect(0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const DWORD texel = reinterpret_cast<const DWORD*>(static_cast<const char*>(r.pBits) + y * r.Pitch)[x];
            EXPECT_EQ((texel >> 16) & 0xFF, DWORD(std::lround(255.0 * (x + 0.5) / w))) << x << "," << y;
            EXPECT_EQ((texel >> 8) & 0xFF, DWORD(std::lround(255.0 * (y + 0.5) / h))) << x << "," << y;
            EXPECT_EQ(texel & 0xFF, 255u);
        }
    t.object->UnlockRect(0);
    // Loose-file names as written on Windows: another letter case and a
    // backslash before the file name find the same file.
    EXPECT_TRUE(dp::generateProceduralTextureFromFile(rt, dir.string() + "\\GRADIENT.TX", "gradient", w, h).object);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dp::generateProceduralTextureFromFile(rt, file, "missing", w, h).object);
    EXPECT_FALSE(dp::generateProceduralTextureFromFile(rt, file, "gradient", 0, h).object);
    EXPECT_FALSE(dp::generateProceduralTextureFromFile(rt, "no-such.tx", "gradient", w, h).object);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\"missing\""), std::string::npos) << err;
    EXPECT_NE(err.find("no-such.tx"), std::string::npos) << err;
    std::filesystem::remove_all(dir);
}

// The D3DX calls behind generateProceduralTextureFromFile one by one: the
// parameters are zero until SetDefaults, every level is filled, and the
// calls refuse what they cannot do.
TEST(TextureShader, CompileCreateSetDefaultsAndFillEveryLevel) {
    OffscreenDevice dev;
    ASSERT_TRUE(dev.ok()) << dev.error();
    const auto dir = std::filesystem::temp_directory_path() / ("dp-txcalls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "level.tx").string();
    std::ofstream(file) << "float4 level = {0.25, 0.5, 0.75, 1};\n"
                           "float4 flat(float2 p : POSITION) : COLOR { return level; }\n"
                           "float4 ps(float2 uv : TEXCOORD0) : COLOR { return level; }\n";
    const std::u16string wide(file.begin(), file.end());
    const auto path = reinterpret_cast<LPCWSTR>(wide.c_str());
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    ASSERT_EQ(D3DXCompileShaderFromFileW(path, nullptr, nullptr, "flat", "tx_1_0", 0, &code, &errors, nullptr), D3D_OK);
    ID3DXTextureShader* shader = nullptr;
    ASSERT_EQ(D3DXCreateTextureShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader), D3D_OK);
    code->Release();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(dev.device(), 8, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    auto firstTexel = [&](UINT level) {
        D3DLOCKED_RECT r{};
        texture->LockRect(level, &r, nullptr, D3DLOCK_READONLY);
        const DWORD t = *static_cast<const DWORD*>(r.pBits);
        texture->UnlockRect(level);
        return t;
    };
    ASSERT_EQ(D3DXFillTextureTX(texture, shader), D3D_OK);
    EXPECT_EQ(firstTexel(0), 0u); // parameters are zero before SetDefaults
    ASSERT_EQ(shader->SetDefaults(), D3D_OK);
    ASSERT_EQ(D3DXFillTextureTX(texture, shader), D3D_OK);
    for (UINT level = 0; level < 3; ++level)
        EXPECT_EQ(firstTexel(level), 0xFF4080BFu) << level;
    texture->Release();

    // Larger than the 128 x 128 back buffer (and its depth buffer): every
    // texel is filled, the last rows and columns too.
    const int bigW = 160, bigH = 200;
    ASSERT_EQ(D3DXCreateTexture(dev.device(), bigW, bigH, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_EQ(D3DXFillTextureTX(texture, shader), D3D_OK);
    D3DLOCKED_RECT big{};
    ASSERT_EQ(texture->LockRect(0, &big, nullptr, D3DLOCK_READONLY), D3D_OK);
    int unfilled = 0;
    for (int y = 0; y < bigH; ++y)
        for (int x = 0; x < bigW; ++x)
            unfilled += reinterpret_cast<const DWORD*>(static_cast<const char*>(big.pBits) + y * big.Pitch)[x] !=
                        0xFF4080BFu;
    texture->UnlockRect(0);
    EXPECT_EQ(unfilled, 0);
    texture->Release();
    // The device's depth buffer is back: depth-tested drawing still works.
    IDirect3DSurface9* depth = nullptr;
    EXPECT_EQ(dev->GetDepthStencilSurface(&depth), D3D_OK);
    ASSERT_NE(depth, nullptr);
    depth->Release();
    shader->Release();

    // Refusals: no file, no function (with messages), a pixel-shader compile
    // as a texture shader, an include handler.
    EXPECT_EQ(D3DXCompileShaderFromFileW(u"no-such.tx", nullptr, nullptr, "flat", "tx_1_0", 0, &code, &errors, nullptr),
              E_FAIL);
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("no-such.tx"), std::string::npos);
    errors->Release();
    errors = nullptr;
    EXPECT_EQ(D3DXCompileShaderFromFileW(path, nullptr, nullptr, "missing", "tx_1_0", 0, &code, &errors, nullptr),
              E_FAIL);
    ASSERT_NE(errors, nullptr);
    EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("missing"), std::string::npos);
    errors->Release();
    ASSERT_EQ(D3DXCompileShaderFromFileW(path, nullptr, nullptr, "ps", "ps_2_0", 0, &code, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(D3DXCreateTextureShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader),
              D3DERR_INVALIDCALL);
    code->Release();
    auto* include = reinterpret_cast<LPD3DXINCLUDE>(&dev);
    EXPECT_EQ(D3DXCompileShaderFromFileW(path, nullptr, include, "flat", "tx_1_0", 0, &code, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace dp::render

// The texture stage cascade: each operation with its arguments and
// modifiers, worked out by hand from 8-bit inputs.
//
// Inputs: texture T = (r 64, g 128, b 192, a 128), diffuse D = (128, 128,
// 128, a 128), texture factor F = (255, 128, 0, a 64). Results are compared
// within 1 for the rounding of each 8-bit step.

#include <gtest/gtest.h>

#include "render/gl/scene_util.h"
#include "render/harness/render_harness.h"

namespace dp::render {
namespace {

using namespace dp::render::test;

// Each case programs two texture stages from a Stage record and draws a 128x128 quad that covers
// the whole target, with the diffuse colour on every vertex and a 2x2 texture made of one texel.
// It then reads back the centre pixel and compares it with a hand-worked result. run() rewrites
// every stage state it uses on both stages for each case, so one case's settings do not leak into
// the next. Only the render target, lighting and texture factor are reset per draw. The table
// test, the missing-texture test and the golden test all go through run().
constexpr D3DCOLOR kTexel = 0x804080C0;
constexpr D3DCOLOR kDiffuse = 0x80808080;
constexpr D3DCOLOR kFactor = 0x40FF8000;

// Defaults give a disabled stage with alpha taken from diffuse, so a Case whose s1 is {} uses
// stage 0 alone, and most cases end with alpha 128.
struct Stage {
    DWORD colorOp = D3DTOP_DISABLE, arg1 = D3DTA_TEXTURE, arg2 = D3DTA_CURRENT, arg0 = D3DTA_CURRENT;
    DWORD alphaOp = D3DTOP_SELECTARG1, alphaArg1 = D3DTA_DIFFUSE, alphaArg2 = D3DTA_CURRENT;
    DWORD result = D3DTA_CURRENT;
};

// bindTexture false binds no texture on either stage, which is how the pass-through cases are
// built.
struct Case {
    const char* name;
    Stage s0, s1;
    Rgba expected;
    bool bindTexture = true;
};

class TextureStages : public ::testing::Test {
protected:
    // Every texel is the same value, so neither the texture coordinates nor filtering can change
    // what a stage samples.
    void SetUp() override {
        ASSERT_TRUE(dev.ok()) << dev.error();
        ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Rows are stepped by Pitch, not 2 * 4 bytes, because a locked row may be wider than its
        // texels.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = kTexel;
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    }
    void TearDown() override {
        if (texture) texture->Release();
    }
    // Clears to transparent black first, so a stage that writes nothing shows up as zero rather
    // than as the previous case's colour.
    Rgba run(const Case& c) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
        // Both stages are always written, so a default s1 explicitly disables stage 1 instead of
        // keeping the last case's stage 1.
        const Stage* stages[2] = {&c.s0, &c.s1};
        for (DWORD i = 0; i < 2; ++i) {
            const Stage& s = *stages[i];
            dev->SetTexture(i, c.bindTexture ? texture : nullptr);
            dev->SetTextureStageState(i, D3DTSS_COLOROP, s.colorOp);
            dev->SetTextureStageState(i, D3DTSS_COLORARG0, s.arg0);
            dev->SetTextureStageState(i, D3DTSS_COLORARG1, s.arg1);
            dev->SetTextureStageState(i, D3DTSS_COLORARG2, s.arg2);
            dev->SetTextureStageState(i, D3DTSS_ALPHAOP, s.alphaOp);
            dev->SetTextureStageState(i, D3DTSS_ALPHAARG1, s.alphaArg1);
            dev->SetTextureStageState(i, D3DTSS_ALPHAARG2, s.alphaArg2);
            dev->SetTextureStageState(i, D3DTSS_RESULTARG, s.result);
            dev->SetTextureStageState(i, D3DTSS_TEXCOORDINDEX, 0);
        }
        // The strip's vertex order (0,0), (128,0), (0,128), (128,128) spans the full target, and
        // UV 0..1 maps the 2x2 texture across it.
        const VertexRhwColorTex q[4] = {{0, 0, 0.5f, 1, kDiffuse, 0, 0},
                                        {128, 0, 0.5f, 1, kDiffuse, 1, 0},
                                        {0, 128, 0.5f, 1, kDiffuse, 0, 1},
                                        {128, 128, 0.5f, 1, kDiffuse, 1, 1}};
        dev->SetFVF(kFvfRhwColorTex);
        dev->BeginScene();
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]), D3D_OK);
        dev->EndScene();
        // The centre pixel (64, 64) lies inside both triangles and away from any edge.
        return dev.capture().at(64, 64);
    }
    OffscreenDevice dev{128, 128, true, D3DFMT_A8R8G8B8};
    IDirect3DTexture9* texture = nullptr;
};

// Alpha keeps the Stage default (select diffuse) and the result goes to CURRENT; arg0 matters only
// for three-argument operations such as MULTIPLYADD and LERP.
Stage op(DWORD colorOp, DWORD a1, DWORD a2, DWORD a0 = D3DTA_CURRENT) {
    Stage s;
    s.colorOp = colorOp;
    s.arg1 = a1;
    s.arg2 = a2;
    s.arg0 = a0;
    return s;
}

// Takes the stage by value and returns the changed copy, so calls nest as withAlpha(op(...), ...).
Stage withAlpha(Stage s, DWORD alphaOp, DWORD a1, DWORD a2) {
    s.alphaOp = alphaOp;
    s.alphaArg1 = a1;
    s.alphaArg2 = a2;
    return s;
}

// Sending the stage result to TEMP leaves CURRENT holding what it had before this stage, which the
// TEMP cases rely on.
Stage toTemp(Stage s) {
    s.result = D3DTA_TEMP;
    return s;
}

constexpr DWORD T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, F = D3DTA_TFACTOR, C = D3DTA_CURRENT, TMP = D3DTA_TEMP;

TEST_F(TextureStages, EveryOperationWithItsArguments) {
    // Worked examples with 8-bit maths: MODULATE gives 64 * 128 / 255 = 32. ADDSMOOTH is T + D -
    // T*D, so red is 64 + 128 - 32 = 160. BLENDTEXTUREALPHA uses texture alpha 0.502, so red is 64
    // * 0.502 + 128 * 0.498 = 96. LERP weights T against D per channel by F, so red is 1 * 64 = 64
    // and blue is 0 * 192 + 1 * 128 = 128. MULTIPLYADD is D + T*F, so green is 128 + 128 * 0.502 =
    // 192.
    const Case cases[] = {
        {"SELECTARG1 texture", op(D3DTOP_SELECTARG1, T, D), {}, Rgba(64, 128, 192, 128)},
        {"SELECTARG2 diffuse", op(D3DTOP_SELECTARG2, T, D), {}, Rgba(128, 128, 128, 128)},
        {"MODULATE", op(D3DTOP_MODULATE, T, D), {}, Rgba(32, 64, 96, 128)},
        {"MODULATE2X", op(D3DTOP_MODULATE2X, T, D), {}, Rgba(64, 128, 193, 128)},
        {"MODULATE4X", op(D3DTOP_MODULATE4X, T, D), {}, Rgba(128, 255, 255, 128)},
        {"ADD saturates", op(D3DTOP_ADD, T, F), {}, Rgba(255, 255, 192, 128)},
        {"ADDSIGNED", op(D3DTOP_ADDSIGNED, T, D), {}, Rgba(64, 128, 192, 128)},
        {"ADDSIGNED2X", op(D3DTOP_ADDSIGNED2X, T, D), {}, Rgba(129, 255, 255, 128)},
        {"SUBTRACT clamps at 0", op(D3DTOP_SUBTRACT, T, D), {}, Rgba(0, 0, 64, 128)},
        {"ADDSMOOTH", op(D3DTOP_ADDSMOOTH, T, D), {}, Rgba(160, 192, 224, 128)},
        {"BLENDTEXTUREALPHA", op(D3DTOP_BLENDTEXTUREALPHA, T, D), {}, Rgba(96, 128, 160, 128)},
        {"BLENDFACTORALPHA", op(D3DTOP_BLENDFACTORALPHA, T, D), {}, Rgba(112, 128, 144, 128)},
        {"BLENDDIFFUSEALPHA", op(D3DTOP_BLENDDIFFUSEALPHA, T, F), {}, Rgba(159, 128, 96, 128)},
        {"BLENDCURRENTALPHA (current is diffuse)", op(D3DTOP_BLENDCURRENTALPHA, T, F), {}, Rgba(159, 128, 96, 128)},
        {"BLENDTEXTUREALPHAPM", op(D3DTOP_BLENDTEXTUREALPHAPM, T, D), {}, Rgba(128, 192, 255, 128)},
        {"DOTPRODUCT3 into all channels", op(D3DTOP_DOTPRODUCT3, T, T), {}, Rgba(129, 129, 129, 129)},
        // 4 * ((0.251 - .5)(1 - .5) + (0.502 - .5)^2 + (0.753 - .5)(0 - .5)) = -1.004: saturates at 0.
        {"DOTPRODUCT3 saturates at 0", op(D3DTOP_DOTPRODUCT3, T, F), {}, Rgba(0, 0, 0, 0)},
        // 4 * (0.5^2 + 0.002^2 + 0.5^2) = 2.0: saturates at 1.
        {"DOTPRODUCT3 saturates at 1", op(D3DTOP_DOTPRODUCT3, F, F), {}, Rgba(255, 255, 255, 255)},
        {"MULTIPLYADD", op(D3DTOP_MULTIPLYADD, T, F, D), {}, Rgba(192, 192, 128, 128)},
        {"LERP", op(D3DTOP_LERP, T, D, F), {}, Rgba(64, 128, 128, 128)},
        {"MODULATEALPHA_ADDCOLOR", op(D3DTOP_MODULATEALPHA_ADDCOLOR, T, D), {}, Rgba(128, 192, 255, 128)},
        {"COMPLEMENT", op(D3DTOP_SELECTARG1, T | D3DTA_COMPLEMENT, D), {}, Rgba(191, 127, 63, 128)},
        {"ALPHAREPLICATE", op(D3DTOP_SELECTARG1, T | D3DTA_ALPHAREPLICATE, D), {}, Rgba(128, 128, 128, 128)},
        {"alpha MODULATE", withAlpha(op(D3DTOP_SELECTARG2, T, D), D3DTOP_MODULATE, T, F), {}, Rgba(128, 128, 128, 32)},
        {"alpha ADD", withAlpha(op(D3DTOP_SELECTARG2, T, D), D3DTOP_ADD, T, F), {}, Rgba(128, 128, 128, 192)},
        // TEMP: stage 0 writes the factor to TEMP and leaves CURRENT (diffuse) alone.
        {"TEMP then MODULATE", toTemp(op(D3DTOP_SELECTARG1, F, D)), op(D3DTOP_MODULATE, T, TMP), Rgba(64, 64, 0, 128)},
        {"TEMP keeps CURRENT", toTemp(op(D3DTOP_SELECTARG1, F, D)), op(D3DTOP_ADD, C, TMP), Rgba(255, 255, 128, 128)},
        {"second stage MODULATE2X", op(D3DTOP_SELECTARG1, T, D), op(D3DTOP_MODULATE2X, C, F), Rgba(128, 128, 0, 128)},
        // Stage 0 leaves colour T and alpha F.a = 64 in CURRENT; stage 1 blends D over
        // it by that alpha: D * 0.251 + T * 0.749 = (80.1, 128, 176.0).
        {"BLENDCURRENTALPHA reads the previous stage's alpha", withAlpha(op(D3DTOP_SELECTARG1, T, D), D3DTOP_SELECTARG1, F, D),
         op(D3DTOP_BLENDCURRENTALPHA, D, C), Rgba(80, 128, 176, 128)},
    };
    // SCOPED_TRACE adds the case name to any failure, because all cases share one test body and
    // one device.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(pixelNear(run(c), c.expected, 1));
    }
}

// A stage without a texture whose operation reads the texture passes the
// current value through: the default MODULATE / SELECTARG1 stage shows the
// vertex colour and alpha, and ADD of texture and factor leaves diffuse.
TEST_F(TextureStages, MissingTexturePassesCurrentThrough) {
    // In the first two cases the operation reads the texture, so with no texture bound the result
    // falls back to diffuse. SELECTARG2 reads only the factor, giving factor colour (255, 128, 0)
    // with diffuse alpha.
    const Case cases[] = {
        {"default stage", op(D3DTOP_MODULATE, T, C), {}, Rgba(128, 128, 128, 128), false},
        {"ADD texture factor", withAlpha(op(D3DTOP_ADD, T, F), D3DTOP_SELECTARG1, T, F), {}, Rgba(128, 128, 128, 128), false},
        {"SELECTARG2 needs no texture", op(D3DTOP_SELECTARG2, T, F), {}, Rgba(255, 128, 0, 128), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(pixelNear(run(c), c.expected, 1));
    }
}

// Besides the centre pixel, two opposite corners are checked, so the whole quad is shown to have
// the colour before the golden picture is compared.
TEST_F(TextureStages, GoldenOfModulate2x) {
    // 2 * T * D = 2 * (64, 128, 192) * 128 / 255 = (64.25, 128.5, 192.75); alpha is
    // the diffuse alpha 128. Every pixel of the picture has that colour.
    Case c{"MODULATE2X", op(D3DTOP_MODULATE2X, T, D), {}, Rgba(64, 128, 193, 128)};
    EXPECT_TRUE(pixelNear(run(c), c.expected, 1));
    // Captures again after run(); this reads the same back buffer that run() sampled, because
    // nothing is drawn in between.
    const Image img = dev.capture();
    EXPECT_TRUE(pixelNear(img.at(0, 0), c.expected, 1));
    EXPECT_TRUE(pixelNear(img.at(127, 127), c.expected, 1));
    EXPECT_TRUE(matchesGolden(img, "stage_modulate2x"));
}

}  // namespace
}  // namespace dp::render

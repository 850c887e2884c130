// Each render preset's exact state writes, in order, as the trace device saw
// them; and the save points scripts open around them.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scriptapi/render_presets.h"
#include "scriptapi/render_state_ops.h"
#include "trace_fixture.h"

namespace dp::test {
namespace {

// The Direct3D values, spelled out so a wrong constant in the code shows.
constexpr uint32_t ZENABLE = 7, ZWRITEENABLE = 14, SRCBLEND = 19, DESTBLEND = 20, CULLMODE = 22,
                   ALPHABLENDENABLE = 27, TEXTUREFACTOR = 60, NORMALIZENORMALS = 143, FILLMODE = 8,
                   SLOPESCALEDEPTHBIAS = 175, CLIPPLANEENABLE = 152, FOGENABLE = 28, FOGCOLOR = 34,
                   FOGTABLEMODE = 35, FOGSTART = 36, FOGEND = 37, LIGHTING = 137, AMBIENT = 139,
                   SPECULARENABLE = 29;
// Texture stage state ids, used as the second argument of ts(...) expectations.
constexpr uint32_t COLOROP = 1, COLORARG1 = 2, COLORARG2 = 3, ALPHAOP = 4, ALPHAARG1 = 5, ALPHAARG2 = 6,
                   TEXCOORDINDEX = 11, RESULTARG = 28, TEXTURETRANSFORMFLAGS = 24;
// Texture operation values for COLOROP and ALPHAOP.
constexpr uint32_t DISABLE = 1, SELECTARG1 = 2, SELECTARG2 = 3, MODULATE = 4, MODULATE2X = 5, MODULATE4X = 6;
// Argument selectors for the COLORARG, ALPHAARG and RESULTARG states.
constexpr uint32_t DIFFUSE = 0, CURRENT = 1, TEXTURE = 2, TFACTOR = 3, TEMP = 5;
// Blend factor values for SRCBLEND and DESTBLEND.
constexpr uint32_t ZERO = 1, ONE = 2, SRCCOLOR = 3, SRCALPHA = 5, INVSRCALPHA = 6, INVDESTCOLOR = 10;

// Returns the raw bit pattern of a float, which is how Direct3D 9 receives float-valued render
// states such as FOGSTART and SLOPESCALEDEPTHBIAS. memcpy copies the 4 bytes without a pointer
// cast.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// One preset call and the full list of writes it must produce. run takes the runtime, so presets
// with arguments are wrapped in lambdas. writes is compared as an ordered sequence, so an extra,
// missing or reordered write fails.
struct PresetCase {
    const char* name;
    std::function<void(dp::Runtime&)> run;
    std::vector<StateWrite> writes;
};

TEST(RenderPresets, WriteExactlyTheirStatesInOrder) {
    // Colors pack as ARGB. Fog (1, 0.5, 0, 0.25) gives 0x3FFF7F00, since 0.25 * 255 = 63.75
    // truncates to 0x3F, then red 0xFF, green 0x7F, blue 0x00. Ambient (0.2, 0.4, 0.6, 1) gives
    // 0xFF336699. enableTextureMatrix on stage 4 expects no writes, while stage 3 still writes.
    const std::vector<PresetCase> cases = {
        {"textureOp_null", textureOpNull,
         {ts(0, COLOROP, SELECTARG1), ts(0, COLORARG1, TEXTURE), ts(0, ALPHAOP, SELECTARG1),
          ts(0, ALPHAARG1, TEXTURE), ts(0, RESULTARG, CURRENT)}},
        {"textureOp_stdLighting", textureOpStdLighting,
         {ts(0, COLOROP, MODULATE), ts(0, COLORARG1, TEXTURE), ts(0, COLORARG2, DIFFUSE),
          ts(0, ALPHAOP, SELECTARG1), ts(0, ALPHAARG1, TEXTURE), ts(0, RESULTARG, CURRENT),
          rs(NORMALIZENORMALS, 1)}},
        {"textureOp_modulate(2, 0.5)", [](dp::Runtime& rt) { textureOpModulate(rt, 2, 0.5f); },
         {ts(0, COLOROP, MODULATE2X), ts(0, COLORARG1, TEXTURE), ts(0, COLORARG2, TFACTOR),
          rs(ALPHABLENDENABLE, 1), rs(SRCBLEND, SRCALPHA), rs(DESTBLEND, INVSRCALPHA),
          rs(TEXTUREFACTOR, 0x7F7F7F7F)}},
        {"textureOp_modulate(3, 1)", [](dp::Runtime& rt) { textureOpModulate(rt, 3, 1.0f); },
         {ts(0, COLOROP, MODULATE4X), ts(0, COLORARG1, TEXTURE), ts(0, COLORARG2, TFACTOR),
          rs(ALPHABLENDENABLE, 1), rs(SRCBLEND, SRCALPHA), rs(DESTBLEND, INVSRCALPHA),
          rs(TEXTUREFACTOR, 0xFFFFFFFF)}},
        {"textureOp_modulate(7, 0)", [](dp::Runtime& rt) { textureOpModulate(rt, 7, 0.0f); },
         {ts(0, COLOROP, MODULATE), ts(0, COLORARG1, TEXTURE), ts(0, COLORARG2, TFACTOR),
          rs(ALPHABLENDENABLE, 1), rs(SRCBLEND, SRCALPHA), rs(DESTBLEND, INVSRCALPHA), rs(TEXTUREFACTOR, 0)}},
        {"textureOp_customColorStage(1, ...)", [](dp::Runtime& rt) { textureOpCustomColorStage(rt, 1, 7, 2, 1, 5); },
         {ts(1, COLOROP, 7), ts(1, COLORARG1, 2), ts(1, COLORARG2, 1), ts(1, RESULTARG, 5), ts(1, TEXCOORDINDEX, 0),
          ts(0, ALPHAOP, SELECTARG1), ts(0, ALPHAARG1, TEXTURE), ts(1, ALPHAOP, DISABLE), ts(2, COLOROP, DISABLE),
          ts(2, ALPHAOP, DISABLE)}},
        {"textureOp_customAlphaStage(2, ...)", [](dp::Runtime& rt) { textureOpCustomAlphaStage(rt, 2, 4, 2, 0); },
         {ts(2, ALPHAOP, 4), ts(2, ALPHAARG1, 2), ts(2, ALPHAARG2, 0)}},
        {"blendOp_colorBurn", blendOpColorBurn,
         {rs(SRCBLEND, ZERO), rs(DESTBLEND, SRCCOLOR), rs(ALPHABLENDENABLE, 1)}},
        {"blendOp_2stageModulateAlpha", blendOp2StageModulateAlpha,
         {ts(0, COLOROP, SELECTARG1), ts(0, COLORARG1, TEXTURE), ts(0, ALPHAOP, SELECTARG1),
          ts(0, ALPHAARG1, TEXTURE), ts(0, RESULTARG, TEMP), ts(1, COLOROP, SELECTARG2), ts(1, COLORARG2, TEMP),
          ts(1, ALPHAOP, SELECTARG1), ts(1, ALPHAARG1, TEXTURE), ts(1, RESULTARG, CURRENT),
          rs(ALPHABLENDENABLE, 1), rs(SRCBLEND, SRCALPHA), rs(DESTBLEND, INVSRCALPHA), ts(0, TEXCOORDINDEX, 0),
          ts(1, TEXCOORDINDEX, 0)}},
        {"blendOp_null", blendOpNull,
         {rs(SRCBLEND, ONE), rs(DESTBLEND, ONE), rs(ALPHABLENDENABLE, 0), ts(0, ALPHAOP, SELECTARG1),
          ts(0, ALPHAARG1, TEXTURE), ts(0, RESULTARG, CURRENT)}},
        {"blendOp_additiveBlending", blendOpAdditiveBlending,
         {rs(SRCBLEND, ONE), rs(DESTBLEND, ONE), rs(ALPHABLENDENABLE, 1)}},
        {"blendOp_additiveBlendingNoSaturate", blendOpAdditiveBlendingNoSaturate,
         {rs(SRCBLEND, INVDESTCOLOR), rs(DESTBLEND, ONE), rs(ALPHABLENDENABLE, 1)}},
        {"blendOp_additiveBlendingFactor(0.5)", [](dp::Runtime& rt) { blendOpAdditiveBlendingFactor(rt, 0.5f); },
         {rs(SRCBLEND, SRCALPHA), rs(DESTBLEND, ONE), rs(ALPHABLENDENABLE, 1), rs(TEXTUREFACTOR, 0x7F000000),
          ts(0, COLOROP, SELECTARG1), ts(0, COLORARG1, TEXTURE), ts(0, ALPHAOP, SELECTARG1),
          ts(0, ALPHAARG1, TFACTOR), ts(0, RESULTARG, CURRENT)}},
        {"blendOp_blend(1)", [](dp::Runtime& rt) { blendOpBlend(rt, 1.0f); },
         {rs(ALPHABLENDENABLE, 1), rs(SRCBLEND, SRCALPHA), rs(DESTBLEND, INVSRCALPHA), rs(TEXTUREFACTOR, 0xFF000000),
          ts(0, ALPHAOP, SELECTARG1), ts(0, ALPHAARG1, TFACTOR), ts(0, RESULTARG, CURRENT)}},
        {"blendOp_alphaDecal", [](dp::Runtime& rt) { blendOpAlphaDecal(rt, 0.3f); },
         {rs(SRCBLEND, SRCALPHA), rs(DESTBLEND, INVSRCALPHA), rs(ALPHABLENDENABLE, 1)}},
        {"drawOp_enableZ(5)", [](dp::Runtime& rt) { drawOpEnableZ(rt, 5); }, {rs(ZENABLE, 1)}},
        {"drawOp_enableZ(0)", [](dp::Runtime& rt) { drawOpEnableZ(rt, 0); }, {rs(ZENABLE, 0)}},
        {"drawOp_enableZwrite(-1)", [](dp::Runtime& rt) { drawOpEnableZwrite(rt, -1); }, {rs(ZWRITEENABLE, 1)}},
        {"drawOp_CCWCull", drawOpCCWCull, {rs(CULLMODE, 3)}},
        {"drawOp_CWCull", drawOpCWCull, {rs(CULLMODE, 2)}},
        {"drawOp_noCull", drawOpNoCull, {rs(CULLMODE, 1)}},
        {"drawOp_setWireframe(1)", [](dp::Runtime& rt) { drawOpSetWireframe(rt, 1); },
         {rs(FILLMODE, 2), rs(SLOPESCALEDEPTHBIAS, bits(-0.6f))}},
        {"drawOp_setWireframe(0)", [](dp::Runtime& rt) { drawOpSetWireframe(rt, 0); },
         {rs(FILLMODE, 3), rs(SLOPESCALEDEPTHBIAS, 0)}},
        {"drawOp_clipPlane(0)", [](dp::Runtime& rt) { drawOpClipPlane(rt, 0, 9, 1, 2, 3, 4); },
         {rs(CLIPPLANEENABLE, 0)}},
        {"enableFog", [](dp::Runtime& rt) { enableFog(rt, D3DXCOLOR(1, 0.5f, 0, 0.25f), 2.0f, 30.0f); },
         {rs(FOGENABLE, 1), rs(FOGCOLOR, 0x3FFF7F00), rs(FOGTABLEMODE, 3), rs(FOGSTART, bits(2.0f)),
          rs(FOGEND, bits(30.0f))}},
        {"disableFog", disableFog, {rs(FOGENABLE, 0)}},
        {"setGlobalAmbient", [](dp::Runtime& rt) { setGlobalAmbient(rt, D3DXCOLOR(0.2f, 0.4f, 0.6f, 1)); },
         {rs(AMBIENT, 0xFF336699), rs(LIGHTING, 1)}},
        {"setSpecularEnabled(2)", [](dp::Runtime& rt) { setSpecularEnabled(rt, 2); }, {rs(SPECULARENABLE, 1)}},
        {"enableTextureMatrix(1, 1)", [](dp::Runtime& rt) { enableTextureMatrix(rt, 1, 1); },
         {ts(1, TEXTURETRANSFORMFLAGS, 3)}},
        {"enableTextureMatrix(3, 0)", [](dp::Runtime& rt) { enableTextureMatrix(rt, 3, 0); },
         {ts(3, TEXTURETRANSFORMFLAGS, 0)}},
        {"enableTextureMatrix(4, 1)", [](dp::Runtime& rt) { enableTextureMatrix(rt, 4, 1); }, {}},
    };
    for (const PresetCase& c : cases) {
        // The case name labels any mismatch.
        SCOPED_TRACE(c.name);
        // A new fixture per case means the device log holds only this preset's writes and no state
        // carries over from earlier cases.
        TraceFixture f;
        c.run(f.rt);
        // stateWrites() holds only render and texture stage writes, so calls such as SetClipPlane
        // made by a preset are not part of this comparison.
        EXPECT_EQ(f.stateWrites(), c.writes);
    }
}

// With a nonzero enable, the clip plane preset programs plane 0 from the last four floats,
// although the second argument here is 3. It sets the enable mask to 1, the bit for plane 0 alone.
TEST(RenderPresets, ClipPlaneSetsPlaneZeroOnly) {
    TraceFixture f;
    drawOpClipPlane(f.rt, 1, 3, 0.5f, -1, 2, 4);
    // The plane itself is a SetClipPlane call, not a state write, so it is read from the raw log.
    // last() gives the newest record of that call, or null.
    const TraceRecord* plane = f.device->log().last(TraceCall::SetClipPlane);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->u(0), 0u);
    EXPECT_EQ(plane->get<std::vector<float>>(1), (std::vector<float>{0.5f, -1, 2, 4}));
    EXPECT_EQ(f.stateWrites(), std::vector<StateWrite>{rs(CLIPPLANEENABLE, 1)});
}

// Script save points undo tracked writes newest first; untracked writes stay.
TEST(RenderStateSavePoints, PopRestoresInReverseOrder) {
    TraceFixture f;
    // Seeds the trackers with the device's current values, which are read back next as the values
    // the pop must restore.
    captureRenderStates(f.rt);
    const DWORD zBefore = f.renderState(D3DRS_ZENABLE), cullBefore = f.renderState(D3DRS_CULLMODE);
    // Opens a save point. The three tracked writes after it are what the pop must undo.
    pushRenderState(f.rt);
    drawOpEnableZ(f.rt, 0);
    drawOpEnableZ(f.rt, 1);
    drawOpNoCull(f.rt);
    // Clearing the log leaves only the pop's own writes for the comparison.
    f.device->log().clear();
    // The writes were ZENABLE 0, ZENABLE 1 and a cull mode change. Undoing them newest first
    // restores CULLMODE, then ZENABLE to 0 (its value before the second write), then ZENABLE to
    // zBefore. A repeated state is restored once per write, not collapsed into one.
    popRenderState(f.rt);
    // Newest first; ZENABLE passes through the value of its first change.
    EXPECT_EQ(f.stateWrites(), (std::vector<StateWrite>{rs(CULLMODE, cullBefore), rs(ZENABLE, 0), rs(ZENABLE, zBefore)}));
    EXPECT_EQ(f.renderState(D3DRS_ZENABLE), zBefore);
    EXPECT_EQ(f.renderState(D3DRS_CULLMODE), cullBefore);
}

TEST(RenderStateSavePoints, NestedPushesAndUntrackedSettings) {
    TraceFixture f;
    captureRenderStates(f.rt); // trackers now know the device's values
    // Values captured before any push. The outer pop must bring these back.
    const DWORD srcBefore = f.renderState(D3DRS_SRCBLEND), blendBefore = f.renderState(D3DRS_ALPHABLENDENABLE);
    pushRenderState(f.rt);
    blendOpAdditiveBlending(f.rt);
    enableFog(f.rt, D3DXCOLOR(1, 1, 1, 1), 1, 2);
    drawOpSetWireframe(f.rt, 1);
    // Inner save point: the next pop undoes only blendOpNull's writes. That leaves the
    // additive-blending values from the outer level, SRCBLEND ONE with blending on.
    pushRenderState(f.rt);
    blendOpNull(f.rt);
    popRenderState(f.rt);
    EXPECT_EQ(f.renderState(D3DRS_SRCBLEND), ONE);
    EXPECT_EQ(f.renderState(D3DRS_ALPHABLENDENABLE), 1u);
    // The outer pop undoes the additive blending and returns both states to their values from
    // before the first push.
    popRenderState(f.rt);
    EXPECT_EQ(f.renderState(D3DRS_SRCBLEND), srcBefore);
    EXPECT_EQ(f.renderState(D3DRS_ALPHABLENDENABLE), blendBefore);
    // Fog and wireframe went straight to the device: no pop undoes them.
    EXPECT_EQ(f.renderState(D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(f.renderState(D3DRS_FILLMODE), 2u);
    // A pop without a push writes nothing.
    f.device->log().clear();
    // Both pushes have already been popped, so this pop has no matching push.
    popRenderState(f.rt);
    EXPECT_TRUE(f.stateWrites().empty());
}

TEST(RenderStateSavePoints, StagePushPopTouchesOnlyThatStage) {
    TraceFixture f;
    captureRenderStates(f.rt);
    // A stage-1 save point is opened before a render-state save point. Popping the stage first
    // shows that the two kinds of save point are independent.
    pushTextureStageState(f.rt, 1);
    pushRenderState(f.rt);
    blendOp2StageModulateAlpha(f.rt); // stage 0, stage 1 and render states
    f.device->log().clear();
    popTextureStageState(f.rt, 1);
    // Every write from the stage pop must be a texture stage write on stage 1. None of the stage-0
    // or render-state writes are undone.
    for (const StateWrite& w : f.stateWrites()) {
        EXPECT_EQ(w.kind, 'T');
        EXPECT_EQ(w.stage, 1u);
    }
    EXPECT_EQ(f.stateWrites().size(), 6u); // the six stage-1 writes, undone
    // Out-of-range stages are ignored.
    f.device->log().clear();
    // Stages 4 and -1 are outside the accepted range, so the push records nothing and neither pop
    // writes.
    pushTextureStageState(f.rt, 4);
    popTextureStageState(f.rt, -1);
    popTextureStageState(f.rt, 4);
    EXPECT_TRUE(f.stateWrites().empty());
}

// The fixture is built without trackers and captureRenderStates is never called, so every push and
// pop must leave the device untouched.
TEST(RenderStateSavePoints, BeforeTheTrackersExistNothingHappens) {
    TraceFixture f(/*withTrackers=*/false);
    pushRenderState(f.rt);
    popRenderState(f.rt);
    pushTextureStageState(f.rt, 0);
    popTextureStageState(f.rt, 0);
    EXPECT_TRUE(f.stateWrites().empty());
}

} // namespace
} // namespace dp::test

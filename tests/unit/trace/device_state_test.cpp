// The rulebook both backends share (platform/d3d9/device_state.h): the
// limits, the SetLight checks, the default light, the sampler numbering,
// what a Set reports as changed, and the one capability table.

#include <gtest/gtest.h>

#include "platform/d3d9/device_state.h"

namespace dp {
namespace {

// Every test starts from the defaults for a 640x480 target.
DeviceState freshState() {
    DeviceState s;
    s.setDefaults(640, 480, true);
    return s;
}

TEST(DeviceState, ASetReportsWhetherTheStateChanged) {
    DeviceState s = freshState();
    // Setting the value already stored must report no change.
    const DWORD cull = s.renderState(D3DRS_CULLMODE);
    EXPECT_FALSE(s.setRenderState(D3DRS_CULLMODE, cull).changed);
    const StateChange c = s.setRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    EXPECT_EQ(c.result, D3D_OK);
    EXPECT_TRUE(c.changed);
    // A state number of D3DRS_COUNT_LIMIT is out of range, so the call fails.
    EXPECT_EQ(s.setRenderState(static_cast<D3DRENDERSTATETYPE>(D3DRS_COUNT_LIMIT), 0).result, D3DERR_INVALIDCALL);
    // A declaration replaces the FVF and an FVF the declaration.
    EXPECT_TRUE(s.setFVF(D3DFVF_XYZ).changed);
    EXPECT_FALSE(s.setFVF(D3DFVF_XYZ).changed);
    // A null declaration still counts as a change because it clears the FVF set just before.
    EXPECT_TRUE(s.setVertexDeclaration(nullptr).changed);
    EXPECT_EQ(s.fvf, 0u);
}

TEST(DeviceState, SamplersAreNumberedAsDirect3DNumbersThem) {
    // Pixel samplers 0 to 15 keep their number, the displacement-map sampler takes slot 16 and the
    // four vertex samplers take 17 to 20. Any other number, including 16 itself, maps to -1.
    EXPECT_EQ(samplerSlot(0), 0);
    EXPECT_EQ(samplerSlot(15), 15);
    EXPECT_EQ(samplerSlot(16), -1);
    EXPECT_EQ(samplerSlot(D3DDMAPSAMPLER), 16);
    EXPECT_EQ(samplerSlot(D3DVERTEXTEXTURESAMPLER3), 20);
    EXPECT_EQ(samplerSlot(D3DVERTEXTEXTURESAMPLER3 + 1), -1);
    DeviceState s = freshState();
    EXPECT_TRUE(s.setSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR).changed);
    EXPECT_EQ(s.samplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_LINEAR));
    // Setting vertex sampler 0 must not leak into pixel sampler 1, which keeps the point-filter
    // default.
    EXPECT_EQ(s.samplerState(1, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_POINT)) << "a default, not the vertex sampler's";
}

TEST(DeviceState, LimitsAreTheCapsTable) {
    // deviceCaps() reports the same constants that DeviceState enforces, and its argument sets
    // MaxAnisotropy.
    const D3DCAPS9 caps = deviceCaps();
    EXPECT_EQ(caps.MaxStreams, kStreams);
    EXPECT_EQ(caps.MaxTextureBlendStages, kTextureStages);
    EXPECT_EQ(caps.MaxActiveLights, kMaxActiveLights);
    EXPECT_EQ(caps.MaxVertexShaderConst, kVertexShaderFloatRegisters);
    EXPECT_EQ(caps.MaxPointSize, kMaxPointSize);
    EXPECT_EQ(deviceCaps(4.0f).MaxAnisotropy, 4u);
    DeviceState s = freshState();
    // Valid indices run from 0 to kStreams - 1 and from 0 to kClipPlanes - 1; the count itself is
    // the first index refused.
    EXPECT_EQ(s.setStreamSource(kStreams - 1, nullptr, 0, 12).result, D3D_OK);
    EXPECT_EQ(s.setStreamSource(kStreams, nullptr, 0, 12).result, D3DERR_INVALIDCALL);
    const float plane[4] = {1, 0, 0, 0};
    EXPECT_EQ(s.setClipPlane(kClipPlanes - 1, plane).result, D3D_OK);
    EXPECT_EQ(s.setClipPlane(kClipPlanes, plane).result, D3DERR_INVALIDCALL);
}

TEST(DeviceState, SetLightRefusesLightsDirect3DRefuses) {
    DeviceState s = freshState();
    // Each light refused below is one D3D9 rejects: a spot whose Phi is below Theta, a directional
    // light with a zero direction, a negative range and a null pointer.
    D3DLIGHT9 spot{};
    spot.Type = D3DLIGHT_SPOT;
    spot.Direction = {0, 0, 1};
    spot.Theta = 0.5f;
    spot.Phi = 0.25f;  // inner cone wider than the outer
    EXPECT_EQ(s.setLight(0, &spot).result, D3DERR_INVALIDCALL);
    spot.Phi = 1.0f;
    EXPECT_EQ(s.setLight(0, &spot).result, D3D_OK);
    D3DLIGHT9 directional{};
    directional.Type = D3DLIGHT_DIRECTIONAL;  // no direction
    EXPECT_EQ(s.setLight(1, &directional).result, D3DERR_INVALIDCALL);
    D3DLIGHT9 point{};
    point.Type = D3DLIGHT_POINT;
    point.Range = -1.0f;
    EXPECT_EQ(s.setLight(2, &point).result, D3DERR_INVALIDCALL);
    EXPECT_EQ(s.setLight(2, nullptr).result, D3DERR_INVALIDCALL);
}

TEST(DeviceState, EnablingALightNeverSetGivesTheDefaultLight) {
    DeviceState s = freshState();
    // Enabling an index never set creates the default light, a white directional light along +z. A
    // second enable reports no change.
    EXPECT_TRUE(s.lightEnable(5, TRUE).changed);
    EXPECT_FALSE(s.lightEnable(5, TRUE).changed);
    D3DLIGHT9 l{};
    ASSERT_EQ(s.getLight(5, &l), D3D_OK);
    EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(l.Diffuse.r, 1.0f);
    EXPECT_EQ(l.Direction.z, 1.0f);
    BOOL on = FALSE;
    ASSERT_EQ(s.getLightEnable(5, &on), D3D_OK);
    // The enabled flag reads back as 128, and the check compares that exact value, not just
    // non-zero.
    EXPECT_EQ(on, 128);
    // Index 6 was never set nor enabled, so there is no light to read.
    EXPECT_EQ(s.getLight(6, &l), D3DERR_INVALIDCALL);
    // Lights enabled later come later in the order.
    s.lightEnable(2, TRUE);
    EXPECT_LT(s.light(5)->enableOrder, s.light(2)->enableOrder);
}

TEST(DeviceState, MultiplyTransformAppliesTheGivenMatrixFirst) {
    DeviceState s = freshState();
    D3DMATRIX scale = matrixIdentity();
    scale._11 = 2.0f;
    D3DMATRIX move = matrixIdentity();
    move._41 = 3.0f;
    s.setTransform(D3DTS_WORLD, &move);
    // multiplyTransform stores given * current, so with row vectors the given matrix acts first.
    // Scaling by 2 then moving by 3 leaves _41 at 3; the other order would scale the translation
    // to 6.
    s.multiplyTransform(D3DTS_WORLD, &scale);
    // (x * 2) + 3: scale, then the translation already set.
    EXPECT_EQ(s.world[0]._11, 2.0f);
    EXPECT_EQ(s.world[0]._41, 3.0f);
    // Transform type 4 is not a valid transform state, so the call fails.
    EXPECT_EQ(s.multiplyTransform(static_cast<D3DTRANSFORMSTATETYPE>(4), &scale).result, D3DERR_INVALIDCALL);
}

TEST(DeviceState, TheViewportMustBeNonEmptyAndInsideTheTarget) {
    DeviceState s = freshState();
    D3DVIEWPORT9 vp{0, 0, 640, 480, 0.0f, 1.0f};
    EXPECT_EQ(s.setViewport(&vp, 640, 480).result, D3D_OK);
    // X = 1 with Width 640 reaches 641, past the 640-wide target.
    vp.X = 1;
    EXPECT_EQ(s.setViewport(&vp, 640, 480).result, D3DERR_INVALIDCALL);
    // A zero width makes the viewport empty.
    vp = {0, 0, 0, 480, 0.0f, 1.0f};
    EXPECT_EQ(s.setViewport(&vp, 640, 480).result, D3DERR_INVALIDCALL);
}

}  // namespace
}  // namespace dp

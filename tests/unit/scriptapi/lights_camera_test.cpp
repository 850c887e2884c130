// Lights, materials, clears, texture matrices and the camera functions,
// through the trace device.

#include <gtest/gtest.h>

#include "scene/camera_state.h"
#include "scriptapi/light_material.h"
#include "scriptapi/matrix4_ops.h"
#include "scriptapi/render_state_ops.h"
#include "trace_fixture.h"

namespace dp::test {
namespace {

// rs() takes the state as a raw number; 137 is D3DRS_LIGHTING's value in the Direct3D 9
// enumeration.
constexpr uint32_t LIGHTING = 137;

// bindLight records the index and then calls LightEnable, SetLight and SetRenderState in that
// order, turning lighting on. Point and spot lights whose three attenuations are all zero get
// Attenuation0 raised to 1, both in the struct and in what reaches SetLight. A directional light,
// or a point light with a quadratic term, keeps 0.
TEST(ScriptLights, BindEnablesSetsAndFixesAttenuation) {
    struct Case {
        const char* name;
        D3DLIGHTTYPE type;
        float att0, att1, att2;
        float wantAtt0;
    };
    const Case cases[] = {
        {"point without attenuation", D3DLIGHT_POINT, 0, 0, 0, 1},
        {"spot without attenuation", D3DLIGHT_SPOT, 0, 0, 0, 1},
        {"directional keeps 0", D3DLIGHT_DIRECTIONAL, 0, 0, 0, 0},
        {"point with quadratic only", D3DLIGHT_POINT, 0, 0, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceFixture f;
        ScriptLight l;
        initLight(l);
        l.light.Type = c.type;
        l.light.Attenuation0 = c.att0;
        l.light.Attenuation1 = c.att1;
        l.light.Attenuation2 = c.att2;
        bindLight(f.rt, l, 2);
        EXPECT_EQ(l.lightIndex, 2);
        EXPECT_EQ(l.light.Attenuation0, c.wantAtt0);
        std::vector<std::string> names = f.device->log().names(false);
        EXPECT_EQ(names, (std::vector<std::string>{"LightEnable", "SetLight", "SetRenderState"}));
        const TraceRecord* set = f.device->log().last(TraceCall::SetLight);
        EXPECT_EQ(set->get<D3DLIGHT9>(1).Attenuation0, c.wantAtt0);
        // The tracker keeps one bit per enabled light index, so index 2 shows as 1 << 2 = 4.
        EXPECT_EQ(f.rt.get<RenderStateTrackers>().lights.currentSet, 1u << 2);
        EXPECT_EQ(f.renderState(D3DRS_LIGHTING), 1u);
    }
}

TEST(ScriptLights, NewLightAndEnable) {
    TraceFixture f;
    ScriptLight l;
    // Filling the struct with 0xAB first shows that initLight sets each checked field itself
    // instead of relying on zeroed memory.
    std::memset(&l, 0xAB, sizeof l);
    initLight(l);
    EXPECT_EQ(l.light.Type, D3DLIGHT_POINT);
    EXPECT_EQ(l.light.Range, 0.0f);
    EXPECT_EQ(l.lightIndex, -1);
    EXPECT_EQ(l.lightEnabled, 0);
    // Before bind() there is no light to switch.
    enableBoundLight(f.rt, l, 1);
    EXPECT_EQ(f.device->log().count(TraceCall::LightEnable), 0u);
    // The flag is recorded even though no LightEnable was issued, because the light had no index
    // yet.
    EXPECT_EQ(l.lightEnabled, 1);
    bindLight(f.rt, l, 5);
    f.device->log().clear();
    enableBoundLight(f.rt, l, 0);
    const TraceRecord* e = f.device->log().last(TraceCall::LightEnable);
    ASSERT_NE(e, nullptr);
    // Arguments 0 and 1 of the LightEnable record are the bound index and the flag.
    EXPECT_EQ(e->u(0), 5u);
    EXPECT_EQ(e->i(1), 0);
    EXPECT_EQ(f.rt.get<RenderStateTrackers>().lights.currentSet, 0u);
    EXPECT_EQ(f.stateWrites(), std::vector<StateWrite>{rs(LIGHTING, 1)});
    // Any nonzero flag enables the light: 7 sets bit 3 of the tracker.
    enableLight(f.rt, 3, 7);
    EXPECT_EQ(f.rt.get<RenderStateTrackers>().lights.currentSet, 1u << 3);
}

// A flag of 0 makes setCurrentMaterial pass a null material, which the device rejects, so the
// earlier material with Power 12 stays in place.
TEST(ScriptMaterial, SetCurrentPassesTheMaterialOrNothing) {
    TraceFixture f;
    ScriptMaterial m{};
    m.Power = 12;
    m.Diffuse = {1, 0.5f, 0, 1};
    setCurrentMaterial(f.rt, m, 1);
    D3DMATERIAL9 onDevice{};
    f.device->GetMaterial(&onDevice);
    EXPECT_EQ(onDevice.Power, 12.0f);
    setCurrentMaterial(f.rt, ScriptMaterial{}, 0); // rejected: the device keeps its material
    f.device->GetMaterial(&onDevice);
    EXPECT_EQ(onDevice.Power, 12.0f);
    EXPECT_TRUE(f.device->log().last(TraceCall::SetMaterial)->isNull(0));
}

TEST(ScriptClears, FlagsColourAndDepth) {
    struct Case {
        const char* name;
        void (*run)(dp::Runtime&);
        uint32_t flags, colour;
    };
    // The clear colour's alpha is packed as FF whatever the colour's own alpha is. Each channel is
    // scaled by 255 and truncated: 0.5 gives 127 (7F) and 0.25 gives 63 (3F).
    const Case cases[] = {
        {"z", [](dp::Runtime& rt) { clearZBuffer(rt); }, D3DCLEAR_ZBUFFER, 0},
        {"colour", [](dp::Runtime& rt) { clearColorBuffer(rt, D3DXCOLOR(1, 0.5f, 0.25f, 0)); }, D3DCLEAR_TARGET,
         0xFFFF7F3F},
        {"all", [](dp::Runtime& rt) { clearAllBuffers(rt, D3DXCOLOR(0, 0, 1, 0.1f)); },
         D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceFixture f;
        c.run(f.rt);
        const TraceRecord* clear = f.device->log().last(TraceCall::Clear);
        ASSERT_NE(clear, nullptr);
        // Record arguments follow Clear's parameter order: count, rects, flags, colour, depth,
        // stencil, and every clear uses depth 1 and stencil 0.
        EXPECT_EQ(clear->u(2), c.flags);
        if (c.flags & D3DCLEAR_TARGET) {
            EXPECT_EQ(clear->u(3), c.colour);
        }
        EXPECT_EQ(clear->f(4), 1.0f);
        EXPECT_EQ(clear->u(5), 0u);
    }
}

// Each channel is multiplied by 255, truncated and masked to its low byte. So 0.999 gives 254
// (FE), 0.0039 gives 0, and 2.0 gives 510, whose low byte is FE; the second argument overrides
// alpha.
TEST(ScriptColorPacking, TruncatesAndKeepsTheLowByte) {
    EXPECT_EQ(packScriptColor(D3DXCOLOR(1, 1, 1, 1)), 0xFFFFFFFFu);
    EXPECT_EQ(packScriptColor(D3DXCOLOR(0.999f, 0.5f, 0.0039f, 0)), 0x00FE7F00u);
    EXPECT_EQ(packScriptColor(D3DXCOLOR(2, 0, 0, 1)), 0xFFFE0000u); // 510 & 0xFF
    EXPECT_EQ(packScriptColor(D3DXCOLOR(0, 0, 0, 0), 255), 0xFF000000u);
}

// Only stages 0 to 7 are accepted; 8 and -1 produce no SetTransform, so exactly one call, for
// stage 7, is logged.
TEST(ScriptTextureMatrices, StagesInRange) {
    TraceFixture f;
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, 2, 2, 2);
    setTextureMatrix(f.rt, 7, m);
    setTextureMatrix(f.rt, 8, m);
    setTextureMatrix(f.rt, -1, m);
    auto sets = f.device->log().filter(TraceCall::SetTransform);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0]->u(0), uint32_t(D3DTS_TEXTURE0) + 7);
}

// The field of view is converted with 3.1416 as pi. The aspect is screen width times the second
// argument over height, e.g. 800*0.5/600 = 400/600 in the second call.
TEST(ScriptCamera, PerspectiveUsesScreenAspectAndTheOldPiConstant) {
    TraceFixture f;
    f.rt.screenWidth = 800;
    f.rt.screenHeight = 600;
    setCameraPerspective(f.rt, 45, 1, 0.1f, 100);
    D3DXMATRIX want;
    D3DXMatrixPerspectiveFovLH(&want, 45 * 3.1416f / 180, 800.0f / 600.0f, 0.1f, 100);
    EXPECT_EQ(deviceTransform(f.rt, D3DTS_PROJECTION), want);
    const CameraState& cam = f.rt.get<CameraState>();
    EXPECT_EQ(cam.cameraFov, 45.0f);
    EXPECT_EQ(cam.cameraFar, 100.0f);
    // The camera's projection is only written by camera paths.
    EXPECT_EQ(cam.cameraProjection._11, 0.0f);
    setCameraPerspective(f.rt, 90, 0.5f, 1, 10);
    D3DXMatrixPerspectiveFovLH(&want, 90 * 3.1416f / 180, 400.0f / 600.0f, 1, 10);
    EXPECT_EQ(deviceTransform(f.rt, D3DTS_PROJECTION), want);
}

// With the target at the origin and the eye at (0,0,-5), the look-at view moves z by 5, so _43 is
// 5. Ending the override restores eye, up and the device's view and projection to their values at
// the start, but cameraView keeps the overridden matrix.
TEST(ScriptCamera, PositionUpdatesViewAndOverrideRestores) {
    TraceFixture f;
    D3DXMATRIX proj;
    D3DXMatrixPerspectiveFovLH(&proj, 1, 1, 1, 10);
    setDeviceTransform(f.rt, D3DTS_PROJECTION, proj);
    setCameraTarget(f.rt, {0, 0, 0});
    setCameraPos(f.rt, {0, 0, -5});
    CameraState& cam = f.rt.get<CameraState>();
    D3DXMATRIX view = deviceTransform(f.rt, D3DTS_VIEW);
    EXPECT_EQ(view, cam.cameraView);
    EXPECT_FLOAT_EQ(view._43, 5.0f);

    startCameraOverride(f.rt);
    setCameraPos(f.rt, {1, 2, 3});
    setCameraUp(f.rt, {1, 0, 0});
    setCameraPerspective(f.rt, 30, 1, 1, 2);
    const D3DXMATRIX overriddenView = cam.cameraView;
    endCameraOverride(f.rt);
    EXPECT_EQ(cam.cameraEye, D3DXVECTOR3(0, 0, -5));
    EXPECT_EQ(cam.cameraUp, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(deviceTransform(f.rt, D3DTS_VIEW), view);
    EXPECT_EQ(deviceTransform(f.rt, D3DTS_PROJECTION), proj);
    EXPECT_EQ(cam.cameraView, overriddenView); // not recomputed
}

// Without startCameraOverride nothing was saved, so ending writes no transform and the eye keeps
// its starting (10,10,10).
TEST(ScriptCamera, EndWithoutStartDoesNothing) {
    TraceFixture f;
    endCameraOverride(f.rt);
    EXPECT_EQ(f.device->log().count(TraceCall::SetTransform), 0u);
    EXPECT_EQ(f.rt.get<CameraState>().cameraEye, D3DXVECTOR3(10, 10, 10));
}

} // namespace
} // namespace dp::test

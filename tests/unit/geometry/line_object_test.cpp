// The D3DX line object on the trace device: defaults and reference counts,
// the state it restores, the quads it draws, and the screen line built on it.
#include "core/runtime.h"
#include "geometry_fixtures.h"
#include "graphics/billboard_ops.h"
#include "platform/d3d9/trace/trace_device.h"
#include "platform/d3dx9/d3dx9line.h"
#include "scene/camera_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using dp::TraceCall;
using dp::TraceDevice;
using dp::TraceDeviceState;
using dp::TraceRecord;
using dp::createTraceDevice;
using dp::traceRefCount;

namespace {

// A 320 by 240 trace device with strict rules off. TearDown releases the line and then expects the
// device count back at 1, so a reference leaked by the line fails every test in the fixture.
class LineObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = createTraceDevice(320, 240);
        device->setStrictRules(false);
        ASSERT_EQ(D3DXCreateLine(device, &line), D3D_OK);
    }
    void TearDown() override {
        if (line)
            line->Release();
        EXPECT_EQ(device->refCount(), 1u);
        device->Release();
    }
    TraceDevice* device = nullptr;
    ID3DXLine* line = nullptr;
};

TEST_F(LineObjectTest, DefaultsAndReferenceCounts) {
    EXPECT_EQ(line->GetWidth(), 1.0f);
    EXPECT_EQ(line->GetAntialias(), FALSE);
    EXPECT_EQ(line->GetPattern(), 0xFFFFFFFFu);
    EXPECT_EQ(line->GetPatternScale(), 1.0f);
    EXPECT_EQ(line->GetGLLines(), FALSE);
    line->SetGLLines(TRUE);
    EXPECT_EQ(line->GetGLLines(), TRUE);
    EXPECT_EQ(line->OnLostDevice(), D3D_OK);
    EXPECT_EQ(line->OnResetDevice(), D3D_OK);
    // The created line keeps one reference. GetDevice adds one more, making 3, and that one is
    // released two lines below.
    EXPECT_EQ(device->refCount(), 2u); // the line holds the device
    IDirect3DDevice9* got = nullptr;
    ASSERT_EQ(line->GetDevice(&got), D3D_OK);
    EXPECT_EQ(got, static_cast<IDirect3DDevice9*>(device));
    EXPECT_EQ(device->refCount(), 3u);
    got->Release();
    // AddRef and Release return the new count, and the line starts at 1, so this pair leaves it
    // unchanged for TearDown.
    EXPECT_EQ(line->AddRef(), 2u);
    EXPECT_EQ(line->Release(), 1u);

    ID3DXLine* none = nullptr;
    // With a null device the call fails and leaves the output pointer null; a null output pointer
    // fails as well.
    EXPECT_EQ(D3DXCreateLine(nullptr, &none), D3DERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(D3DXCreateLine(device, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(LineObjectTest, BeginAndEndPairUp) {
    // End needs a matching Begin, and a second Begin while one is open is refused, so calls must
    // alternate starting with Begin.
    EXPECT_EQ(line->End(), D3DERR_INVALIDCALL);
    EXPECT_EQ(line->Begin(), D3D_OK);
    EXPECT_EQ(line->Begin(), D3DERR_INVALIDCALL);
    EXPECT_EQ(line->End(), D3D_OK);
    EXPECT_EQ(line->End(), D3DERR_INVALIDCALL);
}

TEST_F(LineObjectTest, EndRestoresTheStateBeforeBegin) {
    // Something unusual everywhere the line touches.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    device->SetTexture(0, texture);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    // Snapshot of every table the line may change, taken before any line setting is applied, to
    // compare after End.
    const TraceDeviceState before = device->state();

    line->SetPattern(0x0F0F0F0F); // makes and binds the pattern texture
    line->SetAntialias(TRUE);
    line->SetWidth(3);
    ASSERT_EQ(line->Begin(), D3D_OK);
    const D3DXVECTOR2 points[3] = {{10, 10}, {50, 10}, {50, 40}};
    line->Draw(points, 3, 0xFFFF0000);
    // While the line is drawing, depth is off, culling is off and stage 0 holds the line's own
    // texture instead of ours.
    EXPECT_EQ(device->state().renderState(D3DRS_ZENABLE), DWORD(D3DZB_FALSE));
    EXPECT_EQ(device->state().renderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    EXPECT_NE(device->state().texture(0), static_cast<IDirect3DBaseTexture9*>(texture));
    ASSERT_EQ(line->End(), D3D_OK);

    const TraceDeviceState& after = device->state();
    // After End, whole tables compare equal, not just the entries checked above, so any state the
    // line touches must be restored.
    EXPECT_TRUE(after.renderStates == before.renderStates);
    EXPECT_TRUE(after.stageStates == before.stageStates);
    EXPECT_TRUE(after.samplerStates == before.samplerStates);
    EXPECT_EQ(after.texture(0), before.texture(0));
    EXPECT_EQ(after.fvf, before.fvf);
    EXPECT_EQ(after.vertexShader, before.vertexShader);
    EXPECT_EQ(after.pixelShader, before.pixelShader);
    // A count of 2 shows that rebinding our texture on End leaves no extra reference behind.
    EXPECT_EQ(traceRefCount(texture), 2u); // ours and the device's binding, nothing more
    device->SetTexture(0, nullptr);
    texture->Release();
}

// Width 4 around y = 20 gives the band 18 to 22, while x stays exactly 10 to 50, so segment ends
// get no caps. Two triangles (6 vertices) are sent as screen-space XYZRHW vertices with z 0 and
// rhw 1, each carrying the given colour.
TEST_F(LineObjectTest, AHorizontalLineIsOneQuadFlushAtItsPoints) {
    line->SetWidth(4);
    const D3DXVECTOR2 points[2] = {{10, 20}, {50, 20}};
    device->log().clear();
    EXPECT_EQ(line->Draw(points, 2, 0x80FF8000), D3D_OK); // wraps itself in Begin/End
    const TraceRecord* r = device->log().last(TraceCall::DrawPrimitiveUP);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->u(0), DWORD(D3DPT_TRIANGLELIST));
    EXPECT_EQ(r->u(1), 2u);
    EXPECT_EQ(r->fvf, DWORD(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (UINT v = 0; v < 6; ++v) {
        const D3DVECTOR p = r->position(v);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_EQ(r->rhw(v), 1.0f);
        EXPECT_EQ(r->diffuse(v), 0x80FF8000u);
    }
    EXPECT_EQ(minX, 10.0f);
    EXPECT_EQ(maxX, 50.0f);
    EXPECT_EQ(minY, 18.0f);
    EXPECT_EQ(maxY, 22.0f);
    // Antialiased: the core and a feather band of 8 more triangles.
    line->SetAntialias(TRUE);
    line->Draw(points, 2, 0xFFFFFFFF);
    // Checks only the most recent draw, the antialiased one: 2 core triangles plus the 8 of the
    // feather band.
    EXPECT_EQ(device->log().last(TraceCall::DrawPrimitiveUP)->u(1), 10u);
}

// Three calls that draw nothing: one point gives no segment, and widths of 0 and NaN are rejected.
TEST_F(LineObjectTest, WhatDrawsNothing) {
    const D3DXVECTOR2 points[3] = {{0, 0}, {NAN, 3}, {5, 5}};
    device->log().clear();
    line->Draw(points, 1, 0xFFFFFFFF);
    line->SetWidth(0);
    line->Draw(points, 3, 0xFFFFFFFF);
    line->SetWidth(NAN);
    line->Draw(points, 3, 0xFFFFFFFF);
    EXPECT_EQ(device->log().count(TraceCall::DrawPrimitiveUP), 0u);
    line->SetWidth(2);
    // Width is valid again, but a segment with a NaN end is dropped, and both segments here use
    // the middle point.
    line->Draw(points, 3, 0xFFFFFFFF); // both segments touch the NaN point
    EXPECT_EQ(device->log().count(TraceCall::DrawPrimitiveUP), 0u);
}

// The camera sits at z = -10 looking at the origin, with a 1 radian field of view, aspect 320/240
// and near and far planes at 1 and 100, and the view and projection are written into the runtime's
// CameraState.
class ScreenLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = createTraceDevice(320, 240);
        device->setStrictRules(false);
        rt = std::make_unique<dp::Runtime>();
        rt->device = device;
        dp::CameraState& c = rt->get<dp::CameraState>();
        c.cameraEye = D3DXVECTOR3(0, 0, -10);
        c.cameraTarget = D3DXVECTOR3(0, 0, 0);
        D3DXMatrixLookAtLH(&c.cameraView, &c.cameraEye, &c.cameraTarget, &c.cameraUp);
        D3DXMatrixPerspectiveFovLH(&c.cameraProjection, 1.0f, 320.0f / 240.0f, 1.0f, 100.0f);
    }
    void TearDown() override {
        rt.reset();
        device->Release();
    }
    TraceDevice* device = nullptr;
    std::unique_ptr<dp::Runtime> rt;
};

// The origin lies on the view axis, so it lands at the viewport centre (160, 120). The other end
// is compared exactly with D3DXVec3Project using the full viewport and an identity world, so the
// results must match bit for bit.
TEST_F(ScreenLineTest, EndsInFrontProjectAsD3DXDoes) {
    D3DXVECTOR2 s, e;
    ASSERT_TRUE(dp::screenLineEnds(*rt, {0, 0, 0}, {1, 1, 0}, s, e));
    EXPECT_NEAR(s.x, 160.0f, 1e-3f);
    EXPECT_NEAR(s.y, 120.0f, 1e-3f);
    D3DVIEWPORT9 vp{0, 0, 320, 240, 0, 1};
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    D3DXVECTOR3 expected;
    const D3DXVECTOR3 b(1, 1, 0);
    const dp::CameraState& c = rt->get<dp::CameraState>();
    D3DXVec3Project(&expected, &b, &vp, &c.cameraProjection, &c.cameraView, &world);
    EXPECT_EQ(e.x, expected.x);
    EXPECT_EQ(e.y, expected.y);
}

TEST_F(ScreenLineTest, BehindTheCameraAndZeroMatrices) {
    D3DXVECTOR2 s, e;
    // Both behind: nothing.
    EXPECT_FALSE(dp::screenLineEnds(*rt, {0, 0, -11}, {1, 0, -20}, s, e));
    // One behind: cut at the near plane, the kept end unchanged, the cut end on
    // the far side of the screen from where the plain projection mirrors it.
    ASSERT_TRUE(dp::screenLineEnds(*rt, {1, 0, 0}, {1, 0, -20}, s, e));
    // The kept end (1, 0, 0) is right of the axis, so it lands right of the centre column x = 160.
    EXPECT_GT(s.x, 160.0f);
    EXPECT_GT(e.x, s.x); // heading toward the eye at x = 1: outward to the right
    // Camera matrices still zero: nothing.
    rt->get<dp::CameraState>() = dp::CameraState();
    // Only the eye is set, so the zeroed view and projection matrices alone make the call return
    // false.
    rt->get<dp::CameraState>().cameraEye = D3DXVECTOR3(0, 0, -10);
    EXPECT_FALSE(dp::screenLineEnds(*rt, {0, 0, 0}, {1, 1, 0}, s, e));
}

// drawScreenLine turns on antialiasing and sets the requested width on the line it is given; both
// stay set after the call.
TEST_F(ScreenLineTest, DrawSetsAntialiasWidthAndTheColourBytes) {
    ID3DXLine* line = nullptr;
    ASSERT_EQ(D3DXCreateLine(device, &line), D3D_OK);
    device->log().clear();
    dp::drawScreenLine(*rt, line, {0, 0, 0}, {1, 1, 0}, D3DXCOLOR(1.0f, 0.5f, 2.0f, 0.0f), 3);
    EXPECT_EQ(line->GetAntialias(), TRUE);
    EXPECT_EQ(line->GetWidth(), 3.0f);
    const TraceRecord* r = device->log().last(TraceCall::DrawPrimitiveUP);
    ASSERT_NE(r, nullptr);
    // 255, 127, and the low byte of 510 = 254.
    EXPECT_EQ(r->diffuse(0), 0xFFFF7FFEu);
    line->Release();
}

} // namespace

// The camera basis, the fudged basis and the orientation matrix, against
// hand-made vectors.
#include "geometry_fixtures.h"
#include "graphics/camera_facing.h"

#include <gtest/gtest.h>

namespace {

using geometry::expectNear;

dp::CameraState cameraAt(D3DXVECTOR3 eye, D3DXVECTOR3 target, D3DXVECTOR3 up = {0, 1, 0}) {
    dp::CameraState c;
    c.cameraEye = eye;
    c.cameraTarget = target;
    c.cameraUp = up;
    return c;
}

TEST(CameraFacing, BasisLooksFromTheTargetToTheEye) {
    // Eye on the -z side looking along +z: f = (0, 0, -1), s = up x f = (-1, 0, 0), u = f x s = (0, 1, 0).
    const dp::CameraBasis b = dp::cameraBasis(cameraAt({0, 0, -5}, {0, 0, 0}));
    expectNear(b.f, {0, 0, -1});
    expectNear(b.s, {-1, 0, 0});
    expectNear(b.u, {0, 1, 0});

    const D3DXMATRIX B = dp::billboardOrientation(b);
    expectNear(B, D3DXMATRIX(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1));
}

TEST(CameraFacing, ExplicitUpReplacesTheCameraUp) {
    const dp::CameraBasis b = dp::cameraBasis(cameraAt({0, 0, -5}, {0, 0, 0}), D3DXVECTOR3(1, 0, 0));
    expectNear(b.s, {0, 1, 0}); // (1,0,0) x (0,0,-1)
    expectNear(b.u, {1, 0, 0}); // (0,0,-1) x (0,1,0)
}

TEST(CameraFacing, DegenerateCamerasGiveZeroVectorsNotNaN) {
    const dp::CameraState cases[] = {
        cameraAt({1, 2, 3}, {1, 2, 3}),               // eye on the target
        cameraAt({0, 5, 0}, {0, 0, 0}, {0, 1, 0}),    // up along the view
        cameraAt({0, 0, 0}, {0, 0, 0}, {0, 0, 0}),    // everything zero
    };
    for (const dp::CameraState& c : cases) {
        const dp::CameraBasis b = dp::fudgedBasis(dp::cameraBasis(c), dp::BillboardFudge{0.5f, 0.25f});
        EXPECT_TRUE(geometry::finite(dp::billboardOrientation(b)));
        expectNear(b.s, {0, 0, 0});
        expectNear(b.u, {0, 0, 0});
    }
}

TEST(CameraFacing, FudgeAnglesTurnTheBasisAsHandMadeRowsSay) {
    // Base basis f = (0,0,-1), s = (-1,0,0), u = (0,1,0).
    const dp::CameraBasis base = dp::cameraBasis(cameraAt({0, 0, -5}, {0, 0, 0}));
    const float halfPi = 1.5707963f;
    struct Case {
        dp::BillboardFudge fudge;
        D3DXVECTOR3 f, s, u;
    };
    // +90 degrees about an axis, row vectors (D3DXMatrixRotationAxis):
    // about y, (x, y, z) -> (z, y, -x); about -x (s0), (x, y, z) -> (x, z, -y).
    const Case cases[] = {
        {{0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
        {{halfPi, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, halfPi}, {0, -1, 0}, {-1, 0, 0}, {0, 0, -1}},
        // First about u, then s, f, u about the unturned s.
        {{halfPi, halfPi}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fudge " << c.fudge.first << ", " << c.fudge.second);
        const dp::CameraBasis b = dp::fudgedBasis(base, c.fudge);
        expectNear(b.f, c.f);
        expectNear(b.s, c.s);
        expectNear(b.u, c.u);
    }
}

} // namespace

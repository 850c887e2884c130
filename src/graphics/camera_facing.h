#pragma once
// The camera basis that camera-facing geometry (sprites, billboards, 3D
// lines, fonts, the physics playback) is oriented by, the two billboard
// fudge angles that turn it, and the orientation matrix built from it.
//
//   const CameraBasis basis = fudgedBasis(cameraBasis(camera), rt.get<BillboardFudge>());
//   const D3DXMATRIX B = billboardOrientation(basis);   // local x, y face the viewer

#include "platform/d3dx9/d3dx9math.h"
#include "scene/camera_state.h"

namespace dp {

// f points from the target to the eye, s to the side and u up, all of unit
// length. A degenerate camera (eye on the target, up along the view) gives
// zero vectors instead of NaN, so nothing undefined reaches the device.
struct CameraBasis {
    D3DXVECTOR3 f{0, 0, 0};
    D3DXVECTOR3 s{0, 0, 0};
    D3DXVECTOR3 u{0, 0, 0};
};

// The two process-wide billboard fudge angles in radians, 0 at start. Only
// "setBillboardFudgeFactor" writes them: rt.get<BillboardFudge>().
struct BillboardFudge {
    float first = 0.0f;
    float second = 0.0f;
};

// Unit length, or the zero vector when v has no direction (zero, or not finite).
D3DXVECTOR3 safeNormalize(const D3DXVECTOR3& v);

// f = normalize(eye - target), s = normalize(up x f), u = normalize(f x s).
CameraBasis cameraBasis(const CameraState& camera);
// The same with an explicit up vector in place of the camera's.
CameraBasis cameraBasis(const CameraState& camera, const D3DXVECTOR3& up);

// With s0 = s: a non-zero first angle turns s and f about u; then a non-zero
// second angle turns s, f and u about s0 (vectors transformed as points).
CameraBasis fudgedBasis(const CameraBasis& basis, const BillboardFudge& fudge);

// Rows (-s, 0), (-u, 0), (f, 0), (0, 0, 0, 1): a point p maps to p * B.
D3DXMATRIX billboardOrientation(const CameraBasis& basis);

} // namespace dp

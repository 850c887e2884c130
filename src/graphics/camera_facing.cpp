/*
 * Builds the unit view basis from a camera, turns it by the two billboard fudge angles when they
 * are non-zero, and packs it into the matrix that faces local x and y toward the viewer. Callers
 * chain cameraBasis, then fudgedBasis, then billboardOrientation. safeNormalize carries degenerate
 * cases through as zero vectors.
 */
#include "graphics/camera_facing.h"

#include <cmath>

namespace dp {
namespace {

D3DXVECTOR3 cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

D3DXVECTOR3 rotated(const D3DXVECTOR3& v, const D3DXMATRIX& rotation) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &rotation);
    return out;
}

} // namespace

D3DXVECTOR3 safeNormalize(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    // Any non-finite component, such as a zero-length input can produce, turns the whole result
    // into zero.
    if (!std::isfinite(out.x) || !std::isfinite(out.y) || !std::isfinite(out.z))
        return D3DXVECTOR3(0, 0, 0);
    return out;
}

CameraBasis cameraBasis(const CameraState& camera) { return cameraBasis(camera, camera.cameraUp); }

CameraBasis cameraBasis(const CameraState& camera, const D3DXVECTOR3& up) {
    CameraBasis b;
    b.f = safeNormalize(D3DXVECTOR3(camera.cameraEye.x - camera.cameraTarget.x,
                                    camera.cameraEye.y - camera.cameraTarget.y,
                                    camera.cameraEye.z - camera.cameraTarget.z));
    // s is zero when up lies along the view direction, and that zero then makes u zero as well.
    b.s = safeNormalize(cross(up, b.f));
    b.u = safeNormalize(cross(b.f, b.s));
    return b;
}

CameraBasis fudgedBasis(const CameraBasis& basis, const BillboardFudge& fudge) {
    CameraBasis b = basis;
    // The second turn uses the side axis from before the first turn, not the already-turned one.
    const D3DXVECTOR3 s0 = basis.s;
    D3DXMATRIX rotation;
    if (fudge.first != 0.0f) {
        // u is the axis of this turn, so it stays as it is.
        D3DXMatrixRotationAxis(&rotation, &b.u, fudge.first);
        b.s = rotated(b.s, rotation);
        b.f = rotated(b.f, rotation);
    }
    if (fudge.second != 0.0f) {
        D3DXMatrixRotationAxis(&rotation, &s0, fudge.second);
        b.s = rotated(b.s, rotation);
        b.f = rotated(b.f, rotation);
        b.u = rotated(b.u, rotation);
    }
    return b;
}

D3DXMATRIX billboardOrientation(const CameraBasis& b) {
    // s and u are negated, so local +x and +y map to -s and -u.
    return D3DXMATRIX(-b.s.x, -b.s.y, -b.s.z, 0, //
                      -b.u.x, -b.u.y, -b.u.z, 0, //
                      b.f.x, b.f.y, b.f.z, 0,    //
                      0, 0, 0, 1);
}

} // namespace dp

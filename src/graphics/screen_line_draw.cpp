// Screen lines: a 3D segment projected with the camera's matrices and drawn
// through the D3DX line object.
#include "core/runtime.h"
#include "graphics/billboard_ops.h"
#include "graphics/colour_bytes.h"
#include "platform/d3dx9/d3dx9line.h"
#include "scene/camera_state.h"

namespace dp {
namespace {

D3DXVECTOR4 toClip(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
    D3DXVECTOR4 out;
    D3DXVec3Transform(&out, &p, &m);
    return out;
}

D3DXVECTOR2 toScreen(const D3DXVECTOR4& c, const D3DVIEWPORT9& vp) {
    return D3DXVECTOR2(float(vp.X) + (1.0f + c.x / c.w) * float(vp.Width) * 0.5f,
                       float(vp.Y) + (1.0f - c.y / c.w) * float(vp.Height) * 0.5f);
}

} // namespace

bool screenLineEnds(Runtime& rt, const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DXVECTOR2& start,
                    D3DXVECTOR2& end) {
    IDirect3DDevice9* device = rt.device;
    if (!device)
        return false;
    const CameraState& camera = rt.get<CameraState>();
    // Both ends behind the camera: nothing.
    const D3DXVECTOR3 view = camera.cameraTarget - camera.cameraEye;
    const D3DXVECTOR3 ea = a - camera.cameraEye, eb = b - camera.cameraEye;
    if (D3DXVec3Dot(&view, &ea) <= 0.0f && D3DXVec3Dot(&view, &eb) <= 0.0f)
        return false;

    D3DVIEWPORT9 viewport{};
    D3DXMATRIX world;
    device->GetViewport(&viewport);
    device->GetTransform(D3DTS_WORLD, &world);
    D3DXMATRIX worldView, all;
    D3DXMatrixMultiply(&worldView, &world, &camera.cameraView);
    D3DXMatrixMultiply(&all, &worldView, &camera.cameraProjection);
    const D3DXVECTOR4 ca = toClip(a, all), cb = toClip(b, all);
    if (ca.w > 0.0f && cb.w > 0.0f) {
        D3DXVECTOR3 pa, pb;
        D3DXVec3Project(&pa, &a, &viewport, &camera.cameraProjection, &camera.cameraView, &world);
        D3DXVec3Project(&pb, &b, &viewport, &camera.cameraProjection, &camera.cameraView, &world);
        start = D3DXVECTOR2(pa.x, pa.y);
        end = D3DXVECTOR2(pb.x, pb.y);
        return true;
    }
    if (ca.w <= 0.0f && cb.w <= 0.0f)
        return false;
    // One end behind the eye: the plain projection would mirror it through
    // the eye. Cut the segment at the near plane (clip z = 0) first; if the
    // end in front is itself nearer than that plane, nothing is visible.
    const bool aInFront = ca.w > 0.0f;
    const D3DXVECTOR4& front = aInFront ? ca : cb;
    const D3DXVECTOR4& behind = aInFront ? cb : ca;
    if (!(front.z > 0.0f))
        return false;
    const float t = front.z / (front.z - behind.z);
    const D3DXVECTOR4 cut = front + (behind - front) * t;
    if (!(cut.w > 0.0f))
        return false;
    const D3DXVECTOR2 kept = toScreen(front, viewport), clipped = toScreen(cut, viewport);
    start = aInFront ? kept : clipped;
    end = aInFront ? clipped : kept;
    return true;
}

void drawScreenLine(Runtime& rt, ID3DXLine* line, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                    const D3DXCOLOR& colour, int32_t width) {
    if (!line)
        return;
    D3DXVECTOR2 points[2];
    if (!screenLineEnds(rt, a, b, points[0], points[1]))
        return;
    const D3DCOLOR c = 0xFF000000u + lowByteOf(colour.r) * 65536u + lowByteOf(colour.g) * 256u + lowByteOf(colour.b);
    line->SetAntialias(TRUE);
    line->SetWidth(float(width));
    line->Begin();
    line->Draw(points, 2, c);
    line->End();
}

} // namespace dp

/*
 * Implements the matrix4 helpers used by the registration: in-place inversion, a texture
 * translation, a perspective builder that fills zero arguments with defaults, and device transform
 * access. The device functions return zeros or do nothing when the runtime has no device.
 */
#include "scriptapi/matrix4_ops.h"

#include "core/runtime.h"
#include "platform/d3d9/d3d9.h"
#include "scene/device_transform.h"

namespace dp {

float matrixInvertInPlace(D3DXMATRIX& m) {
    float det = 0.0f;
    // Input and output are the same matrix, so the inverse overwrites m in place.
    D3DXMatrixInverse(&m, &det, &m);
    return det;
}

void matrixTexTranslation(D3DXMATRIX& m, const D3DXVECTOR3& v) {
    D3DXMatrixIdentity(&m);
    m._31 = v.x;
    m._32 = v.y;
}

void matrixPerspectiveWithDefaults(Runtime& rt, D3DXMATRIX& m, float fovY, float aspect, float zNear,
                                       float zFar) {
    if (fovY == 0.0f)
        fovY = 45.0f;
    if (aspect == 0.0f) {
        // The screen size is used first, and a successful GetViewport replaces it with the
        // viewport size.
        float w = float(rt.screenWidth), h = float(rt.screenHeight);
        D3DVIEWPORT9 vp{};
        if (rt.device && rt.device->GetViewport(&vp) == D3D_OK) {
            w = float(vp.Width);
            h = float(vp.Height);
        }
        aspect = w / h;
    }
    if (zNear == 0.0f)
        zNear = 0.1f;
    if (zFar == 0.0f)
        zFar = 100.0f;
    D3DXMatrixPerspectiveFovLH(&m, fovY, aspect, zNear, zFar);
}

D3DXMATRIX deviceTransform(Runtime& rt, D3DTRANSFORMSTATETYPE which) {
    D3DXMATRIX m(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    if (rt.device)
        rt.device->GetTransform(which, &m);
    return m;
}

void setDeviceTransform(Runtime& rt, D3DTRANSFORMSTATETYPE which, const D3DXMATRIX& m) {
    // Forwards to the overload that takes the device pointer directly.
    setDeviceTransform(rt.device, which, m);
}

} // namespace dp

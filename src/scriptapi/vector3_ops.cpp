/*
 * Vector3 helpers built on D3DX length, dot, cross-free arithmetic and transform calls, with no
 * shared state.
 */
#include "scriptapi/vector3_ops.h"

#include <cmath>

namespace dp {

float vector3AngleBetween(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    float la = D3DXVec3Length(&a), lb = D3DXVec3Length(&b);
    if (la == 0.0f || lb == 0.0f)
        return 0.0f;
    // Example: a = (1,0,0) and b = (0,1,0) give c = 0, so the angle is acos 0, about 1.5708
    // radians.
    float c = D3DXVec3Dot(&a, &b) / (la * lb);
    if (c > 1.0f)
        c = 1.0f;
    else if (c < -1.0f)
        c = -1.0f;
    return std::acos(c);
}

D3DXVECTOR3 vector3ProjectOnto(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    // Example: a = (2,0,0) and b = (3,4,0) give k = 6 / 4 = 1.5, so the result is (3,0,0).
    float k = D3DXVec3Dot(&b, &a) / D3DXVec3Dot(&a, &a);
    return D3DXVECTOR3(a.x * k, a.y * k, a.z * k);
}

D3DXVECTOR3 vector3Divide(const D3DXVECTOR3& a, float f) {
    float inv = 1.0f / f;
    return D3DXVECTOR3(a.x * inv, a.y * inv, a.z * inv);
}

D3DXVECTOR3 vector3TransformDropW(const D3DXVECTOR3& a, const D3DXMATRIX& m) {
    D3DXVECTOR4 out;
    D3DXVec3Transform(&out, &a, &m);
    return D3DXVECTOR3(out.x, out.y, out.z);
}

} // namespace dp

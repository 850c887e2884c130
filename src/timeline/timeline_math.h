#pragma once
// Small vector helpers of the timeline over the D3DX types.

#include "platform/d3dx9/d3dx9math.h"

namespace dp {

inline D3DXMATRIX identityMatrix() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// a + f * (b - a), the form every linear interpolation of the timeline uses.
inline D3DXVECTOR3 lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float f) { return a + (b - a) * f; }
inline float length(const D3DXVECTOR3& a) { return D3DXVec3Length(&a); }
inline D3DXVECTOR3 normalize(const D3DXVECTOR3& a) {
    D3DXVECTOR3 r;
    D3DXVec3Normalize(&r, &a);
    return r;
}
inline D3DXVECTOR3 cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 r;
    D3DXVec3Cross(&r, &a, &b);
    return r;
}

} // namespace dp

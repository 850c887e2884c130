#pragma once
// Small helpers the GL render tests share: vertex structs of the common
// formats and matrices written out by hand (no math library on purpose, so
// the expected values are plain to read).

#include <cmath>
#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace dp::render::test {

struct VertexRhw {  // 0x044: XYZRHW | DIFFUSE
    float x, y, z, rhw;
    D3DCOLOR color;
};
constexpr DWORD kFvfRhw = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

struct VertexRhwTex {  // 0x104
    float x, y, z, rhw;
    float u, v;
};
constexpr DWORD kFvfRhwTex = D3DFVF_XYZRHW | D3DFVF_TEX1;

struct VertexRhwColorTex {  // 0x144
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kFvfRhwColorTex = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct VertexLit {  // 0x152
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kFvfLit = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct VertexNormal {  // 0x012
    float x, y, z;
    float nx, ny, nz;
};
constexpr DWORD kFvfNormal = D3DFVF_XYZ | D3DFVF_NORMAL;

struct VertexColor {  // 0x042
    float x, y, z;
    D3DCOLOR color;
};
constexpr DWORD kFvfColor = D3DFVF_XYZ | D3DFVF_DIFFUSE;

inline D3DMATRIX identityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

inline D3DMATRIX translation(float x, float y, float z) {
    D3DMATRIX m = identityMatrix();
    m._41 = x;
    m._42 = y;
    m._43 = z;
    return m;
}

inline D3DMATRIX scaling(float x, float y, float z) {
    D3DMATRIX m{};
    m._11 = x;
    m._22 = y;
    m._33 = z;
    m._44 = 1.0f;
    return m;
}

// Left-handed perspective projection with a vertical field of view, as
// D3DXMatrixPerspectiveFovLH builds it.
inline D3DMATRIX perspectiveFovLH(float fovy, float aspect, float zn, float zf) {
    const float ys = 1.0f / std::tan(fovy / 2.0f);
    const float xs = ys / aspect;
    D3DMATRIX m{};
    m._11 = xs;
    m._22 = ys;
    m._33 = zf / (zf - zn);
    m._34 = 1.0f;
    m._43 = -zn * zf / (zf - zn);
    return m;
}

// Left-handed orthographic projection of a w x h box centred on the axis.
inline D3DMATRIX orthoLH(float w, float h, float zn, float zf) {
    D3DMATRIX m{};
    m._11 = 2.0f / w;
    m._22 = 2.0f / h;
    m._33 = 1.0f / (zf - zn);
    m._43 = -zn / (zf - zn);
    m._44 = 1.0f;
    return m;
}

// A quad from (x1, y1) to (x2, y2) in screen pixels as a two-triangle strip.
inline void rhwQuad(VertexRhw out[4], float x1, float y1, float x2, float y2, D3DCOLOR c, float z = 0.5f) {
    out[0] = {x1, y1, z, 1.0f, c};
    out[1] = {x2, y1, z, 1.0f, c};
    out[2] = {x1, y2, z, 1.0f, c};
    out[3] = {x2, y2, z, 1.0f, c};
}

inline void rhwTexQuad(VertexRhwTex out[4], float x1, float y1, float x2, float y2) {
    out[0] = {x1, y1, 0.5f, 1.0f, 0.0f, 0.0f};
    out[1] = {x2, y1, 0.5f, 1.0f, 1.0f, 0.0f};
    out[2] = {x1, y2, 0.5f, 1.0f, 0.0f, 1.0f};
    out[3] = {x2, y2, 0.5f, 1.0f, 1.0f, 1.0f};
}

}  // namespace dp::render::test

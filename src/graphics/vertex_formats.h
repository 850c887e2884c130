#pragma once
// Vertex layouts shared by the drawing code: generated geometry, sprites,
// billboards, lines, trails, fonts, overlays and the physics playback. Each
// struct matches its flexible vertex format byte for byte, so arrays of them
// go straight to DrawPrimitiveUP or into a locked vertex buffer.

#include "platform/d3d9/d3d9types.h"
#include "platform/d3dx9/d3dx9math.h"

#include <cstddef>
#include <cstdint>

namespace dp {

// Position, normal, colour, one texture coordinate pair.
struct LitVertex {
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    D3DCOLOR colour;
    float u, v;
};
inline constexpr DWORD kLitVertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Position, colour, one texture coordinate pair: billboards, 3D lines, trails.
struct BillboardVertex {
    D3DXVECTOR3 position;
    D3DCOLOR colour;
    float u, v;
};
inline constexpr DWORD kBillboardVertexFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Position and colour: line lists.
struct LineVertex {
    D3DXVECTOR3 position;
    D3DCOLOR colour;
};
inline constexpr DWORD kLineVertexFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// Already in screen pixels (rhw 1 for flat drawing), one texture coordinate
// pair: screen quads and overlays.
struct ScreenVertex {
    float x, y, z, rhw;
    float u, v;
};
inline constexpr DWORD kScreenVertexFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

// The overlays and the loading screen know this layout by its older name.
using PretransformedVertex = ScreenVertex;
inline constexpr DWORD kPretransformedVertexFvf = kScreenVertexFvf;

static_assert(kLitVertexFvf == 0x152 && kBillboardVertexFvf == 0x142 && kLineVertexFvf == 0x42 &&
              kScreenVertexFvf == 0x104);

static_assert(sizeof(LitVertex) == 36);
static_assert(offsetof(LitVertex, position) == 0 && offsetof(LitVertex, normal) == 12 &&
              offsetof(LitVertex, colour) == 24 && offsetof(LitVertex, u) == 28 && offsetof(LitVertex, v) == 32);
static_assert(sizeof(BillboardVertex) == 24);
static_assert(offsetof(BillboardVertex, position) == 0 && offsetof(BillboardVertex, colour) == 12 &&
              offsetof(BillboardVertex, u) == 16 && offsetof(BillboardVertex, v) == 20);
static_assert(sizeof(LineVertex) == 16);
static_assert(offsetof(LineVertex, position) == 0 && offsetof(LineVertex, colour) == 12);
static_assert(sizeof(ScreenVertex) == 24);
static_assert(offsetof(ScreenVertex, x) == 0 && offsetof(ScreenVertex, rhw) == 12 && offsetof(ScreenVertex, u) == 16 &&
              offsetof(ScreenVertex, v) == 20);

} // namespace dp

#pragma once
// The script value types vector3, quaternion, color and matrix4 are the D3DX
// types themselves: the native functions hand script objects straight to
// D3DX and the device. Their sizes and field offsets are part of the
// scripting interface.

#include <cstddef>

#include "platform/d3dx9/d3dx9math.h"

namespace dp {

static_assert(sizeof(D3DXVECTOR3) == 12);
static_assert(offsetof(D3DXVECTOR3, x) == 0 && offsetof(D3DXVECTOR3, y) == 4 && offsetof(D3DXVECTOR3, z) == 8);
static_assert(sizeof(D3DXQUATERNION) == 16);
static_assert(offsetof(D3DXQUATERNION, x) == 0 && offsetof(D3DXQUATERNION, y) == 4 &&
              offsetof(D3DXQUATERNION, z) == 8 && offsetof(D3DXQUATERNION, w) == 12);
static_assert(sizeof(D3DXCOLOR) == 16);
static_assert(offsetof(D3DXCOLOR, r) == 0 && offsetof(D3DXCOLOR, g) == 4 && offsetof(D3DXCOLOR, b) == 8 &&
              offsetof(D3DXCOLOR, a) == 12);
static_assert(sizeof(D3DXMATRIX) == 64);
static_assert(offsetof(D3DXMATRIX, m) == 0);

// The byte offset of matrix field _RC (row and column from 1).
constexpr int matrixFieldOffset(int row, int col) { return ((row - 1) * 4 + (col - 1)) * 4; }
static_assert(matrixFieldOffset(4, 4) == 60);

} // namespace dp

#pragma once
// The script value types vector3, quaternion, color and matrix4 are the D3DX
// types themselves: the native functions hand script objects straight to
// D3DX and the device. Their sizes and field offsets are part of the
// scripting interface.

#include <cstddef>

#include "platform/d3dx9/d3dx9math.h"

using ScriptVector3 = D3DXVECTOR3;
using ScriptQuaternion = D3DXQUATERNION;
using ScriptColor = D3DXCOLOR;
using ScriptMatrix4 = D3DXMATRIX;

static_assert(sizeof(ScriptVector3) == 12);
static_assert(offsetof(ScriptVector3, x) == 0 && offsetof(ScriptVector3, y) == 4 && offsetof(ScriptVector3, z) == 8);
static_assert(sizeof(ScriptQuaternion) == 16);
static_assert(offsetof(ScriptQuaternion, x) == 0 && offsetof(ScriptQuaternion, y) == 4 &&
              offsetof(ScriptQuaternion, z) == 8 && offsetof(ScriptQuaternion, w) == 12);
static_assert(sizeof(ScriptColor) == 16);
static_assert(offsetof(ScriptColor, r) == 0 && offsetof(ScriptColor, g) == 4 && offsetof(ScriptColor, b) == 8 &&
              offsetof(ScriptColor, a) == 12);
static_assert(sizeof(ScriptMatrix4) == 64);
static_assert(offsetof(ScriptMatrix4, m) == 0);

// The byte offset of matrix field _RC (row and column from 1).
constexpr int matrixFieldOffset(int row, int col) { return ((row - 1) * 4 + (col - 1)) * 4; }
static_assert(matrixFieldOffset(4, 4) == 60);

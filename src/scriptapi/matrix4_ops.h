#pragma once
// matrix4 operations that are more than one D3DX call, and the device
// transform access the script functions share; kept apart from the
// registration so tests can call them directly.

#include "platform/d3d9/d3d9types.h"
#include "scriptapi/math_types.h"

namespace dp {

class Runtime;

// m = inverse(m); returns the determinant. A singular matrix (determinant
// 0) is left as it was.
float matrixInvertInPlace(D3DXMATRIX& m);
// Identity with _31 = x and _32 = y: Direct3D moves 2D texture coordinates
// with the third row.
void matrixTexTranslation(D3DXMATRIX& m, const D3DXVECTOR3& v);
// D3DXMatrixPerspectiveFovLH with each argument that is 0 replaced by its
// default: fovY 45.0 (taken as radians like any value), aspect = viewport
// width / height of the device (the screen size when there is no device),
// zNear 0.1, zFar 100.0.
void matrixPerspectiveWithDefaults(Runtime& rt, D3DXMATRIX& m, float fovY, float aspect, float zNear, float zFar);

// The device's transform; all zero without a device.
D3DXMATRIX deviceTransform(Runtime& rt, D3DTRANSFORMSTATETYPE which);
// Sets the device's transform; nothing without a device.
void setDeviceTransform(Runtime& rt, D3DTRANSFORMSTATETYPE which, const D3DXMATRIX& m);

} // namespace dp

#pragma once
// The vector3 operations that are more than one D3DX call, shared by the
// script functions and their tests.

#include "scriptapi/math_types.h"

namespace dp {

// acos(a.b / (|a| |b|)); 0 when either length is 0. The cosine is clamped
// to -1..1 so that parallel vectors give 0 or pi, not the NaN that rounding
// would otherwise produce.
float vector3AngleBetween(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
// The projection of b onto a: a * ((b.a) / (a.a)).
D3DXVECTOR3 vector3ProjectOnto(const D3DXVECTOR3& a, const D3DXVECTOR3& b);
// Each component times (1 / f), the reciprocal computed once in single
// precision (so division by 0 gives infinities).
D3DXVECTOR3 vector3Divide(const D3DXVECTOR3& a, float f);
// (x, y, z, 1) * m; w is dropped, with no division by it.
D3DXVECTOR3 vector3TransformDropW(const D3DXVECTOR3& a, const D3DXMATRIX& m);

} // namespace dp

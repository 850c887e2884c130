#pragma once
// Flexible vertex format arithmetic shared by the backends: the size of a
// vertex and where each component sits in it, and how many vertices and
// indices a primitive count spans.

#include "platform/d3d9/d3d9types.h"

namespace dp {

struct FvfLayout {
    // Byte offsets of each component, or -1 when the format has none.
    int position = -1;
    int positionFloats = 0;   // 3 (XYZ...), 4 (XYZRHW, XYZW) or 0
    int blendWeights = -1;    // offset of the first beta value
    int blendWeightCount = 0; // floats, including a last beta used as indices
    bool lastBetaUByte4 = false;
    bool lastBetaColor = false;
    int normal = -1;
    int pointSize = -1;
    int diffuse = -1;
    int specular = -1;
    int texCoordCount = 0;
    int texCoord[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int texCoordSize[8] = {0, 0, 0, 0, 0, 0, 0, 0}; // floats per set: 1..4
    UINT stride = 0;
    // False when the code asks for something Direct3D rejects (more than
    // eight coordinate sets, reserved bits); the other fields are then best
    // effort.
    bool valid = true;
};

FvfLayout fvfLayout(DWORD fvf);

// Bytes per vertex of an FVF code (D3DXGetFVFVertexSize's result).
UINT fvfVertexSize(DWORD fvf);

// Vertices a non-indexed draw of this many primitives reads (0 for an
// unknown type or a zero count).
UINT primitiveVertexCount(D3DPRIMITIVETYPE type, UINT primitiveCount);

// Bytes of one component of a vertex declaration type (0 for UNUSED or an
// unknown value).
UINT declTypeSize(BYTE declType);

} // namespace dp

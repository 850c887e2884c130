/*
 * Decodes a flexible vertex format code into byte offsets. It walks the components in a fixed
 * order (position, blend weights, normal, point size, diffuse, specular, texture sets) and adds
 * each one's size to a running offset; the final offset is the stride. fvfVertexSize returns that
 * stride. primitiveVertexCount and declTypeSize are separate size tables, for draw calls and for
 * vertex declaration elements.
 */
#include "platform/d3d9/fvf.h"

namespace dp {

FvfLayout fvfLayout(DWORD fvf) {
    FvfLayout layout;
    UINT offset = 0;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position != 0) {
        layout.position = 0;
        // Transformed and four-component positions take 16 bytes; every other position takes 12
        // bytes plus any blend weights.
        if (position == D3DFVF_XYZRHW || position == D3DFVF_XYZW) {
            layout.positionFloats = 4;
            offset = 16;
        } else {
            layout.positionFloats = 3;
            offset = 12;
            if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5) {
                layout.blendWeights = static_cast<int>(offset);
                // XYZB1 (0x6) .. XYZB5 (0xe): one to five floats after the position.
                layout.blendWeightCount = static_cast<int>((position - D3DFVF_XYZRHW) / 2);
                // Each weight is one float. XYZB3 gives 3 weights, so 12 bytes follow the position
                // and a normal would start at offset 24.
                offset += 4u * static_cast<UINT>(layout.blendWeightCount);
                // The last-beta flags are read only for blend formats. They do not change the
                // stride.
                layout.lastBetaUByte4 = (fvf & D3DFVF_LASTBETA_UBYTE4) != 0;
                layout.lastBetaColor = (fvf & D3DFVF_LASTBETA_D3DCOLOR) != 0;
            } else if (position != D3DFVF_XYZ) {
                layout.valid = false;
            }
        }
    }
    if (fvf & D3DFVF_NORMAL) {
        layout.normal = static_cast<int>(offset);
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        layout.pointSize = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        layout.diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout.specular = static_cast<int>(offset);
        offset += 4;
    }
    DWORD texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The count field can hold up to 15. Values above 8 are clamped so that the loop stays inside
    // the eight-entry arrays.
    if (texCount > 8) {
        layout.valid = false;
        texCount = 8;
    }
    layout.texCoordCount = static_cast<int>(texCount);
    for (DWORD i = 0; i < texCount; ++i) {
        static constexpr int kFloats[4] = {2, 3, 4, 1}; // indexed by D3DFVF_TEXTUREFORMATn
        // Each set has a two-bit size field starting at bit 16. Field value 0 maps to two floats,
        // so a cleared field means 2D coordinates.
        const int floats = kFloats[(fvf >> (i * 2 + 16)) & 3u];
        layout.texCoord[i] = static_cast<int>(offset);
        layout.texCoordSize[i] = floats;
        offset += 4u * static_cast<UINT>(floats);
    }
    // The reserved bit invalidates the code, but the stride is still computed and returned.
    if (fvf & D3DFVF_RESERVED0) layout.valid = false;
    layout.stride = offset;
    return layout;
}

UINT fvfVertexSize(DWORD fvf) {
    return fvfLayout(fvf).stride;
}

UINT primitiveVertexCount(D3DPRIMITIVETYPE type, UINT primitiveCount) {
    // Zero primitives return early; otherwise strips and fans would report 1 or 2 vertices.
    if (primitiveCount == 0) return 0;
    // Counts in 64 bits and saturates at the UINT maximum. A list of 0x60000000 triangles needs
    // 0x120000000 vertices, which is clamped to 0xffffffff.
    const auto n = static_cast<unsigned long long>(primitiveCount);
    unsigned long long count = 0;
    switch (type) {
    case D3DPT_POINTLIST:
        count = n;
        break;
    case D3DPT_LINELIST:
        count = 2 * n;
        break;
    case D3DPT_LINESTRIP:
        count = n + 1;
        break;
    case D3DPT_TRIANGLELIST:
        count = 3 * n;
        break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        count = n + 2;
        break;
    default:
        return 0;
    }
    return count > 0xffffffffull ? 0xffffffffu : static_cast<UINT>(count);
}

// Floats take 4 bytes per component. Packed 8-, 10- and 16-bit pairs take 4 bytes, and
// four-component shorts and halves take 8.
UINT declTypeSize(BYTE declType) {
    switch (declType) {
    case D3DDECLTYPE_FLOAT1:
        return 4;
    case D3DDECLTYPE_FLOAT2:
        return 8;
    case D3DDECLTYPE_FLOAT3:
        return 12;
    case D3DDECLTYPE_FLOAT4:
        return 16;
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N:
    case D3DDECLTYPE_FLOAT16_2:
        return 4;
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4:
        return 8;
    default:
        return 0;
    }
}

} // namespace dp

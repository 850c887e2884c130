// The cube of a textured-cube body: edge 1 once the world matrix has scaled
// its +-1 corners by 0.5, six faces of two triangles each.
#include "physics/physics_cube.h"

#include <iterator>

namespace dp {
namespace {

struct Face {
    D3DXVECTOR3 normal;
    D3DXVECTOR3 corners[4]; // texture coordinates (0,0) (1,0) (1,1) (0,1)
};

const Face kFaces[6] = {
    {{0, 0, -1}, {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}}},
    {{0, 0, 1}, {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}}},
    {{-1, 0, 0}, {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}},
    {{1, 0, 0}, {{1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {1, -1, -1}}},
    {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
    {{0, 1, 0}, {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}},
};

// The eight corners in cornerIndex order.
const D3DXVECTOR3 kCorners[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

const float kFaceU[4] = {0, 1, 1, 0};
const float kFaceV[4] = {0, 0, 1, 1};

// Index of a corner in the eight corner pairs: bottom square of the back
// (z = -1) face counter-clockwise from (-1, -1), then the front.
int cornerIndex(const D3DXVECTOR3& c) {
    const int square = c.y < 0 ? (c.x < 0 ? 0 : 1) : (c.x > 0 ? 2 : 3);
    return (c.z > 0 ? 4 : 0) + square;
}

LitVertex vertex(const BodyRecord& body, int face, int corner) {
    const D3DXVECTOR3& c = kFaces[face].corners[corner];
    LitVertex v{c, kFaces[face].normal, 0xFFFFFFFF, kFaceU[corner], kFaceV[corner]};
    if (body.hasCornerUVs) {
        const int j = cornerIndex(c);
        v.u = static_cast<float>(body.cornerUVs[static_cast<size_t>(2 * j)]);
        v.v = static_cast<float>(body.cornerUVs[static_cast<size_t>(2 * j + 1)]);
    }
    return v;
}

// Quad Q0 .. Q3 as the triangles (Q0, Q1, Q2), (Q0, Q2, Q3).
void trianglesOfQuad(const LitVertex q[4], LitVertex out[6]) {
    out[0] = q[0];
    out[1] = q[1];
    out[2] = q[2];
    out[3] = q[0];
    out[4] = q[2];
    out[5] = q[3];
}

} // namespace

void cubeFaceVertices(const BodyRecord& body, int face, LitVertex out[6]) {
    const LitVertex q[4] = {vertex(body, face, 0), vertex(body, face, 1), vertex(body, face, 2), vertex(body, face, 3)};
    trianglesOfQuad(q, out);
}

bool isPlainCube(const BodyRecord& body) {
    if (body.baseTexture)
        return false;
    for (int face = 0; face < 6; ++face)
        if (body.facetTextures[static_cast<size_t>(face)] || body.facetMatrixSet[static_cast<size_t>(face)])
            return false;
    return true;
}

void appendCubeVertices(const BodyRecord& body, const D3DXMATRIX& m, std::vector<LitVertex>& out) {
    // The 36 vertices use only eight corners and six normals: each goes
    // through M once, which gives the same numbers as transforming every
    // vertex.
    D3DXVECTOR3 corners[8];
    for (size_t j = 0; j < 8; ++j)
        D3DXVec3TransformCoord(&corners[j], &kCorners[j], &m);
    LitVertex triangles[36];
    for (int face = 0; face < 6; ++face) {
        D3DXVECTOR3 normal;
        // Not renormalised: the lighting saw normals at this length.
        D3DXVec3TransformNormal(&normal, &kFaces[face].normal, &m);
        LitVertex q[4];
        for (int corner = 0; corner < 4; ++corner) {
            q[corner] = vertex(body, face, corner);
            q[corner].position = corners[cornerIndex(q[corner].position)];
            q[corner].normal = normal;
        }
        trianglesOfQuad(q, triangles + 6 * face);
    }
    out.insert(out.end(), std::begin(triangles), std::end(triangles));
}

void drawCubeFaces(IDirect3DDevice9* device, const BodyRecord& body, const D3DXMATRIX& m) {
    device->SetTransform(D3DTS_WORLD, &m);
    device->SetFVF(kLitVertexFvf);
    if (body.baseTexture)
        device->SetTexture(0, body.baseTexture.get());
    LitVertex v[6];
    for (int face = 0; face < 6; ++face) {
        if (body.facetTextures[static_cast<size_t>(face)])
            continue;
        cubeFaceVertices(body, face, v);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(LitVertex));
    }
    bool transforms = false;
    for (bool set : body.facetMatrixSet)
        transforms = transforms || set;
    if (transforms)
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    for (int face = 0; face < 6; ++face) {
        const size_t f = static_cast<size_t>(face);
        if (!body.facetTextures[f])
            continue;
        if (body.facetMatrixSet[f])
            device->SetTransform(D3DTS_TEXTURE0, &body.facetMatrices[f]);
        device->SetTexture(0, body.facetTextures[f].get());
        cubeFaceVertices(body, face, v);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(LitVertex));
    }
    if (transforms)
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

} // namespace dp

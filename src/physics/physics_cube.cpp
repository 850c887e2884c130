// The cube of a textured-cube body: edge 1 once the world matrix has scaled
// its +-1 corners by 0.5, six faces of two triangles each.
#include "physics/physics_cube.h"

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

} // namespace

void cubeFaceVertices(const BodyRecord& body, int face, LitVertex out[6]) {
    const LitVertex q[4] = {vertex(body, face, 0), vertex(body, face, 1), vertex(body, face, 2), vertex(body, face, 3)};
    out[0] = q[0];
    out[1] = q[1];
    out[2] = q[2];
    out[3] = q[0];
    out[4] = q[2];
    out[5] = q[3];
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
    for (int face = 0; face < 6; ++face) {
        LitVertex v[6];
        cubeFaceVertices(body, face, v);
        for (LitVertex& vertex : v) {
            D3DXVec3TransformCoord(&vertex.position, &vertex.position, &m);
            // Not renormalised: the lighting saw normals at this length.
            D3DXVec3TransformNormal(&vertex.normal, &vertex.normal, &m);
            out.push_back(vertex);
        }
    }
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

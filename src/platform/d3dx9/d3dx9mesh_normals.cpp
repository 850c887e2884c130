// D3DXComputeNormals and D3DXComputeTangent on our meshes.
#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/d3dx9mesh_object.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Three packed floats; load and store copy exactly these 12 bytes to and from a FLOAT3 vertex
// element.
struct V {
    float x = 0, y = 0, z = 0;
};
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator*(V a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V normalized(V a) {
    const float l = std::sqrt(dot(a, a));
    // Zero-length or non-finite input becomes the zero vector, so degenerate faces contribute
    // nothing instead of NaNs.
    return l > 0 && std::isfinite(l) ? a * (1.0f / l) : V{};
}

V load(const uint8_t* p) {
    V v;
    std::memcpy(&v, p, 12);
    return v;
}
void store(uint8_t* p, V v) { std::memcpy(p, &v, 12); }

float angleBetween(V a, V b) {
    const float c = dot(normalized(a), normalized(b));
    // Rounding can push the dot product just past plus or minus 1, where acos would return NaN.
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c)));
}

} // namespace

// The adjacency argument is ignored; only dp::MeshObject meshes are accepted, and their
// system-memory copy is edited, then uploaded.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* base, const DWORD*) {
    auto* mesh = dynamic_cast<dp::MeshObject*>(base);
    if (!mesh)
        return D3DERR_INVALIDCALL;
    const D3DVERTEXELEMENT9* decl = mesh->declaration().data();
    const int pos = dp::declOffset(decl, D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3);
    const int nor = dp::declOffset(decl, D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3);
    // Position and normal must both be FLOAT3 in stream 0; other types count as missing.
    if (pos < 0 || nor < 0)
        return D3DERR_INVALIDCALL;
    const UINT stride = mesh->GetNumBytesPerVertex();
    const DWORD nv = mesh->GetNumVertices();
    uint8_t* data = mesh->vertices().data();
    std::vector<V> sum(nv);
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
        UINT i[3];
        V p[3];
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            i[k] = mesh->index(size_t(f) * 3 + size_t(k));
            // Once an index is out of range no more corners are loaded, and the whole face is
            // skipped.
            inside &= i[k] < nv;
            if (inside)
                p[k] = load(data + size_t(i[k]) * stride + size_t(pos));
        }
        if (!inside)
            continue;
        // cross(p1 - p0, p2 - p0) ties the side the normal points to to the corner order.
        const V n = normalized(cross(p[1] - p[0], p[2] - p[0]));
        for (int k = 0; k < 3; ++k) {
            // Each corner adds the face normal weighted by its angle: a right-angled corner adds n
            // times pi/2 and the two 45 degree corners n times pi/4 each.
            const float angle = angleBetween(p[(k + 1) % 3] - p[k], p[(k + 2) % 3] - p[k]);
            sum[i[k]] = sum[i[k]] + n * angle;
        }
    }
    // Every normal is overwritten; a vertex used by no face gets the zero vector.
    for (DWORD v = 0; v < nv; ++v)
        store(data + size_t(v) * stride + size_t(nor), normalized(sum[v]));
    // Pushes the edited copy to the device buffer.
    mesh->UnlockVertexBuffer();
    return D3D_OK;
}

HRESULT D3DXComputeTangent(ID3DXMesh* base, DWORD texStage, DWORD tangentIndex, DWORD binormIndex, DWORD wrap,
                           const DWORD*) {
    auto* mesh = dynamic_cast<dp::MeshObject*>(base);
    // Usage indices are stored in a BYTE; texture stages stop at 7, tangent and binormal indices
    // at 15.
    if (!mesh || texStage > 7 || tangentIndex > 15 || binormIndex > 15)
        return D3DERR_INVALIDCALL;
    const D3DVERTEXELEMENT9* decl = mesh->declaration().data();
    const int pos = dp::declOffset(decl, D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3);
    const int nor = dp::declOffset(decl, D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3);
    const int tex = dp::declOffset(decl, D3DDECLUSAGE_TEXCOORD, BYTE(texStage), D3DDECLTYPE_FLOAT2);
    const int tan = dp::declOffset(decl, D3DDECLUSAGE_TANGENT, BYTE(tangentIndex), D3DDECLTYPE_FLOAT3);
    const int bin = dp::declOffset(decl, D3DDECLUSAGE_BINORMAL, BYTE(binormIndex), D3DDECLTYPE_FLOAT3);
    // The texture coordinates must be FLOAT2 and at least one of tangent or binormal must exist;
    // the normal is optional.
    if (pos < 0 || tex < 0 || (tan < 0 && bin < 0))
        return D3DERR_INVALIDCALL;
    const UINT stride = mesh->GetNumBytesPerVertex();
    const DWORD nv = mesh->GetNumVertices();
    uint8_t* data = mesh->vertices().data();
    std::vector<V> tangents(nv), binormals(nv);
    auto wrapped = [&](float d) {
        // With wrapping, a step of more than half the texture (but less than
        // all of it: a face spanning the whole texture keeps its direction)
        // goes the short way round.
        if (wrap) {
            // Example: u going from 0.9 to 0.1 gives d = -0.8, taken as +0.2.
            if (d > 0.5f && d < 1.0f)
                d -= 1.0f;
            else if (d < -0.5f && d > -1.0f)
                d += 1.0f;
        }
        return d;
    };
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
        UINT i[3];
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            i[k] = mesh->index(size_t(f) * 3 + size_t(k));
            inside &= i[k] < nv;
        }
        if (!inside)
            continue;
        V p[3];
        float uv[3][2];
        for (int k = 0; k < 3; ++k) {
            p[k] = load(data + size_t(i[k]) * stride + size_t(pos));
            std::memcpy(uv[k], data + size_t(i[k]) * stride + size_t(tex), 8);
        }
        const V e1 = p[1] - p[0], e2 = p[2] - p[0];
        const float du1 = wrapped(uv[1][0] - uv[0][0]), dv1 = wrapped(uv[1][1] - uv[0][1]);
        const float du2 = wrapped(uv[2][0] - uv[0][0]), dv2 = wrapped(uv[2][1] - uv[0][1]);
        const float r = du1 * dv2 - du2 * dv1;
        // r is the determinant of the two UV edges; a face with collinear UVs, or a NaN, cannot be
        // solved and is skipped.
        if (!(std::fabs(r) > 1e-20f))
            continue;
        // Solves e1 = du1 T + dv1 B and e2 = du2 T + dv2 B for T and B; the results are summed per
        // vertex unnormalised and only normalised at the end.
        const V t = (e1 * dv2 - e2 * dv1) * (1.0f / r);
        const V b = (e2 * du1 - e1 * du2) * (1.0f / r);
        for (int k = 0; k < 3; ++k) {
            tangents[i[k]] = tangents[i[k]] + t;
            binormals[i[k]] = binormals[i[k]] + b;
        }
    }
    for (DWORD v = 0; v < nv; ++v) {
        uint8_t* at = data + size_t(v) * stride;
        V t = tangents[v], b = binormals[v];
        if (nor >= 0) {
            const V n = normalized(load(at + nor));
            // Removing the normal component makes each vector perpendicular to the normal; tangent
            // and binormal are not made perpendicular to each other.
            t = t - n * dot(n, t);
            b = b - n * dot(n, b);
        }
        if (tan >= 0)
            store(at + tan, normalized(t));
        if (bin >= 0)
            store(at + bin, normalized(b));
    }
    mesh->UnlockVertexBuffer();
    return D3D_OK;
}

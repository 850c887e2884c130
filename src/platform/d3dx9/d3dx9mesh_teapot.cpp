// D3DXCreateTeapot: the 32 patches of the teapot, each evaluated on a 7 x 7
// grid with analytic normals; vertices equal in position and normal are
// welded, and the triangles that collapse at the lid's top and the
// bottom's centre are dropped: 1178 vertices and 2256 triangles. Y is up,
// the spout points to +x, the size is half the patch data's, and the pot is
// centred on the origin (vertically by its bounding box, 0 .. 3.15 in the
// data). Fronts are clockwise, as Direct3D culls by default.
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/d3dx9mesh_object.h"
#include "platform/d3dx9/d3dx9mesh_teapot_data.h"

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace {

struct P {
    double x = 0, y = 0, z = 0;
};
P operator+(P a, P b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P operator*(P a, double s) { return {a.x * s, a.y * s, a.z * s}; }
P cross(P a, P b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(P a, P b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

using Patch = std::array<P, 16>; // row-major: 4 rows (v) of 4 points (u)

void bernstein(double t, double b[4], double d[4]) {
    const double s = 1 - t;
    b[0] = s * s * s;
    b[1] = 3 * t * s * s;
    b[2] = 3 * t * t * s;
    b[3] = t * t * t;
    d[0] = -3 * s * s;
    d[1] = 3 * s * s - 6 * t * s;
    d[2] = 6 * t * s - 3 * t * t;
    d[3] = 3 * t * t;
}

void evaluate(const Patch& patch, double u, double v, P& position, P& du, P& dv) {
    double bu[4], du_[4], bv[4], dv_[4];
    bernstein(u, bu, du_);
    bernstein(v, bv, dv_);
    position = du = dv = P{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const P& p = patch[size_t(r * 4 + c)];
            position = position + p * (bu[c] * bv[r]);
            du = du + p * (du_[c] * bv[r]);
            dv = dv + p * (bu[c] * dv_[r]);
        }
}

// The 32 patches in the data's frame (z up), mirror images with their
// columns reversed so that every patch keeps the same handedness.
std::vector<Patch> allPatches() {
    using namespace dp::teapot;
    std::vector<Patch> out;
    auto point = [](int i, double sx, double sy) {
        return P{kPoints[i][0] * sx, kPoints[i][1] * sy, double(kPoints[i][2])};
    };
    for (int i = 0; i < kPatchCount; ++i) {
        Patch p, q, r, s;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col) {
                const int same = kPatches[i][row * 4 + col], reversed = kPatches[i][row * 4 + 3 - col];
                p[size_t(row * 4 + col)] = point(same, 1, 1);
                q[size_t(row * 4 + col)] = point(reversed, 1, -1);
                r[size_t(row * 4 + col)] = point(reversed, -1, 1);
                s[size_t(row * 4 + col)] = point(same, -1, -1);
            }
        out.push_back(p);
        out.push_back(q);
        if (i < kMirroredFourWays) {
            out.push_back(r);
            out.push_back(s);
        }
    }
    return out;
}

struct Vertex {
    float position[3];
    float normal[3];
};

} // namespace

HRESULT D3DXCreateTeapot(IDirect3DDevice9* device, ID3DXMesh** out, ID3DXBuffer** adjacency) {
    if (!device || !out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (adjacency)
        *adjacency = nullptr;
    constexpr int kGrid = 7;
    constexpr double kScale = 0.5, kCentre = 3.15 / 2;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> triangles;
    // Welding key: position and normal rounded far below their precision,
    // so seams computed from different patches meet.
    std::map<std::array<int64_t, 6>, uint32_t> welded;
    for (const Patch& patch : allPatches()) {
        uint32_t index[kGrid][kGrid];
        P normals[kGrid][kGrid];
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                const double u = double(i) / (kGrid - 1), v = double(j) / (kGrid - 1);
                P position, du, dv;
                evaluate(patch, u, v, position, du, dv);
                P n = cross(du, dv);
                if (dot(n, n) < 1e-18) {
                    // A collapsed edge (the lid's top, the bottom's centre):
                    // step a little into the patch for the direction.
                    const double e = 1e-4;
                    P p2, du2, dv2;
                    evaluate(patch, u + (u < 0.5 ? e : -e), v + (v < 0.5 ? e : -e), p2, du2, dv2);
                    n = cross(du2, dv2);
                    // On the axis the surface of revolution's normal is the
                    // axis itself, the same for every patch meeting there.
                    if (std::fabs(position.x) < 1e-9 && std::fabs(position.y) < 1e-9)
                        n = P{0, 0, n.z < 0 ? -1.0 : 1.0};
                }
                const double length = std::sqrt(dot(n, n));
                n = length > 0 ? n * (1 / length) : P{0, 0, 1};
                normals[j][i] = n;
                // z up to y up: (x, y, z) -> (x, z, -y); then scale and centre.
                Vertex vertex{{float(position.x * kScale), float((position.z - kCentre) * kScale),
                               float(-position.y * kScale)},
                              {float(n.x), float(n.z), float(-n.y)}};
                std::array<int64_t, 6> key;
                for (int k = 0; k < 3; ++k) {
                    key[size_t(k)] = std::llround(double(vertex.position[k]) * 1e5);
                    key[size_t(k + 3)] = std::llround(double(vertex.normal[k]) * 1e4);
                }
                auto [it, added] = welded.emplace(key, uint32_t(vertices.size()));
                if (added)
                    vertices.push_back(vertex);
                index[j][i] = it->second;
            }
        for (int j = 0; j + 1 < kGrid; ++j)
            for (int i = 0; i + 1 < kGrid; ++i) {
                const uint32_t a = index[j][i], b = index[j][i + 1], c = index[j + 1][i], d = index[j + 1][i + 1];
                for (auto [t0, t1, t2] : {std::tuple{a, b, c}, std::tuple{b, d, c}}) {
                    if (t0 == t1 || t1 == t2 || t0 == t2)
                        continue; // collapsed at a pole
                    // Clockwise seen from outside: (v1 - v0) x (v2 - v0)
                    // points along the surface normal.
                    const Vertex &v0 = vertices[t0], &v1 = vertices[t1], &v2 = vertices[t2];
                    const P e1{v1.position[0] - v0.position[0], v1.position[1] - v0.position[1],
                               v1.position[2] - v0.position[2]};
                    const P e2{v2.position[0] - v0.position[0], v2.position[1] - v0.position[1],
                               v2.position[2] - v0.position[2]};
                    const P sum{double(v0.normal[0]) + v1.normal[0] + v2.normal[0],
                                double(v0.normal[1]) + v1.normal[1] + v2.normal[1],
                                double(v0.normal[2]) + v1.normal[2] + v2.normal[2]};
                    if (dot(cross(e1, e2), sum) >= 0)
                        triangles.insert(triangles.end(), {t0, t1, t2});
                    else
                        triangles.insert(triangles.end(), {t0, t2, t1});
                }
            }
    }
    ID3DXMesh* created = nullptr;
    const HRESULT hr = D3DXCreateMeshFVF(DWORD(triangles.size() / 3), DWORD(vertices.size()), D3DXMESH_MANAGED,
                                         D3DFVF_XYZ | D3DFVF_NORMAL, device, &created);
    if (FAILED(hr))
        return hr;
    auto* mesh = static_cast<dp::MeshObject*>(created);
    std::memcpy(mesh->vertices().data(), vertices.data(), vertices.size() * sizeof(Vertex));
    for (size_t k = 0; k < triangles.size(); ++k)
        mesh->setIndex(k, triangles[k]);
    mesh->commit();
    if (adjacency && SUCCEEDED(D3DXCreateBuffer(mesh->GetNumFaces() * 3 * sizeof(DWORD), adjacency)))
        mesh->GenerateAdjacency(0.0f, static_cast<DWORD*>((*adjacency)->GetBufferPointer()));
    *out = mesh;
    return D3D_OK;
}

// D3DXCreateTextW: the outline of the text in the font selected into the
// device context, a cap at z = 0 facing +z and one at z = -extrusion facing
// -z, and side walls between them, smooth across the points where curves
// were flattened and split at the outline's corners. XYZ | NORMAL,
// managed; fronts clockwise as Direct3D culls by default.
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/d3dx9mesh_object.h"
#include "platform/d3dx9/d3dx9mesh_text_outline.h"

#include <cmath>
#include <cstring>

namespace dp {
namespace {

struct TextVertex {
    float p[3];
    float n[3];
};

struct Builder {
    std::vector<TextVertex> vertices;
    std::vector<uint32_t> triangles;

    uint32_t add(double x, double y, double z, double nx, double ny, double nz) {
        vertices.push_back({{float(x), float(y), float(z)}, {float(nx), float(ny), float(nz)}});
        return uint32_t(vertices.size() - 1);
    }
    // Adds a triangle wound so that (v1 - v0) x (v2 - v0) points along `n`.
    void triangle(uint32_t a, uint32_t b, uint32_t c, double nx, double ny, double nz) {
        const float* p0 = vertices[a].p;
        const float* p1 = vertices[b].p;
        const float* p2 = vertices[c].p;
        const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2],
                     cz = e1[0] * e2[1] - e1[1] * e2[0];
        if (cx * nx + cy * ny + cz * nz >= 0)
            triangles.insert(triangles.end(), {a, b, c});
        else
            triangles.insert(triangles.end(), {a, c, b});
    }
};

} // namespace

HRESULT createTextMesh(IDirect3DDevice9* device, const std::string& fontPath, int faceIndex, const std::u16string& text,
                       float deviation, float extrusion, ID3DXMesh** out, std::string& error) {
    if (!device || !out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!(deviation > 0) || !std::isfinite(extrusion)) {
        error = "deviation must be positive and the extrusion finite";
        return D3DERR_INVALIDCALL;
    }
    text::Outline outline;
    if (!text::buildOutline(fontPath, faceIndex, text, deviation, outline, error))
        return E_FAIL;
    std::vector<text::Point> capPoints;
    std::vector<unsigned> capTriangles;
    if (!text::tessellate(outline, capPoints, capTriangles)) {
        error = "the outline could not be tessellated";
        return E_FAIL;
    }
    if (capTriangles.empty()) {
        error = "the text has no visible character";
        return E_FAIL;
    }
    Builder b;
    const double back = -double(extrusion);
    const uint32_t front0 = uint32_t(b.vertices.size());
    for (const text::Point& p : capPoints)
        b.add(p.x, p.y, 0, 0, 0, 1);
    const uint32_t back0 = uint32_t(b.vertices.size());
    for (const text::Point& p : capPoints)
        b.add(p.x, p.y, back, 0, 0, -1);
    // The tessellator winds all its triangles alike; its slivers along
    // collinear points (which keep the caps free of T-junctions) have no
    // area to tell their side by, so the whole cap follows the first
    // triangle that has one.
    bool counterClockwise = true;
    for (size_t t = 0; t < capTriangles.size(); t += 3) {
        const text::Point &p0 = capPoints[capTriangles[t]], &p1 = capPoints[capTriangles[t + 1]],
                          &p2 = capPoints[capTriangles[t + 2]];
        const double cross = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
        if (cross != 0) {
            counterClockwise = cross > 0;
            break;
        }
    }
    for (size_t t = 0; t < capTriangles.size(); t += 3) {
        const uint32_t i0 = capTriangles[t], i1 = capTriangles[t + 1], i2 = capTriangles[t + 2];
        // (v1 - v0) x (v2 - v0) must point along +z at the front, -z at the back.
        if (counterClockwise) {
            b.triangles.insert(b.triangles.end(), {front0 + i0, front0 + i1, front0 + i2});
            b.triangles.insert(b.triangles.end(), {back0 + i0, back0 + i2, back0 + i1});
        } else {
            b.triangles.insert(b.triangles.end(), {front0 + i0, front0 + i2, front0 + i1});
            b.triangles.insert(b.triangles.end(), {back0 + i0, back0 + i1, back0 + i2});
        }
    }
    if (extrusion != 0) {
        for (const text::Contour& c : outline.contours) {
            const size_t n = c.points.size();
            // Outward normal of the segment from point i to point i + 1.
            std::vector<std::pair<double, double>> normals(n);
            for (size_t i = 0; i < n; ++i) {
                const text::Point& a = c.points[i];
                const text::Point& z = c.points[(i + 1) % n];
                double nx = -(z.y - a.y), ny = z.x - a.x; // left of the direction
                if (!outline.fillOnRight) {
                    nx = -nx;
                    ny = -ny;
                }
                const double l = std::hypot(nx, ny);
                normals[i] = l > 0 ? std::make_pair(nx / l, ny / l) : std::make_pair(0.0, 0.0);
            }
            // Per point, the vertices that segments arriving and leaving use.
            std::vector<uint32_t> arriveFront(n), arriveBack(n), leaveFront(n), leaveBack(n);
            for (size_t i = 0; i < n; ++i) {
                const text::Point& p = c.points[i];
                const auto& in = normals[(i + n - 1) % n];
                const auto& leave = normals[i];
                if (p.corner) {
                    arriveFront[i] = b.add(p.x, p.y, 0, in.first, in.second, 0);
                    arriveBack[i] = b.add(p.x, p.y, back, in.first, in.second, 0);
                    leaveFront[i] = b.add(p.x, p.y, 0, leave.first, leave.second, 0);
                    leaveBack[i] = b.add(p.x, p.y, back, leave.first, leave.second, 0);
                } else {
                    double nx = in.first + leave.first, ny = in.second + leave.second;
                    const double l = std::hypot(nx, ny);
                    if (l > 0) {
                        nx /= l;
                        ny /= l;
                    }
                    arriveFront[i] = leaveFront[i] = b.add(p.x, p.y, 0, nx, ny, 0);
                    arriveBack[i] = leaveBack[i] = b.add(p.x, p.y, back, nx, ny, 0);
                }
            }
            for (size_t i = 0; i < n; ++i) {
                const size_t j = (i + 1) % n;
                const double nx = normals[i].first, ny = normals[i].second;
                b.triangle(leaveFront[i], arriveFront[j], leaveBack[i], nx, ny, 0);
                b.triangle(arriveFront[j], arriveBack[j], leaveBack[i], nx, ny, 0);
            }
        }
    }
    ID3DXMesh* created = nullptr;
    const HRESULT hr = D3DXCreateMeshFVF(DWORD(b.triangles.size() / 3), DWORD(b.vertices.size()), D3DXMESH_MANAGED,
                                         D3DFVF_XYZ | D3DFVF_NORMAL, device, &created);
    if (FAILED(hr)) {
        error = "the device could not make the mesh's buffers";
        return hr;
    }
    auto* mesh = static_cast<MeshObject*>(created);
    std::memcpy(mesh->vertices().data(), b.vertices.data(), b.vertices.size() * sizeof(TextVertex));
    for (size_t k = 0; k < b.triangles.size(); ++k)
        mesh->setIndex(k, b.triangles[k]);
    mesh->commit();
    *out = mesh;
    return D3D_OK;
}

} // namespace dp

HRESULT D3DXCreateTextW(IDirect3DDevice9* device, HDC hdc, LPCWSTR text, float deviation, float extrusion,
                        ID3DXMesh** mesh, ID3DXBuffer** adjacency, void*) {
    if (adjacency)
        *adjacency = nullptr;
    if (mesh)
        *mesh = nullptr;
    dp::FontFile font;
    if (!text || !dp::selectedFontFile(hdc, font))
        return D3DERR_INVALIDCALL;
    std::string error;
    const HRESULT hr = dp::createTextMesh(device, font.path, font.index, std::u16string(text), deviation, extrusion,
                                          mesh, error);
    if (SUCCEEDED(hr) && adjacency && SUCCEEDED(D3DXCreateBuffer((*mesh)->GetNumFaces() * 3 * sizeof(DWORD),
                                                                 adjacency)))
        (*mesh)->GenerateAdjacency(0.0f, static_cast<DWORD*>((*adjacency)->GetBufferPointer()));
    return hr;
}

// Extruded text from DejaVu Sans (read straight from its file, never through
// the machine's font set): closed solids, caps as large as the outline,
// curves within the deviation, layout along the baseline, failures.
#include "mesh_trace_fixture.h"
#include "platform/d3dx9/d3dx9mesh_text_outline.h"

#include <cmath>
#include <map>
#include <tuple>

namespace {

// Fixed font path passed to both createTextMesh and buildOutline, so every test here except the
// failure cases needs this file at exactly this location.
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Vertex layout for D3DFVF_XYZ | D3DFVF_NORMAL: three position floats, then three normal floats.
// dataOf copies raw vertex memory into it, so the order must match the mesh's FVF, which the
// closed-solid test checks.
struct V {
    float p[3];
    float n[3];
};

struct MeshData {
    std::vector<V> vertices;
    std::vector<uint32_t> indices;
};

// Copies vertices and indices into plain vectors. When D3DXMESH_32BIT is clear, it reads the index
// buffer as 16-bit values and widens them to 32 bits. Each buffer is unlocked straight after its
// copy.
MeshData dataOf(ID3DXMesh* m) {
    MeshData d;
    void* p = nullptr;
    m->LockVertexBuffer(0, &p);
    d.vertices.resize(m->GetNumVertices());
    std::memcpy(d.vertices.data(), p, d.vertices.size() * sizeof(V));
    m->UnlockVertexBuffer();
    m->LockIndexBuffer(0, &p);
    // Faces are triangles, so there are three indices per face.
    for (DWORD k = 0; k < m->GetNumFaces() * 3; ++k)
        d.indices.push_back((m->GetOptions() & D3DXMESH_32BIT) ? static_cast<uint32_t*>(p)[k]
                                                               : static_cast<uint16_t*>(p)[k]);
    m->UnlockIndexBuffer();
    return d;
}

// Shoelace formula over a closed polygon, with the last point wrapping back to the first. The
// result is positive for counter-clockwise contours. Example: the square (0,0),(1,0),(1,1),(0,1)
// sums 0+1+1+0 = 2, giving area 1. Summing over all contours subtracts holes wound the other way.
double signedArea(const dp::text::Contour& c) {
    double a = 0;
    for (size_t i = 0; i < c.points.size(); ++i) {
        const auto& p = c.points[i];
        const auto& q = c.points[(i + 1) % c.points.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

} // namespace

class TextMeshTest : public MeshTraceTest {
protected:
    // Uses face index 0 and deviation 0.001. On failure it reports the error text and returns
    // null, so callers must ASSERT_NE before using the result.
    ID3DXMesh* text(const std::u16string& s, float extrusion = 0.25f) {
        ID3DXMesh* m = nullptr;
        std::string error;
        const HRESULT hr = dp::createTextMesh(device, kDejaVu, 0, s, 0.001f, extrusion, &m, error);
        EXPECT_TRUE(SUCCEEDED(hr)) << error;
        return m;
    }
};

TEST_F(TextMeshTest, SolidsAreClosedAndFacesPointOutwards) {
    for (const std::u16string s : {u"H", u"o", u"demoplayer", u"&%8"}) {
        ID3DXMesh* m = text(s);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
        const MeshData d = dataOf(m);
        // Every edge, by position, is used once in each direction: closed,
        // and all triangles wound the same way round the solid.
        using Key = std::tuple<float, float, float>;
        // Edges are keyed by exact float positions, not indices. Separate vertices at one point,
        // such as a cap corner and a wall corner with different normals, then still count as the
        // same edge end.
        std::map<std::pair<Key, Key>, int> directed;
        for (size_t t = 0; t < d.indices.size(); t += 3)
            for (int e = 0; e < 3; ++e) {
                const float* a = d.vertices[d.indices[t + size_t(e)]].p;
                const float* b = d.vertices[d.indices[t + size_t((e + 1) % 3)]].p;
                directed[{{a[0], a[1], a[2]}, {b[0], b[1], b[2]}}]++;
            }
        int open = 0;
        for (const auto& [edge, count] : directed) {
            auto reverse = directed.find({edge.second, edge.first});
            // A directed edge counts as faulty if it occurs more than once, or if its reverse is
            // missing or repeated. The test only needs the total to be zero.
            open += count != 1 || reverse == directed.end() || reverse->second != 1;
        }
        EXPECT_EQ(open, 0) << std::string(s.begin(), s.end());
        // (v1 - v0) x (v2 - v0) agrees with the vertex normals: outwards.
        int against = 0;
        for (size_t t = 0; t < d.indices.size(); t += 3) {
            const V &a = d.vertices[d.indices[t]], &b = d.vertices[d.indices[t + 1]], &c = d.vertices[d.indices[t + 2]];
            const double e1[3] = {b.p[0] - a.p[0], b.p[1] - a.p[1], b.p[2] - a.p[2]};
            const double e2[3] = {c.p[0] - a.p[0], c.p[1] - a.p[1], c.p[2] - a.p[2]};
            const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
            // Dots the face's cross product with the sum of its three vertex normals. A result
            // below -1e-12 means the winding disagrees with the normals. Degenerate triangles give
            // zero and pass.
            against += n[0] * (a.n[0] + b.n[0] + c.n[0]) + n[1] * (a.n[1] + b.n[1] + c.n[1]) +
                           n[2] * (a.n[2] + b.n[2] + c.n[2]) <
                       -1e-12;
        }
        EXPECT_EQ(against, 0);
        m->Release();
    }
}

TEST_F(TextMeshTest, CapsCoverTheOutlineAreaAtTheirDepths) {
    for (const std::u16string s : {u"H", u"o", u"B"}) {
        dp::text::Outline outline;
        std::string error;
        ASSERT_TRUE(dp::text::buildOutline(kDejaVu, 0, s, 0.001, outline, error)) << error;
        double area = 0;
        for (const auto& c : outline.contours)
            area += signedArea(c);
        ID3DXMesh* m = text(s, 0.5f);
        ASSERT_NE(m, nullptr);
        const MeshData d = dataOf(m);
        double front = 0, back = 0;
        for (size_t t = 0; t < d.indices.size(); t += 3) {
            const V &a = d.vertices[d.indices[t]], &b = d.vertices[d.indices[t + 1]], &c = d.vertices[d.indices[t + 2]];
            // A cap is recognised by the sign of its first vertex's z normal alone.
            if (a.n[2] == 0)
                continue; // side wall
            // Twice the triangle's signed area in the xy plane. Front and back caps are expected
            // to have opposite signs, so the back total is negated before the comparison.
            const double cross = (b.p[0] - a.p[0]) * (c.p[1] - a.p[1]) - (b.p[1] - a.p[1]) * (c.p[0] - a.p[0]);
            if (a.n[2] > 0) {
                // The front cap lies exactly at z = 0, and the back cap exactly at z = -extrusion
                // (here -0.5).
                EXPECT_EQ(a.p[2], 0.0f);
                front += cross / 2;
            } else {
                EXPECT_EQ(a.p[2], -0.5f);
                back += cross / 2;
            }
        }
        // The outline area's sign depends on contour orientation, so only its magnitude is
        // compared. The cap triangles must cover the outline to within 1e-6, including the holes
        // of "o" and "B".
        EXPECT_NEAR(front, std::fabs(area), 1e-6) << std::string(s.begin(), s.end());
        EXPECT_NEAR(-back, std::fabs(area), 1e-6);
        m->Release();
    }
}

TEST(TextOutline, FlatteningStaysWithinTheDeviation) {
    using dp::text::Point;
    const double deviation = 0.001;
    // The control points lie on opposite sides of the chord from p0 to p1: c0 is above it, and c1
    // at x = 0.8 is at -0.4 against the chord's 0.16. The cubic is therefore S-shaped.
    const Point p0{0, 0}, c0{0.3, 0.9}, c1{0.8, -0.4}, p1{1, 0.2};
    // Both polylines are seeded with the start point p0.
    std::vector<Point> quad{p0}, cubic{p0};
    dp::text::flattenQuadratic(p0, c0, p1, deviation, quad);
    dp::text::flattenCubic(p0, c0, c1, p1, deviation, cubic);
    // Projects the point onto each segment and clamps the parameter to [0,1], so points past a
    // segment's end measure to that endpoint. The smallest distance wins.
    auto distanceToPolyline = [](const std::vector<Point>& line, double x, double y) {
        double best = 1e9;
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            const double dx = line[i + 1].x - line[i].x, dy = line[i + 1].y - line[i].y;
            double t = ((x - line[i].x) * dx + (y - line[i].y) * dy) / (dx * dx + dy * dy);
            t = std::fmax(0, std::fmin(1, t));
            best = std::fmin(best, std::hypot(x - line[i].x - t * dx, y - line[i].y - t * dy));
        }
        return best;
    };
    double worstQuad = 0, worstCubic = 0;
    // Samples each exact curve at 2001 parameters in Bernstein form, with s = 1 - t, and keeps the
    // worst distance to its polyline.
    for (int i = 0; i <= 2000; ++i) {
        const double t = i / 2000.0, s = 1 - t;
        worstQuad = std::fmax(worstQuad, distanceToPolyline(quad, s * s * p0.x + 2 * s * t * c0.x + t * t * p1.x,
                                                           s * s * p0.y + 2 * s * t * c0.y + t * t * p1.y));
        const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
        worstCubic = std::fmax(worstCubic, distanceToPolyline(cubic, b0 * p0.x + b1 * c0.x + b2 * c1.x + b3 * p1.x,
                                                             b0 * p0.y + b1 * c0.y + b2 * c1.y + b3 * p1.y));
    }
    EXPECT_LE(worstQuad, deviation);
    EXPECT_LE(worstCubic, deviation);
    // Not wastefully fine either: a tenth of the deviation would need far more.
    EXPECT_LT(quad.size(), 40u);
    EXPECT_EQ(quad.back().x, p1.x);
}

TEST_F(TextMeshTest, LettersSitOnTheBaselineOneEmHighAndAdvanceWithoutKerning) {
    ID3DXMesh* one = text(u"H");
    ID3DXMesh* two = text(u"HH");
    ASSERT_TRUE(one && two);
    // Axis-aligned bounds of all vertex positions, starting from ±1e9.
    auto bounds = [](const MeshData& d, float lo[3], float hi[3]) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = 1e9f;
            hi[k] = -1e9f;
        }
        for (const V& v : d.vertices)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::fmin(lo[k], v.p[k]);
                hi[k] = std::fmax(hi[k], v.p[k]);
            }
    };
    float lo1[3], hi1[3], lo2[3], hi2[3];
    bounds(dataOf(one), lo1, hi1);
    bounds(dataOf(two), lo2, hi2);
    // DejaVu Sans "H": 2048 units per em, stems from 201 to 1339, cap
    // height 1493, advance 1540.
    EXPECT_NEAR(lo1[0], 201 / 2048.0f, 1e-6f);
    // Font units are divided by 2048, so one em is 1.0. For example, the right stem edge is
    // 1339/2048 ≈ 0.654.
    EXPECT_NEAR(hi1[0], 1339 / 2048.0f, 1e-6f);
    EXPECT_NEAR(lo1[1], 0.0f, 1e-6f);
    EXPECT_NEAR(hi1[1], 1493 / 2048.0f, 1e-6f);
    // An extrusion of 0.25 runs from the front at z = 0 towards negative z.
    EXPECT_NEAR(lo1[2], -0.25f, 1e-6f);
    EXPECT_NEAR(hi1[2], 0.0f, 1e-6f);
    // The second H is shifted by its advance alone, so its right edge sits 1540/2048 ≈ 0.752
    // further right. Any pair adjustment would move it.
    EXPECT_NEAR(hi2[0] - hi1[0], 1540 / 2048.0f, 1e-6f);
    one->Release();
    two->Release();
}

TEST_F(TextMeshTest, NothingToDrawOrNoFontFails) {
    // Each case pairs inputs with a substring of the expected error. The last two cases are a
    // missing file and an existing path that is not a font file, and both expect the same reason.
    const struct {
        const char* font;
        std::u16string text;
        const char* reason;
    } cases[] = {{kDejaVu, u"", "no visible character"},
                 {kDejaVu, u"   ", "no visible character"},
                 {"/nonexistent/font.ttf", u"H", "cannot read the font file"},
                 {"/proc/self/status", u"H", "cannot read the font file"}};
    for (const auto& c : cases) {
        ID3DXMesh* m = nullptr;
        std::string error;
        // On failure the output pointer must stay null and the error text must contain the reason.
        EXPECT_FALSE(SUCCEEDED(dp::createTextMesh(device, c.font, 0, c.text, 0.001f, 0.1f, &m, error)));
        EXPECT_EQ(m, nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

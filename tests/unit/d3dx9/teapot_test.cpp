// The teapot: its counts, bounds and orientation, the symmetry of the patch
// table, and normals that agree with ones recomputed from the triangles.
#include "mesh_trace_fixture.h"
#include "platform/d3dx9/d3dx9mesh_teapot_data.h"

#include <cmath>
#include <set>

namespace {

struct V {
    float p[3];
    float n[3];
};

std::vector<V> verticesOf(ID3DXMesh* m) {
    void* data = nullptr;
    m->LockVertexBuffer(0, &data);
    std::vector<V> out(m->GetNumVertices());
    std::memcpy(out.data(), data, out.size() * sizeof(V));
    m->UnlockVertexBuffer();
    return out;
}

} // namespace

TEST(TeapotData, PatchTableUsesEveryPointAndMirrorsToThe306OfTheOriginal) {
    using namespace dp::teapot;
    std::set<int> used;
    for (const auto& patch : kPatches)
        for (int i : patch) {
            ASSERT_GE(i, 0);
            ASSERT_LT(i, kPointCount);
            used.insert(i);
        }
    EXPECT_EQ(int(used.size()), kPointCount);
    // Mirrored as drawn: 6 quarters x 4 and 4 halves x 2.
    EXPECT_EQ(kMirroredFourWays * 4 + (kPatchCount - kMirroredFourWays) * 2, 32);
    // Each quarter patch runs from one axis to the other along its first and
    // last rows, so its mirror images close the pot without gaps.
    for (int p = 0; p < kMirroredFourWays; ++p) {
        for (int row : {0, 12}) {
            const float* first = kPoints[kPatches[p][row]];
            const float* last = kPoints[kPatches[p][row + 3]];
            const bool xToY = first[1] == 0.0f && last[0] == 0.0f;
            const bool yToX = first[0] == 0.0f && last[1] == 0.0f;
            EXPECT_TRUE(xToY || yToX) << p << " row " << row;
        }
    }
    // Halves (handle, spout) lie on one side of y = 0 and touch it along
    // their first and last columns.
    for (int p = kMirroredFourWays; p < kPatchCount; ++p)
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(kPoints[kPatches[p][r * 4]][1], 0.0f) << p;
            EXPECT_EQ(kPoints[kPatches[p][r * 4 + 3]][1], 0.0f) << p;
            EXPECT_LE(kPoints[kPatches[p][r * 4 + 1]][1], 0.0f) << p;
        }
}

TEST_F(MeshTraceTest, TeapotHasItsCountsBoundsAndOrientation) {
    ID3DXMesh* teapot = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ASSERT_EQ(D3DXCreateTeapot(device, &teapot, &adjacency), D3D_OK);
    EXPECT_EQ(teapot->GetNumVertices(), 1178u);
    EXPECT_EQ(teapot->GetNumFaces(), 2256u);
    EXPECT_EQ(teapot->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL));
    EXPECT_EQ(teapot->GetOptions() & D3DXMESH_MANAGED, DWORD(D3DXMESH_MANAGED));
    ASSERT_NE(adjacency, nullptr);
    EXPECT_EQ(adjacency->GetBufferSize(), 2256u * 3 * 4);
    adjacency->Release();

    const std::vector<V> v = verticesOf(teapot);
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const V& x : v)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::fmin(lo[k], x.p[k]);
            hi[k] = std::fmax(hi[k], x.p[k]);
        }
    // Half the data's size: handle at -1.5, the spout short of its outermost
    // control point (1.7625), height 1.575 centred, body radius 1.
    EXPECT_NEAR(lo[0], -1.5f, 1e-5f);
    EXPECT_GT(hi[0], 1.6f);
    EXPECT_LT(hi[0], 1.7625f);
    EXPECT_NEAR(lo[1], -0.7875f, 1e-5f);
    EXPECT_NEAR(hi[1], 0.7875f, 1e-5f);
    EXPECT_NEAR(lo[2], -1.0f, 1e-5f);
    EXPECT_NEAR(hi[2], 1.0f, 1e-5f);

    // The lid's top point looks up; every triangle is clockwise from outside:
    // (v1 - v0) x (v2 - v0) agrees with its vertex normals.
    bool top = false;
    for (const V& x : v)
        if (std::fabs(x.p[0]) < 1e-6f && std::fabs(x.p[2]) < 1e-6f && x.p[1] > 0.78f) {
            top = true;
            EXPECT_NEAR(x.n[1], 1.0f, 1e-5f);
        }
    EXPECT_TRUE(top);
    void* indexData = nullptr;
    teapot->LockIndexBuffer(0, &indexData);
    const uint16_t* idx = static_cast<const uint16_t*>(indexData);
    int against = 0;
    for (DWORD f = 0; f < teapot->GetNumFaces(); ++f) {
        const V &a = v[idx[f * 3]], &b = v[idx[f * 3 + 1]], &c = v[idx[f * 3 + 2]];
        const float e1[3] = {b.p[0] - a.p[0], b.p[1] - a.p[1], b.p[2] - a.p[2]};
        const float e2[3] = {c.p[0] - a.p[0], c.p[1] - a.p[1], c.p[2] - a.p[2]};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float s = n[0] * (a.n[0] + b.n[0] + c.n[0]) + n[1] * (a.n[1] + b.n[1] + c.n[1]) +
                        n[2] * (a.n[2] + b.n[2] + c.n[2]);
        against += s < 0;
    }
    teapot->UnlockIndexBuffer();
    EXPECT_EQ(against, 0);
    teapot->Release();
}

TEST_F(MeshTraceTest, TeapotNormalsAgreeWithRecomputedOnes) {
    ID3DXMesh* teapot = nullptr;
    ASSERT_EQ(D3DXCreateTeapot(device, &teapot, nullptr), D3D_OK);
    const std::vector<V> analytic = verticesOf(teapot);
    ASSERT_EQ(D3DXComputeNormals(teapot, nullptr), D3D_OK);
    const std::vector<V> recomputed = verticesOf(teapot);
    double sum = 0, worst = 0;
    for (size_t i = 0; i < analytic.size(); ++i) {
        const float* a = analytic[i].n;
        const float* b = recomputed[i].n;
        const double c = std::fmin(1.0, double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2]);
        const double degrees = std::acos(c) * 180 / 3.14159265358979;
        sum += degrees;
        worst = std::fmax(worst, degrees);
    }
    // The 7 x 7 grid is coarse (the rim's crease, the spout's and handle's
    // open ends), but no normal may point away from its faces.
    EXPECT_LT(sum / double(analytic.size()), 5.0);
    EXPECT_LT(worst, 75.0);
    teapot->Release();
}

// The D3DX mesh subset on the trace device: loading our fixture files (vertex
// order, splits, collapsed frames, materials), subsets, clones and the
// normal and tangent computations.
#include "mesh_trace_fixture.h"
#include "platform/d3dx9/d3dx9math.h"
#include "x_fixtures.h"

#include <cmath>
#include <cstring>

using namespace dp::xtest;
using dp::xfile::Document;
using dp::xfile::Encoding;

namespace {

// Copies the whole vertex buffer, the vertex count times the stride, so that meshes can be
// compared byte for byte.
std::vector<uint8_t> vertexBytes(ID3DXMesh* m) {
    void* p = nullptr;
    m->LockVertexBuffer(0, &p);
    std::vector<uint8_t> out(static_cast<uint8_t*>(p),
                             static_cast<uint8_t*>(p) + size_t(m->GetNumVertices()) * m->GetNumBytesPerVertex());
    m->UnlockVertexBuffer();
    return out;
}

// Reads 16- or 32-bit indices according to D3DXMESH_32BIT and widens them to UINT, three per face.
std::vector<UINT> indices(ID3DXMesh* m) {
    void* p = nullptr;
    m->LockIndexBuffer(0, &p);
    std::vector<UINT> out;
    const bool wide = (m->GetOptions() & D3DXMESH_32BIT) != 0;
    for (DWORD k = 0; k < m->GetNumFaces() * 3; ++k) {
        if (wide)
            out.push_back(static_cast<uint32_t*>(p)[k]);
        else
            out.push_back(static_cast<uint16_t*>(p)[k]);
    }
    m->UnlockIndexBuffer();
    return out;
}

void expectNear(const D3DXVECTOR3& a, float x, float y, float z, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, x, eps);
    EXPECT_NEAR(a.y, y, eps);
    EXPECT_NEAR(a.z, z, eps);
}

} // namespace

TEST_F(MeshTraceTest, EveryEncodingLoadsIdenticalBuffers) {
    const Document scene = sceneDocument();
    // The reference mesh is loaded from the document directly; each encoding below must match it
    // exactly.
    ID3DXMesh* reference = load(scene);
    ASSERT_NE(reference, nullptr);
    for (Encoding e : {Encoding::Text, Encoding::Binary, Encoding::TextZip, Encoding::BinaryZip})
        for (int bits : {32, 64}) {
            SCOPED_TRACE(testing::Message() << int(e) << " " << bits);
            ID3DXMesh* m = load(dp::xfile::writeXFile(scene, {e, bits, bits == 64}));
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->GetFVF(), reference->GetFVF());
            // Byte-for-byte equality, so every encoding and float width must decode to the same
            // floats.
            EXPECT_EQ(vertexBytes(m), vertexBytes(reference));
            EXPECT_EQ(indices(m), indices(reference));
            m->Release();
        }
    reference->Release();
}

TEST_F(MeshTraceTest, VerticesKeepFileOrderAndSplitsAreAppendedInFirstUseOrder) {
    Document doc;
    doc.objects.push_back(threeMaterialCube());
    doc.objects.push_back(material(0, 0, 1, "Blue"));
    DWORD materials = 0;
    ID3DXMesh* m = load(doc, D3DXMESH_SYSTEMMEM, &materials);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(materials, 3u);
    EXPECT_EQ(m->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    // 32 bytes: a 12-byte position, a 12-byte normal and 8 bytes of texture coordinates.
    EXPECT_EQ(m->GetNumBytesPerVertex(), 32u);
    // 8 positions, each on three faces with three normals: 16 copies.
    ASSERT_EQ(m->GetNumVertices(), 24u);
    EXPECT_EQ(m->GetNumFaces(), 12u);
    // The position is at offset 0 and the normal at offset 12.
    expectNear(vertexVector(m, 0, 0), -0.5f, -0.5f, -0.5f);
    expectNear(vertexVector(m, 0, 12), 0, 0, -1); // its first corner is on the -z face
    expectNear(vertexVector(m, 6, 12), 0, 0, 1);  // first used by the +z face
    // The -x face (third) is the first to need other normals: 0, 4, 7, 3.
    const float expected[4][3] = {{-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}};
    for (int k = 0; k < 4; ++k) {
        // The split copies are appended from index 8, after the 8 file positions.
        expectNear(vertexVector(m, DWORD(8 + k), 0), expected[k][0], expected[k][1], expected[k][2]);
        expectNear(vertexVector(m, DWORD(8 + k), 12), -1, 0, 0);
    }
    m->Release();
}

TEST_F(MeshTraceTest, FramesCollapseWithTheirTransformsAndMaterialsConcatenate) {
    DWORD materials = 0;
    ID3DXMesh* m = load(sceneDocument(), 0, &materials);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(materials, 3u); // the cube's three; the triangle has no list
    // 24 cube vertices plus the triangle's 3.
    ASSERT_EQ(m->GetNumVertices(), 27u);
    // Inner (0, 2, 0) inside Outer (1, 0, 0).
    expectNear(vertexVector(m, 0, 0), 0.5f, 1.5f, -0.5f);
    expectNear(vertexVector(m, 24, 0), 0, 0, 0); // the loose triangle, untransformed, after the cube
    expectNear(vertexVector(m, 26, 0), 1, 0, 0);
    D3DXATTRIBUTERANGE table[8];
    DWORD n = 0;
    // A null table asks only for the number of ranges.
    ASSERT_EQ(m->GetAttributeTable(nullptr, &n), D3D_OK);
    ASSERT_EQ(n, 3u);
    m->GetAttributeTable(table, &n);
    // Sorted by attribute: the triangle (attribute 0) joins the red faces.
    EXPECT_EQ(table[0].AttribId, 0u);
    // The cube's 4 red faces plus the loose triangle.
    EXPECT_EQ(table[0].FaceCount, 5u);
    EXPECT_EQ(table[1].FaceCount, 4u);
    EXPECT_EQ(table[2].AttribId, 2u);
    m->Release();
}

TEST_F(MeshTraceTest, NonUniformScaleTransformsNormalsByTheInverseTranspose) {
    Document doc;
    Object tri = mesh("T", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 1, 2}});
    tri.children.push_back(meshNormals({{0.70710678f, 0.70710678f, 0}}, {{0, 0, 0}}));
    // The frame stretches x by 2.
    doc.objects.push_back(frame("F", {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {tri}));
    ID3DXMesh* m = load(doc);
    ASSERT_NE(m, nullptr);
    // Vertex (1, 1, 0) becomes (2, 1, 0).
    expectNear(vertexVector(m, 1, 0), 2, 1, 0);
    const D3DXVECTOR3 n = vertexVector(m, 1, 12);
    // The inverse transpose is diag(0.5, 1, 1), so (0.707, 0.707) becomes (0.354, 0.707). That
    // vector is perpendicular to the stretched direction (2, -1), and x / y = 0.5.
    EXPECT_NEAR(n.x / n.y, 0.5f, 1e-5f); // stays perpendicular to the stretched edge
    m->Release();
}

TEST_F(MeshTraceTest, DrawSubsetDrawsExactlyItsAttributesFaces) {
    Document doc;
    doc.objects.push_back(threeMaterialCube());
    ID3DXMesh* m = load(doc);
    ASSERT_NE(m, nullptr);
    device->BeginScene();
    // The log is cleared after BeginScene so that only DrawSubset's calls are inspected.
    device->log().clear();
    ASSERT_EQ(m->DrawSubset(1), D3D_OK);
    const auto draws = device->log().filter(dp::TraceCall::DrawIndexedPrimitive);
    ASSERT_EQ(draws.size(), 1u);
    const dp::TraceRecord& d = *draws[0];
    EXPECT_EQ(d.u(5), 4u); // the two x faces, two triangles each
    for (UINT k = 0; k < d.indexCount; ++k) {
        const D3DVECTOR normal = d.normal(d.indexAt(k));
        EXPECT_FLOAT_EQ(std::fabs(normal.x), 1.0f) << k;
    }
    device->log().clear();
    // An attribute with no faces issues no draw call.
    m->DrawSubset(7);
    EXPECT_EQ(device->log().count(dp::TraceCall::DrawIndexedPrimitive), 0u);
    device->EndScene();
    m->Release();
}

TEST_F(MeshTraceTest, MaterialListsShortOfFacesRepeatTheirLastEntryAndNGonsFan) {
    Document doc;
    // The quad fans into two triangles, so three file faces become 4 faces.
    Object poly = mesh("P", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {2, 0, 0}},
                       {{0, 1, 2, 3}, {3, 2, 4}, {0, 3, 4}});
    // The list names two faces' materials for three faces. The third face repeats the last entry
    // (0), so the quad has material 1 and both triangles material 0, and faces are sorted by
    // attribute.
    poly.children.push_back(materialList(2, {1, 0}, {material(1, 0, 0), material(0, 1, 0)}));
    doc.objects.push_back(poly);
    ID3DXMesh* m = load(doc);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetNumFaces(), 4u);
    DWORD* attributes = nullptr;
    m->LockAttributeBuffer(0, &attributes);
    EXPECT_EQ(std::vector<DWORD>(attributes, attributes + 4), (std::vector<DWORD>{0, 0, 1, 1}));
    m->UnlockAttributeBuffer();
    // The fan of the quad, after the two faces of material 0.
    EXPECT_EQ(indices(m), (std::vector<UINT>{3, 2, 4, 0, 3, 4, 0, 1, 2, 0, 2, 3}));
    m->Release();
}

TEST_F(MeshTraceTest, ManyVerticesUse32BitIndices) {
    Document doc;
    std::vector<V3> p;
    std::vector<std::vector<uint32_t>> f;
    // 70000 vertices exceed what 16-bit indices can address, and index 69999 is used.
    for (uint32_t i = 0; i < 70000; ++i)
        p.push_back({float(i), 0, float(i % 3)});
    f.push_back({0, 1, 69999});
    doc.objects.push_back(mesh("Big", p, f));
    ID3DXMesh* m = load(dp::xfile::writeXFile(doc, {Encoding::Binary, 32, false}));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->GetOptions() & D3DXMESH_32BIT);
    EXPECT_EQ(indices(m), (std::vector<UINT>{0, 1, 69999}));
    m->Release();
}

TEST_F(MeshTraceTest, ClonesCopyElementsByUsageAndComputeTangents) {
    // A quad in the xy plane facing -z; u grows with x, v grows downwards.
    Document doc;
    Object quad = mesh("Q", {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}, {{0, 1, 2, 3}});
    quad.children.push_back(meshNormals({{0, 0, -1}}, {{0, 0, 0, 0}}));
    quad.children.push_back(textureCoords({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    doc.objects.push_back(quad);
    ID3DXMesh* m = load(doc, D3DXMESH_SYSTEMMEM);
    ASSERT_NE(m, nullptr);
    // Five elements with no gaps: 12 + 12 + 8 + 12 + 12 = 56 bytes per vertex.
    const D3DVERTEXELEMENT9 binormalLayout[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}, {0, 32, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
        {0, 44, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0}, D3DDECL_END()};
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(m->CloneMesh(D3DXMESH_MANAGED, binormalLayout, device, &clone), D3D_OK);
    EXPECT_EQ(clone->GetNumBytesPerVertex(), 56u);
    // Tangents and binormals have no FVF bits, so the clone reports FVF 0.
    EXPECT_EQ(clone->GetFVF(), 0u);
    expectNear(vertexVector(clone, 2, 0), 1, 0, 0);
    expectNear(vertexVector(clone, 2, 12), 0, 0, -1);
    expectNear(vertexVector(clone, 2, 32), 0, 0, 0); // not in the source: zero
    // Arguments: texture stage 0, tangent index 0, binormal index 0, wrap 1, and no adjacency.
    ASSERT_EQ(D3DXComputeTangent(clone, 0, 0, 0, 1, nullptr), D3D_OK);
    for (DWORD v = 0; v < 4; ++v) {
        // The tangent follows u, which grows with x. The binormal follows v, which grows
        // downwards, hence -y.
        expectNear(vertexVector(clone, v, 32), 1, 0, 0);
        expectNear(vertexVector(clone, v, 44), 0, -1, 0);
    }
    // CloneMeshFVF drops what the FVF lacks.
    ID3DXMesh* plain = nullptr;
    ASSERT_EQ(clone->CloneMeshFVF(0, D3DFVF_XYZ | D3DFVF_TEX1, device, &plain), D3D_OK);
    // Position 12 plus texture coordinates 8.
    EXPECT_EQ(plain->GetNumBytesPerVertex(), 20u);
    EXPECT_EQ(plain->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_TEX1));
    plain->Release();
    clone->Release();
    m->Release();
}

TEST_F(MeshTraceTest, ComputedNormalsAreAngleWeightedAndKeepSplitVerticesApart) {
    Document doc;
    doc.objects.push_back(threeMaterialCube());
    ID3DXMesh* m = load(doc, D3DXMESH_SYSTEMMEM);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(D3DXComputeNormals(m, nullptr), D3D_OK);
    // Every vertex belongs to one face of the cube: its normal is that face's.
    expectNear(vertexVector(m, 0, 12), 0, 0, -1);
    expectNear(vertexVector(m, 8, 12), -1, 0, 0);
    m->Release();

    // One shared corner of a right angle (pi/2) and a 45 degree face.
    Document fan;
    // Face 0 lies in the z = 0 plane and face 1 in the x = 0 plane. Vertex 1 (0, 1, 0) has a 45
    // degree angle in each.
    fan.objects.push_back(mesh("F", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
                               {{0, 1, 2}, {0, 3, 1}}));
    // One placeholder normal for both faces; D3DXComputeNormals overwrites it.
    fan.objects.back().children.push_back(meshNormals({{0, 0, 1}}, {{0, 0, 0}, {0, 0, 0}}));
    m = load(fan, D3DXMESH_SYSTEMMEM);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(D3DXComputeNormals(m, nullptr), D3D_OK);
    // Vertex 1 has a 45 degree angle in both faces: equal weights.
    const D3DXVECTOR3 n1 = vertexVector(m, 1, 12);
    EXPECT_NEAR(n1.x, n1.z, 1e-5f);
    // Two equally weighted normals, along -x and -z, average to about (-0.707, 0, -0.707).
    EXPECT_LT(n1.x, -0.7f);
    m->Release();
}

TEST_F(MeshTraceTest, AdjacencyJoinsFacesAcrossSplitVertices) {
    Document doc;
    doc.objects.push_back(threeMaterialCube());
    ID3DXMesh* m = load(doc);
    ASSERT_NE(m, nullptr);
    std::vector<DWORD> adjacency(m->GetNumFaces() * 3);
    // Split copies share their positions, so an epsilon of 0 still joins the faces across them.
    ASSERT_EQ(m->GenerateAdjacency(0.0f, adjacency.data()), D3D_OK);
    for (DWORD a : adjacency)
        EXPECT_NE(a, 0xFFFFFFFFu); // a closed cube
    m->Release();
}

TEST_F(MeshTraceTest, DamagedFilesFailWithAReason) {
    // Cases: a face index past the two vertices, a header with no mesh, normals with two faces for
    // a one-face mesh, a two-index face, and a material count of 4e9.
    const char* cases[][2] = {
        {"xof 0303txt 0032\nMesh { 2; 0;0;0;, 1;1;1;; 1; 3; 0,1,5;; }", "beyond"},
        {"xof 0303txt 0032\nHeader { 1;0;1; }", "no mesh"},
        {"xof 0303txt 0032\nMesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3; 0,1,2;; MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;,3;0,0,0;; } }",
         "face count"},
        {"xof 0303txt 0032\nMesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 2; 0,1;; }", "no triangle"},
        {"xof 0303txt 0032\nMesh { 3; 0;0;0;,1;0;0;,0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 4000000000; 1; 0;; } }",
         "far more"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c[0]);
        ID3DXMesh* mesh = nullptr;
        std::string error;
        EXPECT_FALSE(SUCCEEDED(dp::loadMeshFromXInMemory(c[0], DWORD(std::strlen(c[0])), 0, device, nullptr, nullptr,
                                                          &mesh, error)));
        // A failed load leaves the output mesh null.
        EXPECT_EQ(mesh, nullptr);
        EXPECT_NE(error.find(c[1]), std::string::npos) << error;
    }
}

namespace {

// Returns the float's raw 32-bit pattern as a double, so that DeclData numbers carry DWORD bit
// patterns rather than float values.
double bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return double(u);
}

} // namespace

TEST_F(MeshTraceTest, DeclDataElementsFollowTheFvfPartAndTravelWithSplits) {
    Document doc;
    Object tri = mesh("T", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}, {0, 2, 1}});
    // Two normals for vertex 0: the second face splits it.
    tri.children.push_back(meshNormals({{0, 0, -1}, {0, 0, 1}}, {{0, 0, 0}, {1, 0, 0}}));
    Object decl = object("DeclData");
    // Two elements, each given as type, method, usage and usage index: a FLOAT3 tangent and a
    // FLOAT1 texture coordinate with usage index 3.
    decl.numbers = {2, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 3};
    // 12 DWORDs: 3 vertices times 4 (three tangent floats and one texture coordinate).
    decl.numbers.push_back(12);
    for (int v = 0; v < 3; ++v)
        for (float f : {1.0f + float(v), 2.0f, 3.0f, 0.5f * float(v)})
            decl.numbers.push_back(bits(f));
    tri.children.push_back(decl);
    doc.objects.push_back(tri);
    for (Encoding e : {Encoding::Text, Encoding::BinaryZip}) {
        ID3DXMesh* m = load(dp::xfile::writeXFile(doc, {e, 32, false}));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetFVF(), 0u); // a tangent has no FVF bit
        // 24 bytes of position and normal, a 12-byte tangent and a 4-byte float.
        EXPECT_EQ(m->GetNumBytesPerVertex(), 24u + 12u + 4u);
        D3DVERTEXELEMENT9 layout[MAX_FVF_DECL_SIZE];
        m->GetDeclaration(layout);
        EXPECT_EQ(layout[2].Usage, D3DDECLUSAGE_TANGENT);
        EXPECT_EQ(layout[2].Offset, 24);
        EXPECT_EQ(layout[3].UsageIndex, 3);
        ASSERT_EQ(m->GetNumVertices(), 4u);
        // Vertex 2's tangent is (3, 2, 3).
        expectNear(vertexVector(m, 2, 24), 3, 2, 3);
        expectNear(vertexVector(m, 3, 24), 1, 2, 3); // the copy of vertex 0
        expectNear(vertexVector(m, 3, 12), 0, 0, 1);
        m->Release();
    }
    // Fewer DWORDs than the vertices need: refused.
    doc.objects[0].children.back().numbers[9] = 11;
    doc.objects[0].children.back().numbers.pop_back();
    EXPECT_EQ(load(doc), nullptr);
}

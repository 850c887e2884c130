// The mesh script type through the real script host and a loose data set,
// and the vertex access and deformers as C++ calls: subset counts, the
// accessor bounds, writes after release, the wobble and the sphere map by
// hand, rest positions per mesh.
#include "graphics/mesh_draw.h"
#include "graphics/mesh_ops.h"
#include "graphics/mesh_state.h"
#include "mesh_script_fixture.h"
#include "scene/camera_state.h"
#include "scriptapi/vector_n.h"
#include "x_fixtures.h"

#include <cmath>

using namespace dp::xtest;
using dp::xfile::Document;

namespace {

// A three-material cube plus a separate Blue material. Loaded shared, it gives 24 vertices and
// three draws per mesh draw in the tests below.
Document cubeDocument() {
    Document doc;
    doc.objects.push_back(threeMaterialCube());
    doc.objects.push_back(material(0, 0, 1, "Blue"));
    return doc;
}

// A triangle with normals but no texture coordinates: 24-byte vertices.
Document narrowTriangle() {
    Document doc;
    Object tri = mesh("T", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}});
    tri.children.push_back(meshNormals({{0, 0, -1}}, {{0, 0, 0}}));
    tri.children.push_back(materialList(1, {0}, {material(1, 1, 1)}));
    doc.objects.push_back(tri);
    return doc;
}

// The log is cleared first, so the count covers only the draws that f makes.
size_t drawsOf(dp::TraceDevice* device, const std::function<void()>& f) {
    device->log().clear();
    f();
    return device->log().count(dp::TraceCall::DrawIndexedPrimitive);
}

} // namespace

// Unique-instance loading runs first and draws once. The shared load draws once per material, a
// second shared request reuses that result, and a missing file gives a mesh with zero vertices
// that draws nothing.
TEST_F(MeshScriptTest, SubsetCountsFollowHowTheMeshWasLoaded) {
    const std::string cube = write("cube.x", cubeDocument());
    ASSERT_TRUE(compile("s", R"(
mesh shared; mesh unique; mesh again; mesh none;
void load() {
    unique = createMeshFromFile_uniqueInstance(")" + cube + R"(", 0);
    shared = createMeshFromFile(")" + cube + R"(");
    again = createMeshFromFile(")" + cube + R"(");
    none = createMeshFromFile("no such file.x");
    logPrint("vertices " + shared.getNumVertices() + " " + unique.getNumVertices() + " " + none.getNumVertices());
}
void drawShared() { shared.draw(); }
void drawUnique() { unique.draw(); }
void drawAgain() { again.draw(); }
void drawNone() { none.draw(); }
)"));
    call("s", "load");
    // The missing file's mesh reports 0 vertices instead of stopping the script.
    EXPECT_EQ(log(), std::vector<std::string>{"[] vertices 24 24 0"});
    device->BeginScene();
    EXPECT_EQ(drawsOf(device, [&] { call("s", "drawShared"); }), 3u);
    EXPECT_EQ(drawsOf(device, [&] { call("s", "drawUnique"); }), 1u);
    // A cache hit runs no handler: the count recorded by the first load stays.
    EXPECT_EQ(drawsOf(device, [&] { call("s", "drawAgain"); }), 3u);
    EXPECT_EQ(drawsOf(device, [&] { call("s", "drawNone"); }), 0u);
    call("s", "load"); // a unique request after the shared load shares it
    EXPECT_EQ(drawsOf(device, [&] { call("s", "drawShared"); }), 3u);
    // After the reload, unique holds the cached shared mesh, so it now draws three times like
    // shared.
    EXPECT_EQ(drawsOf(device, [&] { call("s", "drawUnique"); }), 3u);
    DWORD normalize = 0;
    // The draws are expected to leave D3DRS_NORMALIZENORMALS set to TRUE.
    device->GetRenderState(D3DRS_NORMALIZENORMALS, &normalize);
    EXPECT_EQ(normalize, DWORD(TRUE));
    device->EndScene();
}

// Each load kind maps to a stride and a pool. The stride is 32 bytes for position, normal and one
// texture coordinate (12 + 12 + 8), 44 with a tangent added and 56 with a binormal too. Only the
// editable kinds land in system memory.
TEST_F(MeshScriptTest, LoaderOptionsGiveTheirLayouts) {
    const std::string cube = write("cube.x", cubeDocument());
    struct Case {
        dp::MeshLoadKind kind;
        DWORD stride;
        bool systemMemory;
    } cases[] = {{dp::MeshLoadKind::Shared, 32, false},
                 {dp::MeshLoadKind::Editable, 32, true},
                 {dp::MeshLoadKind::WithTangents, 44, false},
                 {dp::MeshLoadKind::WithBinormals, 56, false},
                 {dp::MeshLoadKind::UniqueInstance, 32, false},
                 {dp::MeshLoadKind::UniqueEditable, 32, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // A fresh database each time, so every load runs the handler.
        RZDatabaseFilesystem db;
        // The runtime points at the local db for one load and is restored before db leaves scope,
        // so TearDown never sees a dangling database pointer.
        rt->database = &db;
        dp::MeshHandle m = dp::createMeshFromFile(*rt, cube, c.kind);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->GetNumBytesPerVertex(), c.stride);
        EXPECT_EQ((m->GetOptions() & D3DXMESH_SYSTEMMEM) == D3DXMESH_SYSTEMMEM, c.systemMemory);
        // The mesh is released while the database it came from still exists.
        m.reset();
        rt->database = database.get();
    }
}

// An editable mesh is locked, read, written and released from script, and the writes are expected
// in the next draw.
TEST_F(MeshScriptTest, ScripletEditsAMeshAndReadsItBack) {
    const std::string cube = write("cube.x", cubeDocument());
    ASSERT_TRUE(compile("s", R"(
mesh m;
void edit() {
    m = createEditableMeshFromFile(")" + cube + R"(");
    m.lockVertex();
    vector3 p; vector3 n;
    m.getVertex(0, p);
    m.getNormal(0, n);
    logPrint("vertex " + p.x + " " + p.y + " " + p.z + " normal " + n.z);
    m.setVertex(0, vector3(1, 2, 3));
    m.setUV(0, 0.25, 0.75);
    vectorN all;
    m.getVertexData(all);
    logPrint("data " + all.size() + " " + all.get(0) + " " + all.get(2));
    m.releaseVertex(0);
}
void draw() { m.draw(); }
)"));
    call("s", "edit");
    // Cube vertex 0 is (-0.5, -0.5, -0.5) with normal z -1. getVertexData yields 72 floats, 24
    // vertices times x, y and z, starting with the written (1, 2, 3).
    EXPECT_EQ(log(), (std::vector<std::string>{"[] vertex -0.5 -0.5 -0.5 normal -1", "[] data 72 1 3"}));
    device->BeginScene();
    device->log().clear();
    call("s", "draw");
    const dp::TraceRecord* d = device->log().last(dp::TraceCall::DrawIndexedPrimitive);
    ASSERT_NE(d, nullptr);
    // The first vertex of the draw carries both the setVertex position and the setUV coordinate.
    EXPECT_FLOAT_EQ(d->position(0).y, 2.0f);
    EXPECT_FLOAT_EQ(d->texCoord(0).v, 0.75f);
    device->EndScene();
}

// Accessors must stay inside the locked buffer. A read must leave its output untouched, and a
// write must change nothing, when the index is negative, equals the vertex count, or comes with
// another mesh whose larger stride runs past the buffer. For example, cube index 3 at 32 bytes
// starts at byte 96 of a 72-byte buffer.
TEST_F(MeshScriptTest, AccessorsStayInsideTheLockedMeshAndItsStride) {
    dp::MeshHandle cube = dp::createMeshFromFile(*rt, write("cube.x", cubeDocument()), dp::MeshLoadKind::Editable);
    dp::MeshHandle narrow = dp::createMeshFromFile(*rt, write("tri.x", narrowTriangle()), dp::MeshLoadKind::Editable);
    ASSERT_TRUE(cube && narrow);
    ASSERT_EQ(narrow->GetNumBytesPerVertex(), 24u);
    const D3DXVECTOR3 untouched(7, 7, 7);
    D3DXVECTOR3 out = untouched;
    dp::getVertex(*rt, cube, 0, out); // nothing locked yet
    EXPECT_EQ(out, untouched);

    dp::lockVertex(*rt, narrow);
    // 72 bytes is the whole triangle buffer: 3 vertices of 24 bytes.
    std::vector<uint8_t> before(static_cast<uint8_t*>(rt->get<dp::MeshState>().locked.data),
                                static_cast<uint8_t*>(rt->get<dp::MeshState>().locked.data) + 72);
    struct Case {
        const char* what;
        const dp::MeshHandle* mesh;
        int index;
    } reads[] = {{"negative index", &narrow, -1},
                 {"index = vertex count", &narrow, 3},
                 {"cube's stride past the triangle's buffer", &cube, 3}};
    for (const Case& c : reads) {
        SCOPED_TRACE(c.what);
        out = untouched;
        dp::getVertex(*rt, *c.mesh, c.index, out);
        dp::getNormal(*rt, *c.mesh, c.index, out);
        EXPECT_EQ(out, untouched);
        dp::setVertex(*rt, *c.mesh, c.index, D3DXVECTOR3(9, 9, 9));
    }
    // u and v would lie in the next vertex of a 24-byte layout.
    dp::setUV(*rt, narrow, 0, 5, 5);
    const uint8_t* data = rt->get<dp::MeshState>().locked.data;
    // Equal bytes show that no write from the loop or from setUV landed in the buffer.
    EXPECT_EQ(std::vector<uint8_t>(data, data + 72), before);
    dp::getVertex(*rt, narrow, 2, out);
    // A valid read still works after the rejected ones: triangle vertex 2 is (1, 0, 0).
    EXPECT_EQ(out, D3DXVECTOR3(1, 0, 0));
    dp::releaseVertex(*rt, narrow, 0);

    // A write after releaseVertex still reaches the next draw.
    dp::setVertex(*rt, narrow, 1, D3DXVECTOR3(0, 4, 0));
    device->BeginScene();
    device->log().clear();
    dp::drawMesh(*rt, narrow.object);
    const dp::TraceRecord* d = device->log().last(dp::TraceCall::DrawIndexedPrimitive);
    ASSERT_NE(d, nullptr);
    // A y of 4 for vertex 1 shows that the write made after releaseVertex reached the draw.
    EXPECT_FLOAT_EQ(d->position(1).y, 4.0f);
    device->EndScene();
}

// The last argument of releaseVertex decides whether normals are rebuilt. With 0 the file's normal
// (0, 0, -1) stays; with 1 it is recomputed from the positions.
TEST_F(MeshScriptTest, ReleaseVertexRecomputesNormalsOnlyWhenAskedTo) {
    dp::MeshHandle m = dp::createMeshFromFile(*rt, write("tri.x", narrowTriangle()), dp::MeshLoadKind::Editable);
    ASSERT_TRUE(m);
    dp::lockVertex(*rt, m);
    dp::releaseVertex(*rt, m, 0);
    D3DXVECTOR3 n;
    dp::lockVertex(*rt, m);
    dp::getNormal(*rt, m, 0, n);
    EXPECT_EQ(n, D3DXVECTOR3(0, 0, -1));
    // Reverse the winding's geometry: the recomputed normal flips.
    dp::setVertex(*rt, m, 1, D3DXVECTOR3(1, 0, 0));
    dp::setVertex(*rt, m, 2, D3DXVECTOR3(0, 1, 0));
    // After the swap, the edges from vertex 0 are (1, 0, 0) then (0, 1, 0). Their cross product is
    // (0, 0, 1), where the file's order gave (0, 0, -1).
    dp::releaseVertex(*rt, m, 1);
    dp::lockVertex(*rt, m);
    dp::getNormal(*rt, m, 0, n);
    EXPECT_NEAR(n.z, 1.0f, 1e-6f);
}

namespace {

// The wobble written out again, in doubles, for the vertices of the test.
void wobbleByHand(const double p[3], const double v[3], double t, double r, double a, double k1, double k2,
                  double out[3]) {
    // len is |P| of the rest position, and q is its ratio to the radius r.
    const double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    const double q = len / r;
    // A zero-length rest position would divide by zero here, so the caller passes only vertices 2
    // and 3.
    const double n[3] = {p[0] / len, p[1] / len, p[2] / len};
    const double ay = std::fabs(n[1]);
    // The helper axis slides from y toward z as |n.y| grows. |n.y| = 0 gives (0, 1, 0) and |n.y| =
    // 1 gives (0, 0, 1), which at both ends is perpendicular to n.
    const double u[3] = {0, 1 - ay, ay};
    // tt is u × n, normalized below, and gives the first direction of the sideways frame.
    double tt[3] = {u[1] * n[2] - u[2] * n[1], u[2] * n[0] - u[0] * n[2], u[0] * n[1] - u[1] * n[0]};
    double tl = std::sqrt(tt[0] * tt[0] + tt[1] * tt[1] + tt[2] * tt[2]);
    for (double& x : tt)
        x /= tl;
    // s is tt × n, normalized, which completes two directions perpendicular to n.
    double s[3] = {tt[1] * n[2] - tt[2] * n[1], tt[2] * n[0] - tt[0] * n[2], tt[0] * n[1] - tt[1] * n[0]};
    double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double& x : s)
        x /= sl;
    // The amplitude grows with the square of |P| / R. For vertex (0, -3, 1) with R 2 and a 0.5, q²
    // is 10 / 4 = 2.5 and amp is 2.5 · 2 · 0.5 = 2.5.
    const double amp = q * q * r * a;
    const double fT = amp * 0.3 * k1 * std::sin(0.2 * (t + 0.5) + 0.4);
    const double fS = amp * (0.2 * k1 * std::cos(0.5 * (t + 0.5) - 0.4) + 0.14 * std::sin(0.2 * t) +
                             0.2 * k2 * std::cos(0.3 * t + 4.4));
    // Only x averages the rest position with the current one; y and z start from the rest position
    // alone. So repeated wobbles carry history in x but not in y or z.
    out[0] = (p[0] + v[0]) / 2 + tt[0] * fT + s[0] * fS;
    out[1] = p[1] + tt[1] * fT + s[1] * fS;
    out[2] = p[2] + tt[2] * fT + s[2] * fS;
}

} // namespace

// Two wobbles, at t 0.3 and 1.7, are checked against the double-precision mirror, using rest
// positions read before the first wobble. The vertex at the origin and the one at exactly 0.1 R
// are expected to stay put.
TEST_F(MeshScriptTest, RadialWobbleByHandWithRestPositionsPerMesh) {
    Document doc;
    // |P| = 0, exactly 0.1 R, and two that move.
    doc.objects.push_back(mesh("W", {{0, 0, 0}, {0.2f, 0, 0}, {1, 2, 0.5f}, {0, -3, 1}}, {{0, 1, 2}, {0, 2, 3}}));
    dp::MeshHandle m = dp::createMeshFromFile(*rt, write("w.x", doc), dp::MeshLoadKind::Editable);
    dp::MeshHandle other = dp::createMeshFromFile(*rt, write("cube.x", cubeDocument()), dp::MeshLoadKind::Editable);
    ASSERT_TRUE(m && other);

    dp::VectorN before;
    dp::getVertices(*rt, m, before);
    // 4 vertices times 3 floats. Index 7 is the y of vertex 2, (1, 2, 0.5).
    ASSERT_EQ(before.size(), 12);
    EXPECT_EQ(before.get(7), 2.0f);

    const float r = 2.0f, a = 0.5f, k1 = 1.5f, k2 = -0.7f;
    const float times[] = {0.3f, 1.7f};
    // current starts as the rest positions and carries each result into the next wobble's x
    // average.
    std::vector<double> current = {0, 0, 0, 0.2, 0, 0, 1, 2, 0.5, 0, -3, 1};
    for (float t : times) {
        dp::radialDeform(*rt, m, t, r, a, k1, k2);
        for (int v = 2; v < 4; ++v) {
            const double rest[3] = {before.get(v * 3), before.get(v * 3 + 1), before.get(v * 3 + 2)};
            double expected[3];
            // The current position goes in as v, so the previous x feeds the average, and the
            // result is copied back into current.
            wobbleByHand(rest, &current[size_t(v) * 3], t, r, a, k1, k2, expected);
            for (int k = 0; k < 3; ++k)
                current[size_t(v * 3 + k)] = expected[k];
        }
    }
    dp::lockVertex(*rt, m);
    for (int v = 0; v < 4; ++v) {
        D3DXVECTOR3 p;
        dp::getVertex(*rt, m, v, p);
        EXPECT_NEAR(p.x, current[size_t(v) * 3], 1e-5) << v;
        EXPECT_NEAR(p.y, current[size_t(v) * 3 + 1], 1e-5) << v;
        EXPECT_NEAR(p.z, current[size_t(v) * 3 + 2], 1e-5) << v;
    }
    EXPECT_EQ(current[3], 0.2); // |P| / R = 0.1 exactly stays

    // After the first wobble of this mesh getVertices leaves its argument
    // alone; another mesh still fills it and keeps its own shape.
    dp::VectorN after(5);
    dp::getVertices(*rt, m, after);
    EXPECT_EQ(after.size(), 5);
    dp::getVertices(*rt, other, after);
    // The cube fills it with its own 24 vertices times 3 floats.
    EXPECT_EQ(after.size(), 72);
    dp::radialDeform(*rt, other, 0.3f, 0.5f, 0.5f, 1, 1);
    dp::lockVertex(*rt, other);
    D3DXVECTOR3 p;
    dp::getVertex(*rt, other, 23, p);
    EXPECT_NE(p, D3DXVECTOR3(0, 0, 0));
    // The cube's rest coordinates are ±0.5, so a small |x| fits the cube's own shape.
    EXPECT_LT(std::fabs(p.x), 1.0f); // not the first mesh's shape

    // Arguments that could only make NaN change nothing.
    dp::lockVertex(*rt, m);
    std::vector<uint8_t> snapshot(rt->get<dp::MeshState>().locked.data, rt->get<dp::MeshState>().locked.data + 48);
    // A NaN time, a zero or negative radius and an infinite amplitude must each leave the bytes as
    // they were.
    dp::radialDeform(*rt, m, NAN, r, a, k1, k2);
    dp::radialDeform(*rt, m, 1, 0, a, k1, k2);
    dp::radialDeform(*rt, m, 1, -2, a, k1, k2);
    dp::radialDeform(*rt, m, 1, r, INFINITY, k1, k2);
    const uint8_t* data = rt->get<dp::MeshState>().locked.data;
    EXPECT_EQ(std::vector<uint8_t>(data, data + 48), snapshot);
}

// u and v come from reflecting d about each normal: r = d − 2(d·n)n, then u = asin(r.x / |r|) /
// 3.1416 + 0.5, and v is the same with r.y.
TEST_F(MeshScriptTest, SphereMapByHand) {
    Document doc;
    Object tri = mesh("T", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}});
    const float s = 0.70710678f;
    tri.children.push_back(meshNormals({{0, 0, -1}, {s, 0, -s}, {0, s, -s}}, {{0, 1, 2}}));
    // Texture coordinates give the 8-float layout read below: position, normal, then u and v at
    // floats 6 and 7.
    tri.children.push_back(textureCoords({{0, 0}, {0, 0}, {0, 0}}));
    doc.objects.push_back(tri);
    dp::MeshHandle m = dp::createMeshFromFile(*rt, write("t.x", doc), dp::MeshLoadKind::Editable);
    ASSERT_TRUE(m);
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 0, 0, 5);
    device->SetTransform(D3DTS_WORLD, &world);
    rt->get<dp::CameraState>().cameraEye = D3DXVECTOR3(0, 0, -5); // d = (0, 0, -1)
    dp::updateSphereEnvMap(*rt, m, 0);
    void* data = nullptr;
    m->LockVertexBuffer(0, &data);
    const float* f = static_cast<const float*>(data);
    const double d[3] = {0, 0, -1};
    const double normals[3][3] = {{0, 0, -1}, {s, 0, -s}, {0, s, -s}};
    for (int v = 0; v < 3; ++v) {
        const double* n = normals[v];
        const double dn = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
        double r[3] = {d[0] - 2 * dn * n[0], d[1] - 2 * dn * n[1], d[2] - 2 * dn * n[2]};
        const double l = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        // For the second normal (s, 0, -s), d·n = s and 2s² = 1, so r = (-1, 0, 0).
        EXPECT_NEAR(f[v * 8 + 6], std::asin(r[0] / l) / 3.1416 + 0.5, 1e-6) << v;
        EXPECT_NEAR(f[v * 8 + 7], std::asin(r[1] / l) / 3.1416 + 0.5, 1e-6) << v;
    }
    // The normal facing the eye reflects to -d: u = v = 0.5.
    EXPECT_FLOAT_EQ(f[6], 0.5f);
    // The second normal reflects to (-1, 0, 0): asin(-1) / 3.1416, not pi.
    EXPECT_NEAR(f[8 + 6], -1.5707963 / 3.1416 + 0.5, 1e-6);
    // asin(-1) / 3.1416 is about -0.4999988, so u lands near 0.0000012, just above zero.
    EXPECT_GT(f[8 + 6], 0.0f);
    // Unlocks the buffer that was locked for the read above.
    m->UnlockVertexBuffer();
}

// A truncated file fails to load. Both requests give empty handles, the warning names the file and
// byte 21 and appears once, and draw, deform and getNumVertices accept the empty handle.
TEST_F(MeshScriptTest, DamagedFilesWarnOnceAndYieldEmptyMeshes) {
    // These 21 bytes are a text header followed by an unclosed Mesh brace.
    const std::string bad = write("bad.x", std::vector<uint8_t>{'x', 'o', 'f', ' ', '0', '3', '0', '3', 't', 'x', 't',
                                                                ' ', '0', '0', '3', '2', 'M', 'e', 's', 'h', '{'});
    testing::internal::CaptureStderr();
    dp::MeshHandle a = dp::createMeshFromFile(*rt, bad, dp::MeshLoadKind::Shared);
    dp::MeshHandle b = dp::createMeshFromFile(*rt, bad, dp::MeshLoadKind::Shared);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_NE(err.find("bad.x\": data ends inside an object at byte 21 (line 1)"), std::string::npos) << err;
    // If the file name turns up again after the first newline, the second load warned too.
    EXPECT_EQ(err.find("bad.x", err.find('\n')), std::string::npos) << "warned twice: " << err;
    // Every method on the empty mesh does nothing.
    dp::drawMesh(*rt, a.object);
    dp::radialDeform(*rt, a, 1, 1, 1, 1, 1);
    EXPECT_EQ(dp::getNumVertices(a), 0);

    // A file without materials loads, draws nothing, and says so.
    Document plain;
    plain.objects.push_back(mesh("T", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}}));
    testing::internal::CaptureStderr();
    dp::MeshHandle p = dp::createMeshFromFile(*rt, write("plain.x", plain), dp::MeshLoadKind::Shared);
    // The same materialless file is loaded shared and then editable. Both loads write to stderr
    // while it is captured.
    dp::MeshHandle q = dp::createMeshFromFile(*rt, write("plain.x", plain), dp::MeshLoadKind::Editable);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no materials"), std::string::npos) << said;
    EXPECT_NE(said.find("other options"), std::string::npos) << said;
    ASSERT_TRUE(p);
    device->BeginScene();
    // A mesh without materials issues no DrawIndexedPrimitive.
    EXPECT_EQ(drawsOf(device, [&] { dp::drawMesh(*rt, p.object); }), 0u);
    device->EndScene();
}

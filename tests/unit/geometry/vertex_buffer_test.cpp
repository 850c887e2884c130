// Generated vertex buffers and their draws on the trace device: the records,
// the vertices, the sprite worlds, the stage-0 texture, hostile sizes and
// failing devices.
#include "core/runtime.h"
#include "geometry_fixtures.h"
#include "graphics/camera_facing.h"
#include "graphics/vertex_buffer_ops.h"
#include "graphics/vertex_formats.h"
#include "platform/d3d9/trace/trace_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using dp::TraceCall;
using dp::TraceDevice;
using dp::TraceRecord;
using dp::createTraceDevice;
using dp::traceBufferBytes;
using dp::traceRefCount;

namespace {

using geometry::expectNear;
using geometry::transformPoint;

class VertexBufferTest : public ::testing::Test {
protected:
    // Fixture with a trace device and a runtime whose camera has no axis-aligned eye, target or
    // up, so the billboard tests exercise a general camera basis.
    void SetUp() override {
        device = createTraceDevice(320, 240);
        device->setStrictRules(false); // draws outside BeginScene are fine here
        rt = std::make_unique<dp::Runtime>();
        rt->device = device;
        dp::CameraState& camera = rt->get<dp::CameraState>();
        camera.cameraEye = D3DXVECTOR3(3, 4, -5);
        camera.cameraTarget = D3DXVECTOR3(0.5f, -1, 2);
        camera.cameraUp = D3DXVECTOR3(0.1f, 1, 0.2f);
    }
    void TearDown() override {
        rt.reset();
        // Drawing leaves the last buffer bound; unbinding drops the device's reference so the leak
        // check sees only what handles failed to release.
        device->SetStreamSource(0, nullptr, 0, 0); // the device's reference to the last buffer drawn
        EXPECT_EQ(device->liveResourceCount(), 0);
        device->Release();
    }

    template <class Vertex> std::vector<Vertex> verticesOf(const dp::VertexBufferHandle& h) {
        // Reads the bytes the trace device kept when the buffer was filled; division drops any
        // partial trailing vertex.
        const std::vector<uint8_t>* bytes = traceBufferBytes(h.object->vertexBuffer);
        std::vector<Vertex> out(bytes->size() / sizeof(Vertex));
        std::memcpy(out.data(), bytes->data(), out.size() * sizeof(Vertex));
        return out;
    }
    // The world matrix set for the sprite draw (the second SetTransform(WORLD)
    // after the draw restores the saved one).
    D3DXMATRIX spriteWorld() {
        const auto sets = device->log().filter(TraceCall::SetTransform);
        EXPECT_EQ(sets.size(), 2u);
        // Argument 1 of the SetTransform record is the matrix; an empty log yields a
        // default-constructed matrix after the count check has already failed.
        return sets.empty() ? D3DXMATRIX() : D3DXMATRIX(sets[0]->get<D3DMATRIX>(1));
    }

    TraceDevice* device = nullptr;
    std::unique_ptr<dp::Runtime> rt;
};

// Each row pins a generator's record: format, primitive type and count, subsets, stride and vertex
// total. The 5 x 3 plane is 3 row strips of 2 * (5 + 1) = 12 vertices and 10 triangles each, 36
// vertices in all, so its buffer is 36 * 36 = 1296 bytes.
TEST_F(VertexBufferTest, GeneratorsMakeTheRecordsOfTheTable) {
    struct Row {
        const char* name;
        dp::VertexBufferHandle handle;
        DWORD fvf;
        D3DPRIMITIVETYPE type;
        uint32_t count;
        int32_t subsets, subsetStride;
        uint32_t stride;
        bool textured;
        UINT vertices;
    };
    Row rows[] = {
        {"quad", dp::createTexturedQuad(*rt), 0x152, D3DPT_TRIANGLESTRIP, 2, 1, 0, 36, true, 4},
        {"screen quad", dp::createTexturedQuad2D(*rt, 1, 2, 3, 4), 0x104, D3DPT_TRIANGLESTRIP, 2, 1, 0, 24, true, 4},
        {"cube", dp::createTexturedCube(*rt), 0x152, D3DPT_TRIANGLESTRIP, 2, 6, 4, 36, true, 24},
        {"plane 5 x 3", dp::createMeshPlane(*rt, 5, 3), 0x152, D3DPT_TRIANGLESTRIP, 10, 3, 12, 36, true, 36},
        {"axis", dp::createAxis(*rt), 0x42, D3DPT_LINELIST, 3, 1, 0, 16, false, 6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(r.handle);
        const dp::VertexBufferData& d = *r.handle.object;
        EXPECT_EQ(d.fvf, r.fvf);
        EXPECT_EQ(d.primitiveType, r.type);
        EXPECT_EQ(d.primitiveCount, r.count);
        EXPECT_EQ(d.subsetCount, r.subsets);
        EXPECT_EQ(d.subsetStride, r.subsetStride);
        EXPECT_EQ(d.stride, r.stride);
        EXPECT_EQ(d.textured, r.textured);
        // A fresh handle is the sole owner: shared count 1 and owns set.
        EXPECT_EQ(*r.handle.count, 1);
        EXPECT_TRUE(r.handle.owns);
        D3DVERTEXBUFFER_DESC desc{};
        d.vertexBuffer->GetDesc(&desc);
        EXPECT_EQ(desc.Size, r.vertices * r.stride);
        EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_WRITEONLY));
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
        EXPECT_EQ(desc.FVF, r.fvf);
    }
    // Each buffer is filled once through Lock(0, 0, flags 0).
    for (const TraceRecord* lock : device->log().filter(TraceCall::VertexBufferLock)) {
        EXPECT_EQ(lock->u(1), 0u); // offset
        EXPECT_EQ(lock->u(2), 0u); // size: all
        EXPECT_EQ(lock->u(3), 0u); // flags
    }
    // Five generators, five locks: no buffer is locked twice.
    EXPECT_EQ(device->log().count(TraceCall::VertexBufferLock), 5u);
}

TEST_F(VertexBufferTest, QuadScreenQuadCubeAndAxisVertices) {
    const auto quad = verticesOf<dp::LitVertex>(dp::createTexturedQuad(*rt));
    const float quadExpected[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        expectNear(quad[i].position, {quadExpected[i][0], quadExpected[i][1], 0});
        expectNear(quad[i].normal, {0, 0, 1});
        EXPECT_EQ(quad[i].colour, 0xFFFFFFFFu);
        EXPECT_EQ(quad[i].u, quadExpected[i][2]);
        EXPECT_EQ(quad[i].v, quadExpected[i][3]);
    }

    // x + w and y + h are summed as integers (and in 64 bits).
    const auto screen = verticesOf<dp::ScreenVertex>(dp::createTexturedQuad2D(*rt, 2147483600, -7, 100, 20));
    EXPECT_EQ(screen[1].x, float(2147483700.0));
    EXPECT_EQ(screen[0].y, -7.0f);
    EXPECT_EQ(screen[3].y, 13.0f);
    EXPECT_EQ(screen[3].rhw, 1.0f);
    EXPECT_EQ(screen[2].u, 0.0f);
    EXPECT_EQ(screen[2].v, 1.0f);

    const auto cube = verticesOf<dp::LitVertex>(dp::createTexturedCube(*rt));
    // Face 3: a = z, b = y, x = 1; face 4: a = x, b = z, y = 0.
    expectNear(cube[12 + 1].position, {1, 0, 1});
    expectNear(cube[12 + 2].position, {1, 1, 0});
    expectNear(cube[12].normal, {1, 0, 0});
    expectNear(cube[16 + 2].position, {0, 0, 1});
    expectNear(cube[16].normal, {0, -1, 0});
    for (const dp::LitVertex& v : cube) {
        EXPECT_EQ(v.u, 0.0f); // the generator writes no texture coordinates
        EXPECT_EQ(v.v, 0.0f);
    }

    const auto axis = verticesOf<dp::LineVertex>(dp::createAxis(*rt));
    expectNear(axis[0].position, {-1, 0, 0});
    // Vertices 0 and 1 form the first line and share its colour; vertex 5 ends the third line.
    EXPECT_EQ(axis[0].colour, 0xFF0000FFu);
    EXPECT_EQ(axis[1].colour, 0xFF0000FFu);
    expectNear(axis[5].position, {0, 0, 1});
    EXPECT_EQ(axis[5].colour, 0xFFFFFFFFu);
}

TEST_F(VertexBufferTest, PlaneVerticesNormalsAndTextureCoordinates) {
    // 2 rows of 2 * (2 + 1) = 6 strip vertices give 12. Strip vertex 2i is (i, j) and 2i + 1 is
    // (i, j + 1), so vertex 1 is (0, 1) at y = 1/2 and vertex 4 is (2, 0) at x = 1, u = 1.
    const auto plane = verticesOf<dp::LitVertex>(dp::createMeshPlane(*rt, 2, 2));
    ASSERT_EQ(plane.size(), 12u);
    expectNear(plane[1].position, {0, 0.5f, 0});
    expectNear(plane[4].position, {1, 0, 0});
    expectNear(plane[4].normal, {0, 0, 0}); // last column of the strip
    expectNear(plane[0].normal, {0, 0, 1});
    expectNear(plane[3].normal, {0, 0, 1});
    EXPECT_EQ(plane[4].u, 1.0f);
    EXPECT_EQ(plane[1].v, 0.5f);

    // y is divided by the column count: 3 columns, 2 rows reach y = 2/3.
    const auto wide = verticesOf<dp::LitVertex>(dp::createMeshPlane(*rt, 3, 2));
    // 2 rows of 2 * (3 + 1) = 8 vertices; wide[9] is vertex 1 of row 1, the point (0, 2), at y =
    // 2/3, and wide[15] is (3, 2), at x = 3/3 = 1.
    ASSERT_EQ(wide.size(), 16u);
    EXPECT_NEAR(wide[8 + 1].position.y, 2.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(wide[8 + 7].position.x, 1.0f, 1e-6f);
}

TEST_F(VertexBufferTest, HostileSizesAndFailingDevicesGiveEmptyHandles) {
    struct Case {
        int32_t w, h;
    };
    // Zero, negative, overflowing and very large sizes each must yield an empty handle and a
    // stderr line naming the call and its arguments.
    const Case cases[] = {{0, 4}, {4, 0}, {-1, 3}, {3, -7}, {INT32_MAX, 2}, {2, INT32_MAX}, {70000, 70000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(dp::createMeshPlane(*rt, c.w, c.h));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("createMeshPlane(" + std::to_string(c.w) + ", " + std::to_string(c.h) + ")"),
                  std::string::npos)
            << err;
    }
    // A strip above the device's primitive limit.
    device->caps().MaxPrimitiveCount = 100;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dp::createMeshPlane(*rt, 51, 51));
    EXPECT_TRUE(dp::createMeshPlane(*rt, 50, 51));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());

    // The device refuses buffer creation: the generator returns an empty handle and names itself
    // on stderr, then succeeds once creation works again.
    device->setCreateVertexBufferResult(D3DERR_OUTOFVIDEOMEMORY);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(dp::createTexturedCube(*rt));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("createTexturedCube"), std::string::npos);
    device->setCreateVertexBufferResult(D3D_OK);
    EXPECT_TRUE(dp::createTexturedCube(*rt));
}

// Copies share one counter; the buffer keeps one device reference however many handles hold it,
// and the last handle going releases it.
TEST_F(VertexBufferTest, TheLastHandleReleasesTheBuffer) {
    {
        dp::VertexBufferHandle a = dp::createAxis(*rt);
        dp::VertexBufferHandle b = a;
        EXPECT_EQ(*a.count, 2);
        IDirect3DVertexBuffer9* buffer = a.object->vertexBuffer;
        a = dp::VertexBufferHandle();
        EXPECT_EQ(traceRefCount(buffer), 1u);
        EXPECT_EQ(device->liveResourceCount(), 1);
    }
    EXPECT_EQ(device->liveResourceCount(), 0);
    // Drawn, the device holds its own reference while the stream is bound.
    {
        dp::VertexBufferHandle a = dp::createAxis(*rt);
        dp::drawVertexBuffer(*rt, a);
    }
    // The handle is gone but the stream still holds the buffer until it is unbound.
    EXPECT_EQ(device->liveResourceCount(), 1);
    device->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(device->liveResourceCount(), 0);
}

TEST_F(VertexBufferTest, DrawMakesOneCallPerSubsetAndSubsetFiveIsTheTopFace) {
    dp::VertexBufferHandle cube = dp::createTexturedCube(*rt);
    device->log().clear();
    dp::drawVertexBuffer(*rt, cube);
    const auto draws = device->log().filter(TraceCall::DrawPrimitive);
    ASSERT_EQ(draws.size(), 6u);
    for (UINT i = 0; i < 6; ++i) {
        EXPECT_EQ(draws[i]->u(0), DWORD(D3DPT_TRIANGLESTRIP));
        // Subset i starts at 4 * i, the cube's subset stride, and draws 2 triangles.
        EXPECT_EQ(draws[i]->u(1), 4 * i);
        EXPECT_EQ(draws[i]->u(2), 2u);
    }
    EXPECT_EQ(device->log().last(TraceCall::SetFVF)->u(0), 0x152u);
    const TraceRecord* stream = device->log().last(TraceCall::SetStreamSource);
    EXPECT_EQ(stream->object(1), static_cast<const IUnknown*>(cube.object->vertexBuffer));
    EXPECT_EQ(stream->u(3), 36u);

    device->log().clear();
    dp::drawVertexBufferSubset(*rt, cube, 5);
    // A subset draw issues only the format, the stream and one draw.
    EXPECT_EQ(device->log().names(false), (std::vector<std::string>{"SetFVF", "SetStreamSource", "DrawPrimitive"}));
    const TraceRecord* only = device->log().last(TraceCall::DrawPrimitive);
    // Subset 5 starts at 5 * 4 = 20; its first vertex has y = 1, the top face.
    EXPECT_EQ(only->u(1), 20u);
    EXPECT_EQ(only->u(2), 2u);
    EXPECT_NEAR(only->position(0).y, 1.0f, 0.0f);

    // Subsets whose vertices lie outside the buffer are not drawn.
    device->log().clear();
    // Subset 6 would start at vertex 24, past the cube's 24 vertices; negative and extreme indices
    // fall outside too.
    for (int32_t bad : {6, -1, INT32_MAX, INT32_MIN})
        dp::drawVertexBufferSubset(*rt, cube, bad);
    EXPECT_EQ(device->log().count(TraceCall::DrawPrimitive), 0u);

    // A single-subset record (stride 0) draws its only subset for any index.
    dp::VertexBufferHandle quad = dp::createTexturedQuad(*rt);
    device->log().clear();
    // With a subset stride of 0 the start is 0 whatever the index.
    dp::drawVertexBufferSubset(*rt, quad, 7);
    ASSERT_EQ(device->log().count(TraceCall::DrawPrimitive), 1u);
    EXPECT_EQ(device->log().last(TraceCall::DrawPrimitive)->u(1), 0u);

    // Empty handles do nothing.
    device->log().clear();
    dp::drawVertexBuffer(*rt, dp::VertexBufferHandle());
    dp::draw2D(*rt, dp::VertexBufferHandle(), D3DXVECTOR3(0, 0, 0), 1);
    EXPECT_TRUE(device->log().empty());
}

// The axis is untextured: stage 0 must be empty during its draw, yet the caller's texture and its
// reference count must be back after.
TEST_F(VertexBufferTest, AxisLinesLeaveTheStageZeroTextureAndItsCountAsTheyWere) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    device->SetTexture(0, texture);
    const ULONG before = traceRefCount(texture);
    dp::VertexBufferHandle axis = dp::createAxis(*rt);
    device->log().clear();
    dp::drawVertexBuffer(*rt, axis);
    const TraceRecord* draw = device->log().last(TraceCall::DrawPrimitive);
    ASSERT_NE(draw, nullptr);
    ASSERT_TRUE(draw->state);
    EXPECT_EQ(draw->state->texture(0), nullptr);
    EXPECT_EQ(device->state().texture(0), static_cast<IDirect3DBaseTexture9*>(texture));
    EXPECT_EQ(traceRefCount(texture), before);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(VertexBufferTest, Draw2DPutsTheQuadCornersOnTheCameraBasis) {
    dp::VertexBufferHandle quad = dp::createTexturedQuad(*rt);
    D3DXMATRIX saved;
    D3DXMatrixRotationZ(&saved, 0.3f);
    device->SetTransform(D3DTS_WORLD, &saved);
    const D3DXVECTOR3 p(1, 2, 3);
    const float k = 2.5f;
    device->log().clear();
    dp::draw2D(*rt, quad, p, k);
    const D3DXMATRIX world = spriteWorld();
    const dp::CameraBasis b = dp::cameraBasis(rt->get<dp::CameraState>());
    // Corner (-1, -1) lands at p + k(s + u) and (1, 1) at p - k(s + u), with s and u from the
    // camera basis; the world set before the call is restored after it.
    expectNear(transformPoint({-1, -1, 0}, world), p + k * b.s + k * b.u);
    expectNear(transformPoint({1, 1, 0}, world), p - k * b.s - k * b.u);
    expectNear(D3DXMATRIX(device->state().transform(D3DTS_WORLD)), saved);

    // draw2D = draw2DOffset(0) = draw2DRotate(0) while the fudge angles are 0.
    device->log().clear();
    dp::draw2DOffset(*rt, quad, p, k, D3DXVECTOR3(0, 0, 0));
    expectNear(spriteWorld(), world);
    device->log().clear();
    dp::draw2DRotate(*rt, quad, p, k, 0.0f);
    expectNear(spriteWorld(), world);
}

TEST_F(VertexBufferTest, VariantsBuildTheirWorldsAsGiven) {
    dp::VertexBufferHandle quad = dp::createTexturedQuad(*rt);
    const D3DXVECTOR3 p(-2, 0.5f, 4), offset(0.25f, -1, 2);
    const float k = 0.75f, angle = 0.6f;
    const dp::CameraBasis b = dp::cameraBasis(rt->get<dp::CameraState>());
    D3DXMATRIX S, T, O, M, expected;
    D3DXMatrixScaling(&S, k, k, k);
    D3DXMatrixTranslation(&T, p.x, p.y, p.z);
    D3DXMatrixTranslation(&O, offset.x, offset.y, offset.z);

    // Offset: Translation(offset) first, in the sprite's unscaled units.
    device->log().clear();
    dp::draw2DOffset(*rt, quad, p, k, offset);
    M = dp::billboardOrientation(b);
    // Row vectors: the offset applies first, then orientation, scale k and translation to p.
    expected = O * M * S * T;
    expectNear(spriteWorld(), expected);

    // Rotate: s and u turned about f.
    D3DXMATRIX R;
    // The rotation turns the basis's s and u about its f axis before building the orientation.
    D3DXMatrixRotationAxis(&R, &b.f, angle);
    dp::CameraBasis turned = b;
    turned.s = transformPoint(b.s, R);
    turned.u = transformPoint(b.u, R);
    device->log().clear();
    dp::draw2DRotateOffset(*rt, quad, p, k, angle, offset);
    expected = O * dp::billboardOrientation(turned) * S * T;
    expectNear(spriteWorld(), expected);

    // Up: rows u, s, f not negated, from the explicit up vector.
    const D3DXVECTOR3 up(1, 0, 0);
    const dp::CameraBasis ub = dp::cameraBasis(rt->get<dp::CameraState>(), up);
    device->log().clear();
    dp::draw2DUp(*rt, quad, p, k, up);
    // The orientation rows here are u, s and f as given, in that order, built from the basis for
    // the explicit up vector.
    M = D3DXMATRIX(ub.u.x, ub.u.y, ub.u.z, 0, ub.s.x, ub.s.y, ub.s.z, 0, ub.f.x, ub.f.y, ub.f.z, 0, 0, 0, 0, 1);
    expected = M * S * T;
    expectNear(spriteWorld(), expected);
}

TEST_F(VertexBufferTest, OnlyDraw2DTurnsWithTheFudgeAngles) {
    dp::VertexBufferHandle quad = dp::createTexturedQuad(*rt);
    // A quarter turn and 0.4 as fudge angles, large enough that a fudged and an unfudged world
    // cannot match by chance.
    rt->get<dp::BillboardFudge>() = {1.5707963f, 0.4f};
    const D3DXVECTOR3 p(0, 0, 0);
    device->log().clear();
    dp::draw2DOffset(*rt, quad, p, 1, D3DXVECTOR3(0, 0, 0));
    const D3DXMATRIX plain = spriteWorld();
    device->log().clear();
    dp::draw2D(*rt, quad, p, 1);
    const D3DXMATRIX fudged = spriteWorld();
    const dp::CameraBasis b =
        dp::fudgedBasis(dp::cameraBasis(rt->get<dp::CameraState>()), rt->get<dp::BillboardFudge>());
    // With p at the origin and k = 1 the world is the orientation alone, so it compares directly
    // with billboardOrientation.
    expectNear(fudged, dp::billboardOrientation(b));
    expectNear(plain, dp::billboardOrientation(dp::cameraBasis(rt->get<dp::CameraState>())));
}

TEST_F(VertexBufferTest, ADegenerateCameraSendsNoNaNToTheDevice) {
    dp::VertexBufferHandle quad = dp::createTexturedQuad(*rt);
    dp::CameraState& camera = rt->get<dp::CameraState>();
    // Eye equals target, so the view direction has zero length; the fudge angles are nonzero so
    // the fudged path runs too.
    camera.cameraEye = camera.cameraTarget = D3DXVECTOR3(1, 1, 1);
    rt->get<dp::BillboardFudge>() = {0.3f, 0.2f};
    device->log().clear();
    dp::draw2D(*rt, quad, D3DXVECTOR3(1, 2, 3), 2);
    EXPECT_TRUE(geometry::finite(spriteWorld()));
}

} // namespace

// Billboard batches, the custom billboard and 3D lines on the trace device:
// vertices against hand computation, draw order, atlas cells, the restored
// world, chunking, and NaN or huge inputs.
#include "core/runtime.h"
#include "geometry_fixtures.h"
#include "graphics/billboard_ops.h"
#include "graphics/camera_facing.h"
#include "graphics/vertex_formats.h"
#include "platform/d3d9/trace/trace_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using dp::TraceCall;
using dp::TraceDevice;
using dp::TraceRecord;
using dp::createTraceDevice;

namespace {

using geometry::expectNear;
using geometry::transformPoint;

// Each test gets a trace device, a runtime and a camera at (0, 0, -10) looking at the origin;
// other camera fields keep the state's own values.
class BillboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = createTraceDevice(320, 240);
        device->setStrictRules(false);
        rt = std::make_unique<dp::Runtime>();
        rt->device = device;
        dp::CameraState& camera = rt->get<dp::CameraState>();
        camera.cameraEye = D3DXVECTOR3(0, 0, -10);
        camera.cameraTarget = D3DXVECTOR3(0, 0, 0);
    }
    void TearDown() override {
        rt.reset();
        device->Release();
    }
    // Expects exactly one DrawPrimitiveUP and returns null when there is none, so callers assert
    // before using it.
    const TraceRecord* onlyDraw() {
        const auto draws = device->log().filter(TraceCall::DrawPrimitiveUP);
        EXPECT_EQ(draws.size(), 1u);
        return draws.empty() ? nullptr : draws[0];
    }
    // Centre of billboard k of a list draw (its six vertices' corners 0 and 3).
    static D3DXVECTOR3 centre(const TraceRecord& r, UINT k) {
        // List order 0, 1, 2, 3, 2, 1 puts corners c0 and c3, the opposite (-1, -1) and (1, 1)
        // corners, at vertices 6k and 6k + 3, so their midpoint is the centre whatever the
        // orientation.
        const D3DXVECTOR3 a = r.position(6 * k), d = r.position(6 * k + 3);
        return (a + d) * 0.5f;
    }

    TraceDevice* device = nullptr;
    std::unique_ptr<dp::Runtime> rt;
};

TEST_F(BillboardTest, SevenFloatsMakeTwoBillboardsInWorldSpaceWithTheWorldRestored) {
    D3DXMATRIX W;
    D3DXMatrixTranslation(&W, 1, 2, 3);
    device->SetTransform(D3DTS_WORLD, &W);
    device->log().clear();
    // Two whole xyz triples; the trailing 9 is ignored.
    const std::vector<float> p = {0, 0, 0, 1, 1, 1, 9};
    dp::drawBillboards(*rt, dp::BillboardBatch(p, 0.5f));
    const TraceRecord* r = onlyDraw();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->u(0), DWORD(D3DPT_TRIANGLELIST));
    // Two triangles per billboard, 4 in all; a 24 byte stride is position 12, diffuse 4 and one uv
    // pair 8, and 0x142 is D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1.
    EXPECT_EQ(r->u(1), 4u);
    EXPECT_EQ(r->u(2), 24u);
    EXPECT_EQ(r->fvf, 0x142u);
    ASSERT_TRUE(r->state);
    // The world seen at the draw is identity, yet the world set before is back afterwards.
    const D3DXMATRIX drawnWorld(r->state->transform(D3DTS_WORLD));
    EXPECT_TRUE(D3DXMatrixIsIdentity(&drawnWorld));
    expectNear(D3DXMATRIX(device->state().transform(D3DTS_WORLD)), W);

    // Corners p + c * M with M = B * Scaling(0.5); triangles (c0, c1, c2), (c3, c2, c1).
    const D3DXMATRIX B = dp::billboardOrientation(dp::cameraBasis(rt->get<dp::CameraState>()));
    const D3DXVECTOR3 local[4] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    const int order[6] = {0, 1, 2, 3, 2, 1};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The triples moved by W's translation (1, 2, 3): (0, 0, 0) becomes (1, 2, 3) and (1, 1, 1)
    // becomes (2, 3, 4); vertices are drawn in world space.
    const D3DXVECTOR3 centres[2] = {{1, 2, 3}, {2, 3, 4}};
    for (int b = 0; b < 2; ++b)
        for (int v = 0; v < 6; ++v) {
            const UINT index = UINT(6 * b + v);
            // Each corner is the centre plus the camera-facing local corner scaled by size 0.5.
            expectNear(r->position(index), centres[b] + transformPoint(local[order[v]], B) * 0.5f);
            EXPECT_EQ(r->diffuse(index), 0xFFFFFFFFu);
            EXPECT_EQ(r->texCoord(index).u, uv[order[v]][0]);
            EXPECT_EQ(r->texCoord(index).v, uv[order[v]][1]);
        }
}

// Distance from the eye (0, 0, -10) to (0, 0, z) is 10 + z, so z -9, -7, -8 are 1, 3 and 2 away
// and draw as -7, -8, -9.
TEST_F(BillboardTest, SortedBatchesDrawFarthestFirstTiesAndNaNsInArrayOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> positions; // z only matters: distance = 10 + z
        std::vector<float> expectedZ; // draw order
    };
    auto line = [](std::initializer_list<float> zs) {
        std::vector<float> out;
        for (float z : zs)
            out.insert(out.end(), {0, 0, z});
        return out;
    };
    const Case cases[] = {
        {"1, 3, 2", line({-9, -7, -8}), {-7, -8, -9}},
        {"ties keep array order", line({1, 2, 1, 2}), {2, 2, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->log().clear();
        dp::drawBillboards(*rt, dp::BillboardBatch(c.positions, 0.1f).sorted(1));
        const TraceRecord* r = onlyDraw();
        ASSERT_NE(r, nullptr);
        for (size_t k = 0; k < c.expectedZ.size(); ++k)
            EXPECT_NEAR(centre(*r, UINT(k)).z, c.expectedZ[k], 1e-5f) << k;
    }
    // Ties must be told apart: equal distances with different x keep array order.
    device->log().clear();
    // (-1, 0, 0) and (1, 0, 0) are both sqrt(101) away, (0, 0, 5) is 15 away, and the NaN position
    // must still get a defined place.
    const std::vector<float> tied = {-1, 0, 0, 1, 0, 0, 0, 0, 5, nan, 0, 0};
    dp::drawBillboards(*rt, dp::BillboardBatch(tied, 0.1f).sorted(1));
    const TraceRecord* r = onlyDraw();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(std::isnan(centre(*r, 0).x)); // NaN is farthest
    EXPECT_NEAR(centre(*r, 1).z, 5.0f, 1e-5f);
    EXPECT_NEAR(centre(*r, 2).x, -1.0f, 1e-5f);
    EXPECT_NEAR(centre(*r, 3).x, 1.0f, 1e-5f);
    // Unsorted: array order.
    device->log().clear();
    // Without sorted the array order holds, so z -9 draws first.
    dp::drawBillboards(*rt, dp::BillboardBatch(line({-9, -7, -8}), 0.1f));
    r = onlyDraw();
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(centre(*r, 0).z, -9.0f, 1e-5f);
}

TEST_F(BillboardTest, AnglesFollowBillboardsAndSelectorsFollowDrawOrder) {
    // Two billboards drawn in reverse order by the sort: the far one (index 1)
    // first. Its angle is angles[1]; its atlas cell is selectors[0].
    const std::vector<float> p = {0, 0, 0, 0, 0, 5};
    // The second billboard, the one at z 5, turns a quarter turn.
    const std::vector<float> angles = {0.0f, 1.5707963f};
    device->log().clear();
    dp::drawBillboards(*rt, dp::BillboardBatch(p, 1).sorted(1).withAngles(angles));
    const TraceRecord* r = onlyDraw();
    ASSERT_NE(r, nullptr);
    // Camera on -z: B maps local x to world +x and local y to -y... c0 turned by
    // 90 degrees about local z becomes (1, -1, 0) locally, the unturned c1.
    const D3DXMATRIX B = dp::billboardOrientation(dp::cameraBasis(rt->get<dp::CameraState>()));
    // The far billboard, drawn first, carries its quarter turn; the near one at the origin, drawn
    // second, is unturned, so its c0 is the plain (-1, -1, 0).
    expectNear(r->position(0), D3DXVECTOR3(0, 0, 5) + transformPoint({1, -1, 0}, B));
    expectNear(r->position(6), transformPoint({-1, -1, 0}, B));

    // Selectors are handed out in draw order, not array order: the first drawn billboard takes 1.5
    // even though it is array index 1.
    const std::vector<float> selectors = {1.5f, 0.2f};
    device->log().clear();
    dp::drawBillboards(*rt, dp::BillboardBatch(p, 1).sorted(1).withAtlas(4, selectors));
    r = onlyDraw();
    ASSERT_NE(r, nullptr);
    // First drawn (far, index 1) takes 1.5: u 0..0.5, v 0.5..1; then 0.2: u 0.5..1, v 0..0.5.
    EXPECT_EQ(r->texCoord(0).u, 0.0f);
    EXPECT_EQ(r->texCoord(0).v, 0.5f);
    EXPECT_EQ(r->texCoord(3).u, 0.5f);
    EXPECT_EQ(r->texCoord(3).v, 1.0f);
    EXPECT_EQ(r->texCoord(6).u, 0.5f);
    EXPECT_EQ(r->texCoord(6).v, 0.0f);
    EXPECT_EQ(r->texCoord(9).u, 1.0f);
    EXPECT_EQ(r->texCoord(9).v, 0.5f);
}

TEST_F(BillboardTest, AtlasCellsForEverySelector) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t kind;
        float selector;
        float u0, v0, u1, v1;
    };
    // Kind 4 is a 2 x 2 grid and kind 9 a 3 x 3 one, with cells counted along rows (kind 9 cell 2
    // is u 2/3, v 0 and cell 6 is u 0, v 2/3); -3, 9, NaN and plus or minus 1e30 all read cell 0,
    // and kind 7 maps the whole texture.
    const Case cases[] = {
        {4, -3, 0, 0, 0.5f, 0.5f},
        {4, 0, 0, 0, 0.5f, 0.5f},
        {4, 1, 0.5f, 0, 1, 0.5f},
        {4, 2, 0, 0.5f, 0.5f, 1},
        {4, 2.5f, 0.5f, 0.5f, 1, 1},
        {9, 0, 0, 0, 0.33333f, 0.33333f},
        {9, 4.9f, 0.3333f, 0.3333f, 0.3333f + 0.33333f, 0.3333f + 0.33333f},
        {9, 8, 0.6666f, 0.6666f, 0.6666f + 0.33333f, 0.6666f + 0.33333f},
        {9, 2, 0.6666f, 0, 0.6666f + 0.33333f, 0.33333f},
        {9, 6, 0, 0.6666f, 0.33333f, 0.6666f + 0.33333f},
        {9, 9, 0, 0, 0.33333f, 0.33333f},
        {9, nan, 0, 0, 0.33333f, 0.33333f},
        {9, 1e30f, 0, 0, 0.33333f, 0.33333f},
        {9, -1e30f, 0, 0, 0.33333f, 0.33333f},
        {7, 3, 0, 0, 1, 1},
    };
    // One billboard at the origin; only its c0 and c3 texture corners are checked.
    const std::vector<float> p = {0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " selector " << c.selector);
        const std::vector<float> s = {c.selector};
        device->log().clear();
        dp::drawBillboards(*rt, dp::BillboardBatch(p, 1).withAtlas(c.kind, s));
        const TraceRecord* r = onlyDraw();
        ASSERT_NE(r, nullptr);
        EXPECT_FLOAT_EQ(r->texCoord(0).u, c.u0);
        EXPECT_FLOAT_EQ(r->texCoord(0).v, c.v0);
        EXPECT_FLOAT_EQ(r->texCoord(3).u, c.u1);
        EXPECT_FLOAT_EQ(r->texCoord(3).v, c.v1);
    }
    // Missing selectors read 0.
    device->log().clear();
    // No selector list at all reads 0, cell 0, whose right edge is u 1/3.
    dp::drawBillboards(*rt, dp::BillboardBatch(p, 1).withAtlas(9));
    EXPECT_EQ(onlyDraw()->texCoord(3).u, 0.33333f);
}

TEST_F(BillboardTest, EmptyBatchesMakeNoCallAndLargeOnesGoInWholeBillboardChunks) {
    device->log().clear();
    // Two floats make no whole billboard, so the log stays empty: no draw and no transform change.
    dp::drawBillboards(*rt, dp::BillboardBatch(std::vector<float>{1, 2}, 1));
    EXPECT_TRUE(device->log().empty());

    // A cap of 7 primitives fits three two-triangle billboards per call, so eight billboards go 3,
    // 3 and 2, i.e. 6, 6 and 4 triangles, with the eighth, at x 7, second in the last call.
    device->caps().MaxPrimitiveCount = 7; // three billboards per call
    std::vector<float> p;
    for (int i = 0; i < 8; ++i)
        p.insert(p.end(), {float(i), 0, 0});
    dp::drawBillboards(*rt, dp::BillboardBatch(p, 1));
    const auto draws = device->log().filter(TraceCall::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0]->u(1), 6u);
    EXPECT_EQ(draws[1]->u(1), 6u);
    EXPECT_EQ(draws[2]->u(1), 4u);
    EXPECT_NEAR(centre(*draws[2], 1).x, 7.0f, 1e-5f);
}

TEST_F(BillboardTest, CustomBillboardIsAFanOfTheRectangleAndWindow) {
    D3DXMATRIX W;
    D3DXMatrixTranslation(&W, 0, 1, 0);
    device->SetTransform(D3DTS_WORLD, &W);
    device->log().clear();
    // The centre (1, 0, 0) moved by W is (1, 1, 0); the rectangle runs from (-1, -0.5) over 2 by 1
    // and is scaled by 2; the window starts at (0.25, 0.5) with size (0.5, 0.25); the z of 7 is
    // not used.
    dp::drawCustomBillboard(*rt, D3DXVECTOR3(1, 0, 0), 2.0f, D3DXVECTOR3(-1, -0.5f, 7), D3DXVECTOR3(2, 1, 7),
                            D3DXVECTOR3(0.25f, 0.5f, 7), D3DXVECTOR3(0.5f, 0.25f, 7));
    const TraceRecord* r = onlyDraw();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->u(0), DWORD(D3DPT_TRIANGLEFAN));
    EXPECT_EQ(r->u(1), 2u);
    const D3DXMATRIX B = dp::billboardOrientation(dp::cameraBasis(rt->get<dp::CameraState>()));
    const D3DXVECTOR3 p(1, 1, 0);
    expectNear(r->position(0), p + transformPoint({-1, -0.5f, 0}, B) * 2.0f);
    expectNear(r->position(2), p + transformPoint({1, 0.5f, 0}, B) * 2.0f);
    // Window edges: u 0.25 + 0.5 = 0.75 at vertex 1, v 0.5 + 0.25 = 0.75 at vertex 2.
    EXPECT_EQ(r->texCoord(1).u, 0.75f);
    EXPECT_EQ(r->texCoord(2).v, 0.75f);
    expectNear(D3DXMATRIX(device->state().transform(D3DTS_WORLD)), W);
}

TEST_F(BillboardTest, ThreeDLineIsACameraFacingStripFromBToA) {
    const D3DXVECTOR3 a(2, 0, 0), b(0, 0, 0);
    device->log().clear();
    dp::draw3DLine(*rt, a, b, 0.25f);
    const TraceRecord* r = onlyDraw();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->u(0), DWORD(D3DPT_TRIANGLESTRIP));
    // Twenty strip triangles are 22 vertices, 11 pairs across the line at steps of one tenth from
    // b to a: pair 5, vertices 10 and 11, sits at x 1 with u 0.5, and vertex 21 is the a end on
    // the upper side.
    EXPECT_EQ(r->u(1), 20u);
    // Camera on -z: f = (0, 0, -1); d = (2, 0, 0) lies in the s, u plane;
    // w = normalize(d x f) * 0.25 = (0, 0.25, 0).
    expectNear(r->position(0), {0, -0.25f, 0});
    expectNear(r->position(1), {0, 0.25f, 0});
    expectNear(r->position(10), {1, -0.25f, 0});
    expectNear(r->position(21), {2, 0.25f, 0});
    EXPECT_FLOAT_EQ(r->texCoord(10).u, 0.5f);
    EXPECT_FLOAT_EQ(r->texCoord(21).v, 1.0f);
    // The line is drawn under whatever world is set; no transform is touched.
    EXPECT_EQ(device->log().count(TraceCall::SetTransform), 0u);

    // Degenerate: a line along the view direction, or a degenerate camera: no NaN.
    device->log().clear();
    // This line runs along the view direction, so d x f is zero.
    dp::draw3DLine(*rt, D3DXVECTOR3(0, 0, 3), D3DXVECTOR3(0, 0, 0), 1);
    // Eye equal to target leaves no view direction at all.
    rt->get<dp::CameraState>().cameraEye = rt->get<dp::CameraState>().cameraTarget;
    dp::draw3DLine(*rt, a, b, 1);
    for (const TraceRecord* draw : device->log().filter(TraceCall::DrawPrimitiveUP))
        for (UINT v = 0; v < 22; ++v)
            EXPECT_FALSE(std::isnan(draw->position(v).x));
}

// Positions, angles and selectors hold NaN, infinities and huge values; three kinds times four
// sizes (NaN, infinity, 0, -1) give 12 calls, and each must still make exactly one draw.
TEST_F(BillboardTest, HugeAndNaNInputsStayDefined) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<float> p = {nan, 0, 0, inf, 1e38f, -1e38f, 0, 0, 0};
    const std::vector<float> angles = {nan, inf, 1e30f};
    const std::vector<float> selectors = {nan, inf, -inf};
    for (int32_t kind : {4, 9, 0})
        for (float size : {nan, inf, 0.0f, -1.0f}) {
            dp::drawBillboards(
                *rt, dp::BillboardBatch(p, size).sorted(1).withAngles(angles).withAtlas(kind, selectors));
        }
    EXPECT_EQ(device->log().count(TraceCall::DrawPrimitiveUP), 12u);
}

} // namespace

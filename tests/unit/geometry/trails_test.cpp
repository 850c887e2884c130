// Trails: the register rules, the points taken from the samples, the tube's
// triangles, taper and winding, and hostile inputs.
#include "core/runtime.h"
#include "geometry_fixtures.h"
#include "graphics/trails.h"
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

class TrailsTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = createTraceDevice(320, 240);
        device->setStrictRules(false);
        rt = std::make_unique<dp::Runtime>();
        rt->device = device;
    }
    void TearDown() override {
        rt.reset();
        device->Release();
    }
    TraceDevice* device = nullptr;
    std::unique_ptr<dp::Runtime> rt;
    dp::Trails trails;
};

TEST_F(TrailsTest, RegisterRules) {
    dp::registerTimePosition(trails, -1, 0, {1, 1, 1});
    EXPECT_TRUE(trails.trails.empty());
    dp::registerTimePosition(trails, 2, 7, {1, 0, 0});
    ASSERT_EQ(trails.trails.size(), 3u);
    dp::registerTimePosition(trails, 2, 5, {2, 0, 0}); // time went back: cleared first
    ASSERT_EQ(trails.trails[2].size(), 1u);
    EXPECT_EQ(trails.trails[2][0].time, 5.0f);
    dp::registerTimePositionSizeFactor(trails, 2, 5, {3, 0, 0}, 4.9f); // same time: replaced
    ASSERT_EQ(trails.trails[2].size(), 1u);
    expectNear(trails.trails[2][0].position, {3, 0, 0});
    EXPECT_EQ(trails.trails[2][0].sizeFactor, 4);
    dp::registerTimePositionSizeFactor(trails, 2, 6, {4, 0, 0}, std::nanf(""));
    EXPECT_EQ(trails.trails[2][1].sizeFactor, 1);
    dp::registerTimePositionSizeFactor(trails, 2, 7, {4, 0, 0}, 1e30f);
    EXPECT_EQ(trails.trails[2][2].sizeFactor, INT32_MAX);
    dp::registerTimePosition(trails, 2, std::nanf(""), {0, 0, 0});
    dp::registerTimePosition(trails, 2, INFINITY, {0, 0, 0});
    EXPECT_EQ(trails.trails[2].size(), 3u);

    testing::internal::CaptureStderr();
    dp::registerTimePosition(trails, 65536, 0, {0, 0, 0});
    dp::registerTimePosition(trails, INT32_MAX, 0, {0, 0, 0});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(trails.trails.size(), 3u);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1); // once per trails object
    dp::registerTimePosition(trails, 65535, 0, {0, 0, 0});
    EXPECT_EQ(trails.trails.size(), 65536u);

    dp::eraseTrail(trails, 2);
    EXPECT_TRUE(trails.trails[2].empty());
    dp::eraseTrail(trails, -1);
    dp::eraseTrail(trails, 1 << 20);
}

TEST_F(TrailsTest, PointsInterpolateNewestFirstWithMotionThenSpin) {
    std::vector<dp::TrailSample> samples = {{0, {0, 0, 0}, 1}, {1, {10, 0, 0}, 3}, {2, {10, 10, 0}, 1}};
    std::vector<D3DXVECTOR3> p;
    std::vector<float> sizes;
    // now 2.5, D 2, m 4: h = 2.5, 2, 1.5, 1.
    dp::trailPoints(trails, samples, 2.5f, 4, 2.0f, p, sizes);
    ASSERT_EQ(p.size(), 4u);
    expectNear(p[0], {10, 10, 0}); // after the last sample
    expectNear(p[1], {10, 10, 0});
    expectNear(p[2], {10, 5, 0});
    EXPECT_FLOAT_EQ(sizes[2], 2.0f);
    expectNear(p[3], {10, 0, 0});
    // Before the first sample: the first sample alone.
    dp::trailPoints(trails, samples, 0.25f, 2, 2.0f, p, sizes);
    expectNear(p[1], {0, 0, 0});

    // Motion then spin: the point of age 1 drifts by motion and turns by spin about y.
    dp::setTrailMotion(trails, {0, 0, 1}, 1.5707963f);
    dp::trailPoints(trails, samples, 2.0f, 2, 2.0f, p, sizes);
    expectNear(p[0], {10, 10, 0});                 // age 0
    expectNear(p[1], {1, 0, -10}, 1e-4f);          // (10, 0, 0) + (0, 0, 1), turned 90 degrees about y
}

TEST_F(TrailsTest, TubeTrianglesTaperAndUV) {
    dp::registerTimePosition(trails, 0, 0, {0, 0, 0});
    dp::registerTimePosition(trails, 0, 1, {3, 0, 0});
    dp::drawTrails(*rt, trails, 0.5f, 1.0f, 4, 1.0f);
    const TraceRecord* r = device->log().last(TraceCall::DrawPrimitiveUP);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->u(0), DWORD(D3DPT_TRIANGLELIST));
    EXPECT_EQ(r->u(1), 8u * 4 - 12);
    EXPECT_EQ(r->fvf, 0x142u);
    // Points x = 3, 2.25, 1.5, 0.75; dir = (-1, 0, 0); the ring l scale is 1 - l / 3.
    for (UINT v = 0; v < r->vertexCount; ++v) {
        const float u = r->texCoord(v).u;
        const D3DVECTOR pos = r->position(v);
        if (u == 0.0f) {
            EXPECT_FLOAT_EQ(pos.x, 0.75f); // the tip
            continue;
        }
        const int ring = int(std::lround((1.0f - u) * 3));
        EXPECT_FLOAT_EQ(pos.x, 3.0f - 0.75f * float(ring));
        EXPECT_NEAR(std::hypot(pos.y, pos.z), 0.5f * std::sqrt(2.0f) * u, 1e-5f); // corner at C (±S1 ±S2) * width
        EXPECT_EQ(r->texCoord(v).v, u);
    }
    // Every triangle winds clockwise seen from outside: its normal points away
    // from the axis.
    for (UINT t = 0; t < r->u(1); ++t) {
        const D3DXVECTOR3 a = r->position(3 * t), b = r->position(3 * t + 1), c = r->position(3 * t + 2);
        D3DXVECTOR3 n, e1 = b - a, e2 = c - a;
        D3DXVec3Cross(&n, &e1, &e2);
        const D3DXVECTOR3 centroid = (a + b + c) / 3.0f;
        const D3DXVECTOR3 outward(0, centroid.y, centroid.z);
        EXPECT_GT(D3DXVec3Dot(&n, &outward), 0.0f) << "triangle " << t;
    }
}

TEST_F(TrailsTest, WhatDrawsNothingAndTheSingleSample) {
    dp::drawTrails(*rt, trails, 1, 0, 8, 1); // no samples
    dp::registerTimePosition(trails, 0, 0, {1, 2, 3});
    dp::drawTrails(*rt, trails, 1, 0, 1, 1);      // m = 1
    dp::drawTrails(*rt, trails, 1, 0, 8, 0);      // D = 0
    dp::drawTrails(*rt, trails, 1, 0, 8, NAN);    // D NaN
    EXPECT_EQ(device->log().count(TraceCall::DrawPrimitiveUP), 0u);
    testing::internal::CaptureStderr();
    dp::drawTrails(*rt, trails, 1, 0, 65537, 1);  // m too large
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(device->log().count(TraceCall::DrawPrimitiveUP), 0u);

    // One sample: every point at it, the frame from dir = (1, 0, 0).
    dp::drawTrails(*rt, trails, 1, 0, 3, 1);
    const TraceRecord* r = device->log().last(TraceCall::DrawPrimitiveUP);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->u(1), 12u);
    for (UINT v = 0; v < r->vertexCount; ++v)
        EXPECT_FLOAT_EQ(r->position(v).x, 1.0f);
}

TEST_F(TrailsTest, ADirectionAlongTheReferenceStillGivesAFrame) {
    // The tube runs along the starting reference R, where dir x R vanishes;
    // it must not collapse or turn NaN.
    const D3DXVECTOR3 R(0.5f, -0.6f, 0.6f);
    std::vector<dp::TrailSample> samples;
    samples.push_back({0, R * 4.0f, 1});
    samples.push_back({1, {0, 0, 0}, 1});
    dp::Trails t;
    t.trails.push_back(samples);
    dp::drawTrails(*rt, t, 1, 1, 3, 1);
    const TraceRecord* r = device->log().last(TraceCall::DrawPrimitiveUP);
    ASSERT_NE(r, nullptr);
    for (UINT v = 0; v < r->vertexCount; ++v)
        EXPECT_FALSE(std::isnan(r->position(v).x) || std::isnan(r->position(v).y));
}

TEST_F(TrailsTest, NonFiniteTimesUseTheLastSample) {
    std::vector<dp::TrailSample> samples = {{0, {0, 0, 0}, 1}, {1, {5, 0, 0}, 1}};
    std::vector<D3DXVECTOR3> p;
    std::vector<float> sizes;
    // The lookup stays inside the samples whatever the point times are...
    for (auto [now, duration] : {std::pair{NAN, 1.0f}, {1.0f, INFINITY}, {-INFINITY, 1.0f}}) {
        dp::trailPoints(trails, samples, now, 4, duration, p, sizes);
        EXPECT_EQ(p.size(), 4u);
    }
    // ...and drawing with a time that is not finite draws nothing.
    trails.trails.push_back(samples);
    dp::drawTrails(*rt, trails, 1, NAN, 4, 1);
    dp::drawTrails(*rt, trails, 1, 1, 4, INFINITY);
    EXPECT_EQ(device->log().count(TraceCall::DrawPrimitiveUP), 0u);
}

TEST_F(TrailsTest, TrailsGoInWholeTrailChunksUnderTheLimit) {
    for (int i = 0; i < 3; ++i) {
        dp::registerTimePosition(trails, i, 0, {float(i), 0, 0});
        dp::registerTimePosition(trails, i, 1, {float(i), 1, 0});
    }
    device->caps().MaxPrimitiveCount = 50; // 8 * 4 - 12 = 20 per trail: two per call
    dp::drawTrails(*rt, trails, 0.1f, 1, 4, 1);
    const auto draws = device->log().filter(TraceCall::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->u(1), 40u);
    EXPECT_EQ(draws[1]->u(1), 20u);
}

} // namespace

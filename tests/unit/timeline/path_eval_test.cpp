/*
 * Checks the keyed-path evaluators. keySegment picks the pair of keys around a time and a fraction
 * f shaped by the first key's interpolation mode. pathPosition, pathUp and pathTarget then give
 * position, up vector and look-at target, with the target chosen by the path's targetMode.
 * stretchKeys and lastKeyTime rescale key times to a span. The helpers set only time, position,
 * interpolation and target mode, leaving the other key fields at their defaults.
 */
#include "timeline/path_eval.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dp {
namespace {

PathKey key(float time, D3DXVECTOR3 position, int32_t interpolation = 0) {
    PathKey k;
    k.time = time;
    k.position = position;
    k.interpolation = interpolation;
    return k;
}

KeyedPath path(std::initializer_list<PathKey> keys, int32_t targetMode = 0) {
    KeyedPath p;
    p.targetMode = targetMode;
    p.keys = keys;
    return p;
}

// Compares each component separately so a failure names the axis and the case.
void expectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, const char* what, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// At t = 2.5 between keys at 0 and 10, the linear f is 0.25. Mode 1 gives the smooth step 0.15625,
// mode 2 leaves f linear, and an unknown mode gives 0. Before the first key the first segment is
// used with f = 0; at or after the last key both indices name that key.
TEST(KeySegment, FindsTheSegmentAndShapesF) {
    const KeyedPath linear = path({key(0, {0, 0, 0}), key(10, {10, 0, 0})});
    const KeyedPath smooth = path({key(0, {0, 0, 0}, 1), key(10, {10, 0, 0})});
    const KeyedPath hermite = path({key(0, {0, 0, 0}, 2), key(10, {10, 0, 0})});
    const KeyedPath unknown = path({key(0, {0, 0, 0}, 7), key(10, {10, 0, 0})});
    struct Case {
        const char* what;
        const KeyedPath* p;
        float t;
        std::size_t a, b;
        float f;
    } cases[] = {
        {"linear", &linear, 2.5f, 0, 1, 0.25f},
        {"before the first key", &linear, -1.0f, 0, 1, 0.0f},
        {"at the last key", &linear, 10.0f, 1, 1, 0.0f},
        {"after the last key", &linear, 12.0f, 1, 1, 0.0f},
        {"smooth step", &smooth, 2.5f, 0, 1, 0.15625f},
        {"Hermite leaves f", &hermite, 2.5f, 0, 1, 0.25f},
        {"unknown interpolation", &unknown, 2.5f, 0, 1, 0.0f},
    };
    for (const auto& c : cases) {
        KeySegment s = keySegment(*c.p, c.t);
        EXPECT_EQ(s.a, c.a) << c.what;
        EXPECT_EQ(s.b, c.b) << c.what;
        EXPECT_NEAR(s.f, c.f, 1e-6f) << c.what;
    }
}

// pathPosition blends linearly for an unknown mode even though keySegment's f is 0 there, and a
// single key gives its position at any time.
TEST(PathPosition, LinearSmoothAndUnknownInterpolation) {
    const KeyedPath linear = path({key(0, {0, 0, 0}), key(10, {10, 0, 0})});
    const KeyedPath smooth = path({key(0, {0, 0, 0}, 1), key(10, {10, 0, 0})});
    const KeyedPath unknown = path({key(0, {0, 0, 0}, 9), key(10, {10, 0, 0})});
    expectNear(pathPosition(linear, 2.5f), {2.5f, 0, 0}, "linear");
    expectNear(pathPosition(linear, -1.0f), {0, 0, 0}, "before");
    expectNear(pathPosition(linear, 12.0f), {10, 0, 0}, "after");
    expectNear(pathPosition(smooth, 2.5f), {1.5625f, 0, 0}, "smooth step");
    expectNear(pathPosition(unknown, 2.5f), {2.5f, 0, 0}, "unknown as linear");
    expectNear(pathPosition(KeyedPath{}, 3.0f), {-4, 0, 0}, "no keys");
    expectNear(pathPosition(path({key(5, {1, 2, 3})}), 9.0f), {1, 2, 3}, "one key");
}

// At s = 0.25 the Hermite basis gives h2 = 3s^2 - 2s^3, h3 = s^3 - 2s^2 + s and h4 = s^3 - s^2,
// applied to the end point and the two tangents. With both tangents at (20, 0, 0), x = 1.5625 +
// 2.8125 - 0.9375 = 3.4375.
TEST(PathPosition, HermiteTangentsFromNeighboursScaledPerKey) {
    // Two keys with scale 1: a straight line at uniform speed.
    const KeyedPath two = path({key(0, {0, 0, 0}, 2), key(10, {10, 0, 0}, 2)});
    expectNear(pathPosition(two, 2.5f), {2.5f, 0, 0}, "uniform");

    // Scale 2 on both: tangents (20, 0, 0); Hermite basis at s = 0.25.
    KeyedPath scaled = two;
    scaled.keys[0].tangentScale = 2.0f;
    scaled.keys[1].tangentScale = 2.0f;
    const float h2 = 0.15625f, h3 = 0.140625f, h4 = -0.046875f;
    expectNear(pathPosition(scaled, 2.5f), {10 * h2 + 20 * h3 + 20 * h4, 0, 0}, "scaled");

    // Three keys: inner tangents average the neighbouring differences.
    KeyedPath three = path({key(0, {0, 0, 0}, 2), key(1, {1, 0, 0}, 2), key(2, {1, 1, 0}, 2)});
    // Key 1 halves its tangent. At s = 0.5 the basis weights are 0.5, 0.5, 0.125 and -0.125, so
    // the first segment gives x = 0.5 + 0.125 - 0.125 * 0.25 = 0.59375 and y = -0.125 * 0.25 =
    // -0.03125.
    three.keys[1].tangentScale = 0.5f;
    // First segment: Ta = d = (1,0,0); Tb = ((1,0,0) + (0,1,0)) / 2 * 0.5.
    expectNear(pathPosition(three, 0.5f), {0.59375f, -0.03125f, 0}, "first segment");
    // Second segment: Ta = ((1,0,0) + (0,1,0)) / 2 * 0.5; Tb = d = (0,1,0).
    expectNear(pathPosition(three, 1.5f), {1.03125f, 0.40625f, 0}, "second segment");
}

// Up vectors are blended linearly and not normalised, so halfway from (0, 1, 0) to (1, 0, 0) has a
// length of about 0.707. An empty path falls back to +y.
TEST(PathUp, InterpolatesUpVectors) {
    KeyedPath p = path({key(0, {0, 0, 0}), key(10, {10, 0, 0})});
    p.keys[1].up = {1, 0, 0};
    expectNear(pathUp(p, 5.0f), {0.5f, 0.5f, 0}, "halfway");
    expectNear(pathUp(KeyedPath{}, 5.0f), {0, 1, 0}, "no keys");
}

// Mode 3 returns targetFrom. Mode 4 moves from targetFrom to targetTo by the smooth step of s = t
// / 10, unclamped, so at 20, s = 2 gives 12 - 16 = -4 and x = -40. Mode 1 looks one unit along the
// direction of travel, and mode 0 and unknown modes blend the keyed targets.
TEST(PathTarget, FiveModes) {
    KeyedPath keyed = path({key(0, {0, 0, 0}), key(10, {10, 0, 0})}, 0);
    keyed.keys[1].target = {0, 0, 10};
    KeyedPath other = keyed;
    other.targetMode = 9; // any unknown mode reads keyed targets
    KeyedPath fixed = keyed;
    fixed.targetMode = 3;
    fixed.targetFrom = {1, 2, 3};
    KeyedPath moving = keyed;
    moving.targetMode = 4;
    moving.targetFrom = {0, 0, 0};
    moving.targetTo = {10, 0, 0};
    // Along x for 10 s, then along y.
    const KeyedPath along = path({key(0, {0, 0, 0}), key(10, {10, 0, 0}), key(20, {10, 10, 0})}, 1);

    expectNear(pathTarget(keyed, 2.5f), {0, 0, 2.5f}, "keyed");
    expectNear(pathTarget(other, 2.5f), {0, 0, 2.5f}, "unknown mode");
    expectNear(pathTarget(fixed, 7.0f), {1, 2, 3}, "fixed");
    expectNear(pathTarget(moving, 2.5f), {1.5625f, 0, 0}, "moving");
    expectNear(pathTarget(moving, 20.0f), {-40, 0, 0}, "moving, not clamped");
    // At 5 the target is the position 5 plus one unit along +x.
    expectNear(pathTarget(along, 5.0f), {6, 0, 0}, "along the path");
    const float r = std::sqrt(0.5f);
    // Near the key at 10, the sampled direction reaches into the next segment, giving the diagonal
    // unit step (r, r).
    expectNear(pathTarget(along, 9.995f), {9.995f + r, r, 0}, "looks ahead across a key", 1e-3f);
    expectNear(pathTarget(along, 19.995f), {10, 9.995f + 1, 0}, "looks backwards at the end", 1e-3f);
    // Past the last key there is no movement, so the target equals the position.
    expectNear(pathTarget(along, 25.0f), {10, 10, 0}, "standing still: no direction");
    expectNear(pathTarget(KeyedPath{}, 1.0f), {0, 0, 0}, "no keys");
}

TEST(PathTarget, TurnedByKeyedDirections) {
    // Travelling along +z; up +y.
    auto turned = [](D3DXVECTOR3 dirA, D3DXVECTOR3 dirB) {
        // Mode 2 reads each key's target as a direction in the travel frame, not a point, and its
        // length does not matter: (2, 0, 0) still adds one unit ahead.
        KeyedPath p = path({key(0, {0, 0, 0}), key(10, {0, 0, 10})}, 2);
        p.keys[0].target = dirA;
        p.keys[1].target = dirB;
        return p;
    };
    // A key direction of +x means straight along the travel direction.
    expectNear(pathTarget(turned({2, 0, 0}, {2, 0, 0}), 5.0f), {0, 0, 6}, "ahead");
    // +z turns it to the travel frame's third row, d x u = (-1, 0, 0).
    expectNear(pathTarget(turned({0, 0, 1}, {0, 0, 1}), 5.0f), {-1, 0, 5}, "sideways");
    // Between two key directions the rotations are blended spherically.
    KeyedPath alongX = path({key(0, {0, 0, 0}), key(10, {10, 0, 0})}, 2);
    // For travel along +x with up +y, +z stays +z, so halfway through a quarter turn from +x the
    // target is one unit at 45 degrees, added to the position (5, 0, 0).
    alongX.keys[0].target = {1, 0, 0};
    alongX.keys[1].target = {0, 0, 1};
    const float r = std::sqrt(0.5f);
    expectNear(pathTarget(alongX, 5.0f), {5 + r, 0, r}, "halfway turn", 1e-4f);
}

// The second argument is the change wanted in the last key time. 10 - 30 = -20 scales every key by
// 10 / 30, and once the last key sits at 10 the same expression gives 0, so nothing moves.
TEST(StretchKeys, ScalesKeyTimesToTheSpanOnce) {
    KeyedPath p = path({key(0, {0, 0, 0}), key(15, {1, 0, 0}), key(30, {2, 0, 0})});
    stretchKeys(p, 10.0f - lastKeyTime(p));
    EXPECT_FLOAT_EQ(p.keys[1].time, 5.0f);
    EXPECT_FLOAT_EQ(p.keys[2].time, 10.0f);
    stretchKeys(p, 10.0f - lastKeyTime(p)); // the next frame: no change
    EXPECT_FLOAT_EQ(p.keys[1].time, 5.0f);
    EXPECT_FLOAT_EQ(p.keys[2].time, 10.0f);

    stretchKeys(p, -20.0f); // a span of -10: nothing changes
    EXPECT_FLOAT_EQ(p.keys[2].time, 10.0f);

    KeyedPath flat = path({key(0, {0, 0, 0}), key(0, {1, 0, 0})});
    stretchKeys(flat, 5.0f); // no length to scale: stays, without NaN
    EXPECT_EQ(flat.keys[1].time, 0.0f);

    // An empty path's last key time is 0.
    EXPECT_EQ(lastKeyTime(KeyedPath{}), 0.0f);
}

} // namespace
} // namespace dp

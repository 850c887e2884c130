/*
 * Pins curveValue to a table: each case gives a curve made by makeCurve from an easing value and
 * points of x, y and weight, an x, and the value expected within 1e-5. The cases show that x below
 * 0 or at or past 1 gives 0, that easing 0 interpolates linearly and ignores weights, and that
 * easing 1 eases between points with the weights moving the middle. A zero weight on either side
 * holds the left point's y, and an empty curve gives 0.
 */
#include "timeline/curve_eval.h"

#include <gtest/gtest.h>

namespace dp {
namespace {

Curve makeCurve(int32_t easing, std::initializer_list<CurvePoint> points) {
    Curve c;
    c.easing = easing;
    c.points = points;
    return c;
}

TEST(CurveValue, PinsTheFormula) {
    const Curve linear = makeCurve(0, {{0, 0, 1}, {1, 10, 1}});
    // A quarter of the way along: (3 − 2 × 0.25) × 0.25² × 10 = 1.5625.
    const Curve eased = makeCurve(1, {{0, 0, 1}, {1, 10, 1}});
    const Curve heavyLeft = makeCurve(1, {{0, 0, 3}, {1, 10, 1}});  // weights 1.5 and 0.5 after scaling
    const Curve heavyRight = makeCurve(1, {{0, 0, 1}, {1, 10, 3}}); // 0.5 and 1.5
    const Curve holdLeft = makeCurve(1, {{0, 2, 0}, {1, 10, 1}});
    const Curve zeroRight = makeCurve(1, {{0, 2, 1}, {1, 10, 0}});
    const Curve noWeights = makeCurve(1, {{0, 2, 0}, {1, 10, 0}});
    const Curve linearIgnoresWeights = makeCurve(0, {{0, 0, 5}, {1, 10, 1}});
    // At 0.75 the second segment, from (0.5, 4) to (1, 10), is half done: 4 + 0.5 × 6 = 7.
    const Curve three = makeCurve(0, {{0, 0, 1}, {0.5f, 4, 1}, {1, 10, 1}});
    const Curve single = makeCurve(1, {{0.3f, 7, 1}});
    // The slope is 4 / 0.4 = 10, so x = 0.1, which lies 0.1 before the first point, gives −1.
    const Curve lateStart = makeCurve(0, {{0.2f, 0, 1}, {0.6f, 4, 1}});
    const Curve none = makeCurve(1, {});
    struct Case {
        const char* what;
        const Curve* curve;
        float x;
        float value;
    } cases[] = {
        {"linear middle", &linear, 0.5f, 5.0f},
        {"at the first point", &linear, 0.0f, 0.0f},
        {"at the last point", &linear, 1.0f, 0.0f},
        {"below 0", &linear, -0.1f, 0.0f},
        {"above 1", &linear, 1.1f, 0.0f},
        {"eased middle", &eased, 0.5f, 5.0f},
        {"eased quarter", &eased, 0.25f, 1.5625f},
        {"heavy left delays", &heavyLeft, 0.5f, 10.0f * (3.0f - 2.0f * 0.125f) * 0.125f * 0.125f},
        {"heavy right hastens", &heavyRight, 0.5f, 10.0f * (3.0f - 2.0f * 0.875f) * 0.875f * 0.875f},
        {"left weight 0 holds", &holdLeft, 0.9f, 2.0f},
        {"right weight 0 holds too", &zeroRight, 0.9f, 2.0f},
        {"no weights hold", &noWeights, 0.5f, 2.0f},
        {"linear ignores weights", &linearIgnoresWeights, 0.5f, 5.0f},
        {"at an inner point", &three, 0.5f, 4.0f},
        {"second segment", &three, 0.75f, 7.0f},
        {"single point exactly", &single, 0.3f, 7.0f},
        {"single point elsewhere", &single, 0.2f, 0.0f},
        {"before the first point extrapolates", &lateStart, 0.1f, -1.0f},
        {"no points", &none, 0.5f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(curveValue(*c.curve, c.x), c.value, 1e-5f) << c.what;
}

} // namespace
} // namespace dp

/*
 * Evaluates a curve at x. It finds the segment whose right point is the first with a larger x,
 * then blends that segment's two y values, either linearly or, when easing is set, through a
 * smoothstep skewed by the points' weights.
 */
#include "timeline/curve_eval.h"

#include <cmath>

namespace dp {

float curveValue(const Curve& curve, float x) {
    const auto& points = curve.points;
    if (x < 0.0f || x > 1.0f || points.empty())
        return 0.0f;
    if (x == points[0].x)
        return points[0].y;
    std::size_t i = 1;
    // Stops at the first point whose x is strictly greater than x; for points at 0, 0.5 and 1 with
    // x = 0.5, i becomes 2 and the segment is 0.5..1.
    while (i < points.size() && !(x < points[i].x))
        ++i;
    if (i == points.size())
        return 0.0f;
    const CurvePoint& a = points[i - 1];
    const CurvePoint& b = points[i];
    float f = (x - a.x) / (b.x - a.x);
    float wa = a.weight;
    float wb = b.weight;
    // Normalises the weights to a mean of 1; weights 1 and 3 become 0.5 and 1.5, so g = 1 - (1 -
    // f)^3.
    float m = (wa + wb) * 0.5f;
    if (m > 0.0f) {
        wa = wa / m;
        wb = wb / m;
    }
    if (curve.easing == 0)
        return a.y * (1.0f - f) + b.y * f;
    // A heavier left point delays the change, a heavier right point hastens it.
    float g;
    if (wa == 0.0f)
        g = 0.0f;
    else if (wa > wb)
        g = wb == 0.0f ? 0.0f : std::pow(f, wa / wb);
    else
        g = 1.0f - std::pow(1.0f - f, wb / wa);
    // Smoothstep 3g² - 2g³, which has a flat start and end over the segment.
    float e = (3.0f - 2.0f * g) * g * g;
    return a.y * (1.0f - e) + b.y * e;
}

} // namespace dp

#pragma once
// Evaluation of curves: a scalar over an entry's progress 0..1.

#include "timeline/timeline_entry.h"

namespace dp {

// The curve's value at x; 0 outside 0..1, with no points, and at or beyond
// the last point's x.
float curveValue(const Curve& curve, float x);

} // namespace dp

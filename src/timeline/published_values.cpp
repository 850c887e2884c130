/*
 * Refreshes the per-frame, script-visible curve and path values from the demo's tracks. Each curve
 * entry is sampled at its progress through the entry, and each path entry at the time since its
 * start. The source maps are rebuilt on every call and hold pointers into the demo's entries, so
 * they stay usable only while those entries are neither moved nor destroyed.
 */
#include "timeline/published_values.h"

#include "core/runtime.h"
#include "timeline/curve_eval.h"
#include "timeline/demo.h"
#include "timeline/path_eval.h"

namespace dp {

void sampleCurvesAndPaths(Runtime& rt, const Demo& demo, float time) {
    auto& published = rt.get<PublishedValues>();
    published.curveSources.clear();
    published.pathSources.clear(); // the entries own what these point at
    for (const Track& track : demo.tracks) {
        for (const TimelineEntry& entry : track.entries) {
            if (entry.isCurve) {
                // For example, an entry from 10 to 14, sampled at time 11, evaluates its curve at
                // 0.25.
                published.curveSources[entry.name] = &entry.curve;
                // Not clamped: outside the entry's span the curve gives 0.
                published.curveValues[entry.name] =
                    curveValue(entry.curve, (time - entry.start) / (entry.end - entry.start));
            } else if (entry.isPath) {
                published.pathSources[entry.name] = &entry.cameraPath;
                published.pathValues[entry.name] = entry.cameraPath.keys.empty()
                                                       ? defaultKey().position
                                                       : pathPosition(entry.cameraPath, time - entry.start);
            }
        }
    }
}

} // namespace dp

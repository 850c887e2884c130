#pragma once
// Curve and path values published to scripts every frame, keyed by entry
// name. One instance per Runtime: rt.get<PublishedValues>().

#include <map>
#include <string>

#include "timeline/timeline_entry.h"

namespace dp {

class Runtime;

class Demo;

struct PublishedValues {
    std::map<std::string, float> curveValues;              // never emptied
    std::map<std::string, const Curve*> curveSources;      // emptied at every sampling
    std::map<std::string, D3DXVECTOR3> pathValues;
    std::map<std::string, const KeyedPath*> pathSources;    // emptied at every sampling
};

// Samples every curve at its entry's progress and every path at its entry's
// local time, over all entries in walk order (later names win).
void sampleCurvesAndPaths(Runtime& rt, const Demo& demo, float time);

} // namespace dp

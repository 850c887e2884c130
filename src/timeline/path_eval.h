#pragma once
// Evaluation of keyed paths (camera paths and paths) at a time t in seconds
// from the entry's start.

#include "timeline/timeline_entry.h"

namespace dp {

struct KeySegment {
    std::size_t a = 0; // key the segment starts at
    std::size_t b = 0; // key it ends at (a at either end of the list)
    float f = 0.0f;    // position in the segment, shaped by key a's interpolation
};

// The segment around t. The path must have at least one key.
KeySegment keySegment(const KeyedPath& path, float t);

D3DXVECTOR3 pathPosition(const KeyedPath& path, float t);
D3DXVECTOR3 pathUp(const KeyedPath& path, float t);
D3DXVECTOR3 pathTarget(const KeyedPath& path, float t);
float lastKeyTime(const KeyedPath& path);

// Rescales every key time so that the last one becomes lastKeyTime + offset.
void stretchKeys(KeyedPath& path, float offset);

} // namespace dp

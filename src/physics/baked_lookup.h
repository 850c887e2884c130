#pragma once
// Finding the keyframes around a time in a recorded track.
//
// The defining rule is a walk from the track's cursor (from keyframe 0 when
// the time lies before the cursor's): forward while keyframe times are at
// most the time, then one step back, clamped to the track. Trails look up
// many times going backwards, which would rescan from keyframe 0 each time,
// so tracks whose times ascend gallop forward from the cursor and search
// backwards by bisection, giving the walk's result exactly.

#include "physics/baked_recording.h"

#include <cstdint>

namespace dp {

struct BakedLookup {
    int32_t k0 = 0;
    int32_t k1 = 0;
    // Blend from k0 to k1: 0 at or before k0 (and when both share a time),
    // not limited above.
    float f = 0.0f;
};

// Both store k0 as the track's cursor. The track must hold a keyframe.
BakedLookup lookupBakedWalk(BakedTrack& track, float time);
BakedLookup lookupBaked(BakedTrack& track, float time);

} // namespace dp

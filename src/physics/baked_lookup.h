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

#include <algorithm>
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

namespace baked_detail {
// k0 = firstAfter - 1 clamped to the track, stored as the cursor; k1 and the
// blend as the walk defines them.
inline BakedLookup finishLookup(BakedTrack& track, int32_t firstAfter, float time) {
    const int32_t last = static_cast<int32_t>(track.size()) - 1;
    BakedLookup result;
    result.k0 = std::clamp(firstAfter - 1, 0, last);
    result.k1 = result.k0 < last ? result.k0 + 1 : result.k0;
    track.cursor = result.k0;
    const float t0 = track.times[static_cast<size_t>(result.k0)];
    const float t1 = track.times[static_cast<size_t>(result.k1)];
    if (t0 != time && t0 != t1)
        result.f = std::max(0.0f, (time - t0) / (t1 - t0));
    return result;
}
} // namespace baked_detail

// lookupBaked for a time no later than the previous lookup's on this track,
// which must be ascending, by stepping back from the cursor. Trails look up
// point after point going back in time, a keyframe or so apart; inline so
// that the loop over points keeps the cursor in a register. Same result as
// the walk: the cursor's keyframe is at most the previous time, the one after
// it later, so the last keyframe at most `time` lies at or before the cursor.
inline BakedLookup lookupBakedBack(BakedTrack& track, float time) {
    int32_t k = track.cursor;
    while (k > 0 && !(track.times[static_cast<size_t>(k)] <= time))
        --k;
    // Keyframe k is the last at most `time`, or keyframe 0 when none is
    // (clamped there either way).
    return baked_detail::finishLookup(track, k + 1, time);
}

} // namespace dp

#include "physics/baked_lookup.h"

#include <algorithm>
#include <cmath>

namespace dp {
namespace {

int32_t startOf(const BakedTrack& track, float time) {
    const int32_t size = static_cast<int32_t>(track.size());
    int32_t cursor = track.cursor;
    if (cursor < 0 || cursor >= size || time < track.times[static_cast<size_t>(cursor)])
        cursor = 0;
    return cursor;
}

} // namespace

BakedLookup lookupBakedWalk(BakedTrack& track, float time) {
    const int32_t size = static_cast<int32_t>(track.size());
    int32_t cursor = startOf(track, time);
    while (cursor < size && track.times[static_cast<size_t>(cursor)] <= time)
        ++cursor;
    return baked_detail::finishLookup(track, cursor, time);
}

BakedLookup lookupBaked(BakedTrack& track, float time) {
    if (!track.ascending || std::isnan(time))
        return lookupBakedWalk(track, time);
    const auto begin = track.times.begin();
    const size_t size = track.size();
    const int32_t cursor = track.cursor;
    // The first keyframe after `time` lies in [low, high], high when none
    // before it is.
    size_t low, high;
    if (cursor > 0 && static_cast<size_t>(cursor) < size && time < track.times[static_cast<size_t>(cursor)]) {
        // Back from the cursor. The walk would restart at keyframe 0, and on
        // ascending times finds the same keyframe: the first after `time`,
        // at or before the cursor. Trails step back a keyframe or two at a
        // time, so gallop backwards instead of bisecting from the start.
        high = static_cast<size_t>(cursor);
        size_t step = 1;
        while (true) {
            if (high < step) {
                low = 0;
                break;
            }
            const size_t probe = high - step;
            if (track.times[probe] <= time) {
                low = probe + 1;
                break;
            }
            high = probe;
            step *= 2;
        }
    } else {
        low = static_cast<size_t>(startOf(track, time));
        if (low == 0 && time < track.times[0]) {
            high = 0;
        } else {
            // times[low] <= time: gallop until a keyframe after it, or the end.
            size_t step = 1;
            high = low + step;
            while (high < size && track.times[high] <= time) {
                low = high;
                step *= 2;
                high = low + step;
            }
            high = std::min(high, size);
        }
    }
    const auto after = std::upper_bound(begin + static_cast<std::ptrdiff_t>(low),
                                        begin + static_cast<std::ptrdiff_t>(high), time);
    return baked_detail::finishLookup(track, static_cast<int32_t>(after - begin), time);
}

} // namespace dp

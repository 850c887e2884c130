#pragma once
// Collects the entries of a description file into tracks exactly where
// repeated Demo::addEntry calls would put them (sorted by start, equal starts
// in insertion order), and answers which entry a name finds at each moment
// (the last of that name in walk order), in logarithmic time per entry. A
// file with many entries in falling start order would otherwise cost a
// quadratic number of moves and index rebuilds.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "timeline/timeline_entry.h"

namespace dp {

class TimelineBuilder {
public:
    // Adds the entry to track `track` (>= 0).
    void add(int32_t track, TimelineEntry entry);
    // The entry the scene index would give for `name` now, or null.
    TimelineEntry* lastNamed(const std::string& name);
    // Appends the collected tracks, in order, to `tracks` and empties the builder.
    void finish(std::vector<Track>& tracks);

private:
    struct Key {
        float start;
        uint64_t sequence;
        bool operator<(const Key& o) const {
            return start < o.start || (!(o.start < start) && sequence < o.sequence);
        }
    };
    struct Where {
        int32_t track;
        Key key;
    };

    std::vector<std::map<Key, TimelineEntry>> tracks_;
    std::map<std::string, Where> lastByName_;
    uint64_t sequence_ = 0;
};

} // namespace dp

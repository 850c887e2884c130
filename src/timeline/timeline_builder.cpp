/*
 * Places entries into per-track ordered maps keyed by (start, insertion sequence). lastByName_
 * records where the latest entry of each name sits in walk order, so lastNamed costs two map
 * lookups. finish moves the entries out in key order, which is start order with ties broken by
 * insertion.
 */
#include "timeline/timeline_builder.h"

#include <utility>

namespace dp {

void TimelineBuilder::add(int32_t track, TimelineEntry entry) {
    // All tracks up to the given index are created, so a track with no entries still appears in
    // finish's output.
    if (tracks_.size() < static_cast<std::size_t>(track) + 1)
        tracks_.resize(static_cast<std::size_t>(track) + 1);
    // sequence_ counts across all tracks, so within any one track it orders equal starts by
    // insertion.
    Key key{entry.start, sequence_++};
    Where here{track, key};
    auto [it, inserted] = lastByName_.try_emplace(entry.name, here);
    if (!inserted) {
        // Walk order: by track, then by start, equal starts by insertion.
        const Where& was = it->second;
        if (track > was.track || (track == was.track && was.key < key))
            it->second = here;
    }
    tracks_[static_cast<std::size_t>(track)].emplace(key, std::move(entry));
}

TimelineEntry* TimelineBuilder::lastNamed(const std::string& name) {
    auto it = lastByName_.find(name);
    if (it == lastByName_.end())
        return nullptr;
    auto& track = tracks_[static_cast<std::size_t>(it->second.track)];
    auto entry = track.find(it->second.key);
    return entry == track.end() ? nullptr : &entry->second;
}

void TimelineBuilder::finish(std::vector<Track>& tracks) {
    for (auto& built : tracks_) {
        Track track;
        track.entries.reserve(built.size());
        for (auto& [key, entry] : built)
            track.entries.push_back(std::move(entry));
        tracks.push_back(std::move(track));
    }
    // sequence_ is not reset, because keys only need to be ordered, not dense.
    tracks_.clear();
    lastByName_.clear();
}

} // namespace dp

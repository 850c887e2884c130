/*
 * Sets up the demo's default timeline and keeps sceneIndex, which maps an entry name to its
 * (track, position), in step with tracks. A new Demo starts with one track that holds a 0–45 s
 * camera-path entry, and it becomes the runtime's demo only if none is set yet. On destruction it
 * clears that link only while the link still points at itself. Entries stay sorted by start within
 * each track, and every insertion rebuilds the whole index.
 */
#include "timeline/demo.h"

#include "core/runtime.h"

namespace dp {

// Two default keys, the second moved to 30 s, which gives one segment from 0 to 30 s with
// targetMode 1.
KeyedPath defaultCameraPath() {
    KeyedPath path;
    path.targetMode = 1;
    path.keys.push_back(defaultKey());
    path.keys.push_back(defaultKey());
    path.keys[1].time = 30.0f;
    return path;
}

namespace {
TimelineEntry demoPathEntry() {
    TimelineEntry entry;
    entry.name = "DemoPath";
    entry.scripletName = "DemoPath";
    entry.start = 0.0f;
    entry.end = 45.0f;
    entry.isCameraPath = true;
    return entry;
}
} // namespace

// The backend is only pointed to here, not owned, so it must outlive the demo.
Demo::Demo(Runtime& rt, DemoBackend& backend) : rt_(rt), backend_(&backend) {
    fallbackEntry.name = "NoScene";
    fallbackEntry.scripletName = "NoScriplet";
    tracks.emplace_back();
    tracks[0].entries.push_back(demoPathEntry());
    rebuildSceneIndex();
    if (!rt_.demo)
        rt_.demo = this;
}

Demo::~Demo() {
    if (rt_.demo == this)
        rt_.demo = nullptr;
}

Demo::Location Demo::findEntry(const std::string& name) const {
    auto it = sceneIndex.find(name);
    // An unknown name yields notFound, which is (-1, -1).
    return it == sceneIndex.end() ? notFound : it->second;
}

// Any out-of-range track or position returns the single shared fallbackEntry, so writes through
// such a lookup all land in that one entry.
TimelineEntry& Demo::entryAt(int32_t track, int32_t position) {
    if (track < 0 || static_cast<std::size_t>(track) >= tracks.size())
        return fallbackEntry;
    auto& entries = tracks[static_cast<std::size_t>(track)].entries;
    if (position < 0 || static_cast<std::size_t>(position) >= entries.size())
        return fallbackEntry;
    return entries[static_cast<std::size_t>(position)];
}

int32_t Demo::addEntry(int32_t track, TimelineEntry entry) {
    if (track < 0)
        track = 0;
    // A negative track is clamped to 0, and empty tracks are appended until the requested one
    // exists.
    while (tracks.size() < static_cast<std::size_t>(track) + 1)
        tracks.emplace_back();
    auto& entries = tracks[static_cast<std::size_t>(track)].entries;
    std::size_t position = 0;
    // Insertion goes after every entry with an equal start; for starts 0, 5, 5, 9 a new entry at 5
    // goes to position 3. Later inserts can shift the position that is returned.
    while (position < entries.size() && !(entries[position].start > entry.start))
        ++position;
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
    rebuildSceneIndex();
    return static_cast<int32_t>(position);
}

// With duplicate names, the later track and position overwrite the earlier ones, so the index
// holds the last entry of each name in walk order.
void Demo::rebuildSceneIndex() {
    sceneIndex.clear();
    for (std::size_t t = 0; t < tracks.size(); ++t)
        for (std::size_t p = 0; p < tracks[t].entries.size(); ++p)
            sceneIndex[tracks[t].entries[p].name] = {static_cast<int32_t>(t), static_cast<int32_t>(p)};
}

// Checks only that the scene name is in the timeline; the backend runs the function.
void Demo::execSceneFunc(const std::string& sceneName, const std::string& functionName) {
    if (sceneIndex.find(sceneName) == sceneIndex.end())
        return;
    backend_->callFunction(functionName, sceneName);
}

} // namespace dp

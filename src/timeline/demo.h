#pragma once
// The demo: the timeline read from the description file, and its playback.
// One per Runtime; Runtime::demo points at it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "timeline/demo_backend.h"
#include "timeline/timeline_entry.h"

namespace dp {

class Runtime;
class ScriptHost;

class Demo {
public:
    using Location = std::pair<int32_t, int32_t>; // (track number, position)

    // Uses the Runtime's database and the given script host.
    Demo(Runtime& rt, ScriptHost& host);
    // Uses any backend (tests, the load fuzzer); the backend must outlive the demo.
    Demo(Runtime& rt, DemoBackend& backend);
    ~Demo();
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    // Reads the named description file through the backend and replaces the timeline.
    bool load(const std::string& fileName);
    // The same from text already in memory.
    bool loadFromText(std::string_view text);

    Location findEntry(const std::string& name) const;
    TimelineEntry& entryAt(int32_t track, int32_t position);
    int32_t addEntry(int32_t track, TimelineEntry entry);

    // Runs every scene's init() while the loading bar advances. False when
    // the loading screen reports a cancel: the scenes not reached yet stay
    // uninitialised and the caller ends the run.
    bool start();
    // One frame: samples curves and paths, runs the four passes.
    void renderFrame();

    // Draws one loading-screen frame at a fraction 0..1; called by start().
    // The application shell installs it; without one nothing is drawn. It
    // returns false when the viewer cancels the loading.
    std::function<bool(float)> loadingScreen;

    // Runs a function of a scene's scriplet by name (execSceneFunc); nothing
    // happens for a name that is not in the timeline.
    void execSceneFunc(const std::string& sceneName, const std::string& functionName);

    DemoBackend& backend() { return *backend_; }
    Runtime& runtime() { return rt_; }

    std::vector<Track> tracks;
    std::map<std::string, float> timeTags;
    std::map<std::string, Location> sceneIndex;
    bool busy = false;
    int32_t clearColour[3] = {0, 0, 64};
    D3DXMATRIX baseWorld = identityMatrix();
    const Location notFound{-1, -1};
    TimelineEntry fallbackEntry;

private:
    void rebuildSceneIndex();
    bool readSceneParameters(class DescriptionTokens& tokens, class TimelineBuilder& builder,
                             const std::string& name, int32_t parameterCount);

    // Playback helpers (demo_playback.cpp).
    void setSceneContext(const TimelineEntry& entry, float time);
    void guardedCall(const TimelineEntry& entry, EntryPoint point);
    void callWithSceneTransform(const TimelineEntry& entry, EntryPoint point);
    void resolveTaggedBounds(TimelineEntry& entry);
    template <class F> void forEachEntry(F&& f);

    Runtime& rt_;
    std::unique_ptr<DemoBackend> ownedBackend_;
    DemoBackend* backend_;
    bool statesCaptured_ = false;
};

} // namespace dp

#pragma once
// Maker mode's playback controls as plain logic: which key does what, and
// the seek arithmetic behind each command. No window, device or clock of its
// own: it is given the demo time of the frame and answers with requests
// (seek to a time, pause, take a screenshot, reload) that the tool session
// carries out through the frame loop's seek request. Tests drive it with
// key presses and times alone.

#include "platform/os/tool_input.h"

#include <optional>
#include <string>
#include <vector>

namespace dp {

class Demo;

enum class ToolCommand {
    None,
    TogglePause,
    SeekBackSecond,
    SeekForwardSecond,
    SeekBackTenSeconds,
    SeekForwardTenSeconds,
    PreviousScene,
    NextScene,
    StepBack,
    StepForward,
    Home,
    Reload,
    Screenshot,
    ToggleLoop,
    MarkLoopStart,
    MarkLoopEnd,
    ToggleOverlay,
    ToggleHelp,
};

// The key table: Space pause; Left/Right ±1 s (with Shift ±10 s);
// PageUp/PageDown scene starts; ',' '.' frame steps; Home; F5 reload;
// F12 screenshot; L loop; '[' ']' loop marks; Tab overlay; F1 key help.
ToolCommand commandFor(const ToolKeyPress& press);
// One line per key for the overlay's help.
const std::vector<std::string>& keyHelpLines();

// What the tool needs to know about the timeline.
struct TimelineSummary {
    std::vector<float> sceneStarts; // ascending, each once
    float end = 0.0f;               // the latest scene end (or start) on the timeline
};
TimelineSummary summariseTimeline(const Demo& demo);

// The seek arithmetic, each a pure function of the frame's demo time.
// ±seconds, never below 0; a forward seek stops at the timeline's end
// (a demo already past it stays where it is).
float seekBy(float now, float seconds, float end);
// One frame step from the nearest frame of the grid (frame k at k·step),
// so repeated steps never drift with the clock's millisecond rounding.
float stepBy(float now, int frames, double step);
// The last scene start before `now` (a start less than a quarter second
// behind counts as the current scene, so pressing twice goes further back);
// 0 when there is none.
float previousSceneStart(const TimelineSummary& timeline, float now);
// The first scene start after `now`; none past the last one.
std::optional<float> nextSceneStart(const TimelineSummary& timeline, float now);

// What the session must do after a command or a frame.
struct ToolRequests {
    std::optional<float> seekTo;
    bool pauseChanged = false; // paused() has flipped
    bool screenshot = false;
    bool reloadAll = false;
};

class ToolControls {
public:
    // `frameStep`: the --fps step, or 1/60 s without it.
    explicit ToolControls(double frameStep) : step_(frameStep) {}

    void setTimeline(TimelineSummary timeline) { timeline_ = std::move(timeline); }
    const TimelineSummary& timeline() const { return timeline_; }

    // A key pressed while the frame at `now` was shown.
    ToolRequests press(const ToolKeyPress& key, float now) { return apply(commandFor(key), now); }
    ToolRequests apply(ToolCommand command, float now);
    // Every frame: the loop range sends the playback back to its start once
    // the end is reached.
    ToolRequests frame(float now);
    // The overlay's scrub cursor.
    ToolRequests scrubTo(float time);

    bool paused() const { return paused_; }
    bool overlayVisible() const { return overlay_; }
    bool helpVisible() const { return help_; }
    bool looping() const { return looping_; }
    std::optional<float> loopStart() const { return loopStart_; }
    std::optional<float> loopEnd() const { return loopEnd_; }
    double frameStep() const { return step_; }
    // The last thing the controls have to say ("loop needs [ before ]").
    const std::string& message() const { return message_; }

private:
    double step_;
    TimelineSummary timeline_;
    bool paused_ = false;
    bool overlay_ = true;
    bool help_ = false;
    bool looping_ = false;
    std::optional<float> loopStart_, loopEnd_;
    std::string message_;
};

} // namespace dp

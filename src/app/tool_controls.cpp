/*
 * Turns key presses into commands and commands into requests, keeping the pause, loop marks,
 * overlay and help switches and the last message as ToolControls state. summariseTimeline builds
 * the sorted scene starts and the end time that the seek helpers read through timeline_. apply
 * handles one command at the frame's demo time, frame re-checks the loop range once per frame, and
 * scrubTo turns a dragged cursor time into a seek. Nothing here moves time itself: every jump
 * comes back as seekTo in ToolRequests for the caller to carry out.
 */
#include "app/tool_controls.h"

#include "timeline/demo.h"

#include <algorithm>
#include <cmath>

namespace dp {
namespace {

// A scene start this close behind the playback counts as "this scene".
constexpr float kSceneStartGrace = 0.25f;
// A start this close ahead is the one being shown, not the next.
constexpr float kSameTime = 0.001f;

} // namespace

// A key with no case in this switch reaches the final return, so it maps to None and apply leaves
// every state untouched.
ToolCommand commandFor(const ToolKeyPress& press) {
    switch (press.key) {
    case ToolKey::Space: return ToolCommand::TogglePause;
    case ToolKey::Left: return press.shift ? ToolCommand::SeekBackTenSeconds : ToolCommand::SeekBackSecond;
    case ToolKey::Right: return press.shift ? ToolCommand::SeekForwardTenSeconds : ToolCommand::SeekForwardSecond;
    case ToolKey::PageUp: return ToolCommand::PreviousScene;
    case ToolKey::PageDown: return ToolCommand::NextScene;
    case ToolKey::Comma: return ToolCommand::StepBack;
    case ToolKey::Period: return ToolCommand::StepForward;
    case ToolKey::Home: return ToolCommand::Home;
    case ToolKey::F1: return ToolCommand::ToggleHelp;
    case ToolKey::F5: return ToolCommand::Reload;
    case ToolKey::F12: return ToolCommand::Screenshot;
    case ToolKey::L: return ToolCommand::ToggleLoop;
    case ToolKey::BracketLeft: return ToolCommand::MarkLoopStart;
    case ToolKey::BracketRight: return ToolCommand::MarkLoopEnd;
    case ToolKey::Tab: return ToolCommand::ToggleOverlay;
    }
    return ToolCommand::None;
}

const std::vector<std::string>& keyHelpLines() {
    static const std::vector<std::string> lines = {
        "Space        pause / resume",
        "Left Right   -1 s / +1 s (Shift: 10 s)",
        "PgUp PgDn    previous / next scene start",
        ", .          frame back / forward (paused)",
        "Home         back to 0",
        "[ ] L        loop marks, loop on / off",
        "F5           reload everything",
        "F12          screenshot to shots/",
        "Tab          overlay on / off",
        "F1           this help",
        "Esc          quit",
    };
    return lines;
}

TimelineSummary summariseTimeline(const Demo& demo) {
    TimelineSummary summary;
    for (const Track& track : demo.tracks) {
        for (const TimelineEntry& entry : track.entries) {
            // Only scenes with a finite start at or after 0 count. An end of -1 marks an entry
            // with no end, which the overlay draws out to the ruler's edge, so it never raises
            // end.
            if (!entry.isScene() || !std::isfinite(entry.start) || entry.start < 0.0f)
                continue;
            summary.sceneStarts.push_back(entry.start);
            summary.end = std::max(summary.end, entry.start);
            if (std::isfinite(entry.end) && entry.end != -1.0f)
                summary.end = std::max(summary.end, entry.end);
        }
    }
    // Sorting and then dropping duplicates means two tracks starting scenes at 12.0 give a single
    // 12.0, so NextScene never stops twice at the same time.
    std::sort(summary.sceneStarts.begin(), summary.sceneStarts.end());
    summary.sceneStarts.erase(std::unique(summary.sceneStarts.begin(), summary.sceneStarts.end()),
                              summary.sceneStarts.end());
    return summary;
}

// With now 5, +10 s and end 12, the target is min(15, max(5, 12)) = 12. With now 20 past an end of
// 12, it is min(30, 20) = 20, so the demo stays put. With now 0.4 and -1 s, -0.6 is raised to 0.
float seekBy(float now, float seconds, float end) {
    float target = now + seconds;
    if (seconds > 0.0f)
        target = std::min(target, std::max(now, end));
    return std::max(target, 0.0f);
}

float stepBy(float now, int frames, double step) {
    // Rounding snaps a reading that is a little off the grid back onto it. With step 1/60 and now
    // 0.5, 30 + 1 = frame 31, so 0.5167 s. Frame numbers below 0 give 0.
    double frame = std::round(static_cast<double>(now) / step) + frames;
    return static_cast<float>(std::max(frame, 0.0) * step);
}

float previousSceneStart(const TimelineSummary& timeline, float now) {
    float found = 0.0f;
    // sceneStarts ascends, so the last start that passes is the nearest one. With starts {0, 10,
    // 20}, now 10.1 gives 0, because 10 counts as the current scene. Now 10.3 gives 10.
    for (float start : timeline.sceneStarts)
        if (start < now - kSceneStartGrace)
            found = start;
    return found;
}

std::optional<float> nextSceneStart(const TimelineSummary& timeline, float now) {
    // With starts {0, 10, 20} and now 10.0, the start at 10 is the scene on screen and is skipped,
    // so the result is 20.
    for (float start : timeline.sceneStarts)
        if (start > now + kSameTime)
            return start;
    return std::nullopt;
}

ToolRequests ToolControls::apply(ToolCommand command, float now) {
    ToolRequests requests;
    switch (command) {
    case ToolCommand::None: break;
    case ToolCommand::TogglePause:
        // Only the flag flips here. pauseChanged tells the session to stop or resume the clock and
        // the music to match.
        paused_ = !paused_;
        requests.pauseChanged = true;
        break;
    case ToolCommand::SeekBackSecond: requests.seekTo = seekBy(now, -1.0f, timeline_.end); break;
    case ToolCommand::SeekForwardSecond: requests.seekTo = seekBy(now, 1.0f, timeline_.end); break;
    case ToolCommand::SeekBackTenSeconds: requests.seekTo = seekBy(now, -10.0f, timeline_.end); break;
    case ToolCommand::SeekForwardTenSeconds: requests.seekTo = seekBy(now, 10.0f, timeline_.end); break;
    case ToolCommand::PreviousScene: requests.seekTo = previousSceneStart(timeline_, now); break;
    // Past the last scene start this is empty, so no seek is requested.
    case ToolCommand::NextScene: requests.seekTo = nextSceneStart(timeline_, now); break;
    case ToolCommand::StepBack:
    case ToolCommand::StepForward:
        // Stepping is for a still picture; while playing it would be lost
        // in the next frame's advance.
        if (paused_)
            requests.seekTo = stepBy(now, command == ToolCommand::StepBack ? -1 : 1, step_);
        else
            message_ = "frame steps work while paused (Space)";
        break;
    case ToolCommand::Home: requests.seekTo = 0.0f; break;
    case ToolCommand::Reload: requests.reloadAll = true; break;
    case ToolCommand::Screenshot: requests.screenshot = true; break;
    // The marks can be set in either order. ToggleLoop and frame check that start < end before
    // using them.
    case ToolCommand::MarkLoopStart: loopStart_ = now; break;
    case ToolCommand::MarkLoopEnd: loopEnd_ = now; break;
    case ToolCommand::ToggleLoop:
        if (looping_) {
            looping_ = false;
        } else if (!loopStart_ || !loopEnd_ || !(*loopStart_ < *loopEnd_)) {
            message_ = "loop needs a start mark [ before an end mark ]";
        } else {
            looping_ = true;
            message_.clear();
            // Playback inside the range goes on from where it is. Outside it, playback jumps to
            // the start mark.
            if (now < *loopStart_ || now >= *loopEnd_)
                requests.seekTo = *loopStart_;
        }
        break;
    case ToolCommand::ToggleOverlay: overlay_ = !overlay_; break;
    case ToolCommand::ToggleHelp: help_ = !help_; break;
    }
    return requests;
}

ToolRequests ToolControls::frame(float now) {
    ToolRequests requests;
    // The checks are repeated because a mark can still be moved while looping is on. A start moved
    // to or past the end stops the jumps, yet looping_ stays true. Reaching or passing the end
    // mark jumps back to the start.
    if (looping_ && loopStart_ && loopEnd_ && *loopStart_ < *loopEnd_ && now >= *loopEnd_)
        requests.seekTo = *loopStart_;
    return requests;
}

ToolRequests ToolControls::scrubTo(float time) {
    ToolRequests requests;
    // NaN or infinity gives 0, and a negative time is raised to 0.
    requests.seekTo = std::max(0.0f, std::isfinite(time) ? time : 0.0f);
    return requests;
}

} // namespace dp

#pragma once
// Maker mode (--tool) during playback: after each frame is drawn (and after
// screenshots and capture have their copy), the session reads the keys and
// the pointer, carries out what the controls ask (seeks through the frame
// loop's seek request, pause, F12 screenshots, reloads), applies settled
// file changes (--watch) and draws the overlay on top of the frame.

#include "app/frame_loop.h"
#include "app/frame_output.h"
#include "app/tool_clock.h"
#include "app/tool_controls.h"
#include "platform/os/tool_input.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dp {

class Runtime;
class Demo;
class LiveReload;
class ToolOverlay;

struct ToolSessionOptions {
    double frameStep = 1.0 / 60.0; // the --fps step, or 1/60 s
    std::string shotsDirectory = "shots";
    BackBufferReader readBackBuffer;
    bool overlay = true; // false: no ImGui at all (the trace device cannot draw it)
};

// What the overlay shows besides the controls' state.
struct ToolStatus {
    static constexpr size_t kFrameTimes = 240;
    static constexpr size_t kLogLines = 10;
    std::deque<float> frameMs;        // the last frames' wall-clock times, oldest first
    std::deque<std::string> logLines; // the last script log and script error lines
    std::string reload;               // the last reload's outcome
    std::string message;              // the last thing the session had to say
    float demoTime = 0.0f;

    void addLogLine(std::string line);
};

class ToolSession {
public:
    ToolSession(Runtime& rt, Demo& demo, ToolInput& input, PausableClock& clock, ToolSessionOptions options);
    ~ToolSession();
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;

    // Live reload of a data set directory (--watch); null to turn it off.
    void setLiveReload(std::unique_ptr<LiveReload> reload);
    LiveReload* liveReload() { return reload_.get(); }

    // The frame loop's framePresenting hook.
    void frameShown(IDirect3DDevice9* device, const FrameInfo& frame);

    ToolControls& controls() { return controls_; }
    Runtime& runtime() { return rt_; }
    ToolStatus& status() { return status_; }
    // Screenshots written with F12, in order.
    const std::vector<std::string>& shots() const { return shots_; }

    // Tests: called after the overlay is drawn, before the frame is presented.
    std::function<void(IDirect3DDevice9*, const FrameInfo&)> overlayDrawn;

    // Carries out requests as if they came from a key.
    void perform(const ToolRequests& requests, IDirect3DDevice9* device, float now);

private:
    void seek(float seconds);
    void setPaused(bool paused);
    void takeScreenshot(IDirect3DDevice9* device, float now);
    void reloadAll();
    void afterReload();

    Runtime& rt_;
    Demo& demo_;
    ToolInput& input_;
    PausableClock& clock_;
    ToolSessionOptions options_;
    ToolControls controls_;
    ToolStatus status_;
    std::unique_ptr<LiveReload> reload_;
    std::unique_ptr<ToolOverlay> overlay_;
    std::vector<std::string> shots_;
    std::chrono::steady_clock::time_point lastFrame_{};
    bool timed_ = false;
};

} // namespace dp

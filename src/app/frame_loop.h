#pragma once
// The frame loop: clear, demo time from the clock, one timeline frame, the
// seek request, present, then the end request and Escape.
//
// The demo time of a frame is always (now - startTick) / 1000; a seek only
// moves startTick. With the system clock nothing slows or stops the clock;
// with the fixed-step clock frame k is at k / fps seconds.

#include "platform/d3d9/d3d9.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace dp {

class Runtime;

class Clock;
class KeyState;

struct FrameLoopLimits {
    double startSeconds = 0.0;              // a seek before the first frame
    std::optional<double> durationSeconds;  // playing time (clock time since the loop began)
    std::optional<int64_t> frames;          // frames drawn
};

struct FrameInfo {
    int64_t index = 0;     // 0 for the first frame
    float demoTime = 0.0f; // what the scriplets were given
};

struct FrameLoopHooks {
    // First thing in every frame, before the clear (the music's output
    // starts at frame 0 and catches up with the clock every frame).
    std::function<void(int64_t frameIndex)> frameStarting;
    // One timeline frame (Demo::renderFrame).
    std::function<void()> renderFrame;
    // Receives the demo time before renderFrame (ScriptHost::time).
    std::function<void(float)> setTime;
    // After the frame is drawn, before it is presented (screenshots, capture).
    std::function<void(const FrameInfo&)> frameDrawn;
    // After frameDrawn, before the seek request is honoured and the frame
    // presented: maker mode's keys, seeks and overlay, which so never reach
    // screenshots or capture.
    std::function<void(const FrameInfo&)> framePresenting;
};

// Runs until the end request, Escape, or a limit. Returns the number of
// frames drawn.
int64_t runFrameLoop(Runtime& rt, IDirect3DDevice9* device, Clock& clock, KeyState& keys,
                     const FrameLoopLimits& limits, const FrameLoopHooks& hooks);

// The demo time for a clock reading: (now - startTick) / 1000 as a signed
// 32-bit millisecond difference when both are whole milliseconds (the
// system clock wraps after 49 days), else the plain difference.
float demoTimeAt(double now, double startTick);

} // namespace dp

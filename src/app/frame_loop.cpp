/*
 * Drives rendering frame by frame against a Clock, deriving each frame's demo time from a start
 * tick that only --start and seeks move. Inside a frame the hooks run in a fixed order. The
 * runtime's seek flag is honoured after the hooks, and its end flag is checked after present.
 */
#include "app/frame_loop.h"

#include "core/runtime.h"
#include "platform/os/clock.h"
#include "platform/os/key_state.h"

#include <cmath>

namespace dp {
namespace {

bool whole(double value) { return std::floor(value) == value; }

// startTick = now - seconds * 1000 truncated towards zero.
double rebase(double now, float seconds) { return now - std::trunc(static_cast<double>(seconds) * 1000.0); }

} // namespace

float demoTimeAt(double now, double startTick) {
    double elapsed = now - startTick;
    // The 9e15 bound keeps both values exact in a double and within int64. With a wrapped reading,
    // now 100 and startTick 4294967196 give a uint32 difference of 200, so 0.2 seconds.
    if (whole(now) && whole(startTick) && std::fabs(elapsed) < 9.0e15) {
        auto difference = static_cast<uint32_t>(static_cast<int64_t>(now) - static_cast<int64_t>(startTick));
        elapsed = static_cast<double>(static_cast<int32_t>(difference));
    }
    return static_cast<float>(elapsed / 1000.0);
}

int64_t runFrameLoop(Runtime& rt, IDirect3DDevice9* device, Clock& clock, KeyState& keys,
                     const FrameLoopLimits& limits, const FrameLoopHooks& hooks) {
    double startTick = clock.milliseconds();
    // Duration is measured from here, so neither --start nor a seek changes when it ends.
    const double loopStart = startTick;
    if (limits.startSeconds > 0.0)
        startTick = rebase(startTick, static_cast<float>(limits.startSeconds));
    // Escape held at entry returns 0 before any hook or draw.
    if (keys.escapeDown())
        return 0;

    int64_t drawn = 0;
    for (;;) {
        // Limits are tested before drawing, so --frames N draws exactly N frames.
        if (limits.frames && drawn >= *limits.frames)
            break;
        if (limits.durationSeconds && clock.milliseconds() - loopStart >= *limits.durationSeconds * 1000.0)
            break;

        if (hooks.frameStarting)
            hooks.frameStarting(drawn);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(0, 0, 0, 0), 1.0f, 0);
        FrameInfo info;
        info.index = drawn;
        info.demoTime = demoTimeAt(clock.milliseconds(), startTick);
        if (hooks.setTime)
            hooks.setTime(info.demoTime);
        if (hooks.renderFrame)
            hooks.renderFrame();
        if (hooks.frameDrawn)
            hooks.frameDrawn(info);
        if (hooks.framePresenting)
            hooks.framePresenting(info);

        if (rt.seekRequested) {
            // The frame just drawn keeps its old time; only the next frame sees the seek.
            startTick = rebase(clock.milliseconds(), rt.seekSeconds);
            rt.seekRequested = false;
        }
        device->Present(nullptr, nullptr, nullptr, nullptr);
        clock.frameDone();
        ++drawn;
        // End and Escape are checked after present, so the last frame is shown and counted.
        if (rt.endRequested)
            break;
        if (keys.escapeDown())
            break;
    }
    return drawn;
}

} // namespace dp

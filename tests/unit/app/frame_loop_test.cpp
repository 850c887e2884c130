#include "app/frame_loop.h"
#include "app/frame_output.h"
#include "core/runtime.h"
#include "platform/d3d9/trace/trace_device.h"
#include "platform/os/clock.h"
#include "platform/os/key_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

struct LoopRun {
    std::vector<float> times;
    int64_t frames = 0;
    UINT presents = 0;
};

LoopRun runLoop(const dp::FrameLoopLimits& limits, const std::function<void(Runtime&, int)>& duringFrame = {},
                bool escapeAtStart = false, double fps = 10.0) {
    LoopRun run;
    Runtime rt;
    TraceDevice* device = createTraceDevice(32, 32);
    dp::FixedStepClock clock(fps);
    dp::FixedKeyState keys(escapeAtStart);
    dp::FrameLoopHooks hooks;
    hooks.setTime = [&](float t) { run.times.push_back(t); };
    hooks.renderFrame = [&] {
        if (duringFrame)
            duringFrame(rt, static_cast<int>(run.times.size()) - 1);
    };
    run.frames = dp::runFrameLoop(rt, device, clock, keys, limits, hooks);
    run.presents = device->presentCount();
    device->Release();
    return run;
}

TEST(FrameLoop, FixedStepFramesAndLimits) {
    dp::FrameLoopLimits limits;
    limits.frames = 4;
    LoopRun run = runLoop(limits);
    EXPECT_EQ(run.frames, 4);
    EXPECT_EQ(run.presents, 4u);
    EXPECT_EQ(run.times, (std::vector<float>{0.0f, 0.1f, 0.2f, 0.3f}));

    dp::FrameLoopLimits duration;
    duration.durationSeconds = 0.25;
    EXPECT_EQ(runLoop(duration).frames, 3);  // 0, 0.1, 0.2

    dp::FrameLoopLimits start;
    start.startSeconds = 2.5;
    start.frames = 2;
    EXPECT_EQ(runLoop(start).times, (std::vector<float>{2.5f, 2.6f}));
}

TEST(FrameLoop, EndRequestStopsAfterThePresent) {
    dp::FrameLoopLimits limits;
    limits.frames = 100;
    LoopRun run = runLoop(limits, [](Runtime& rt, int frame) {
        if (frame == 2)
            rt.endRequested = true;
    });
    EXPECT_EQ(run.frames, 3);
    EXPECT_EQ(run.presents, 3u);  // the frame that asked is still shown
}

TEST(FrameLoop, EscapeHeldAtTheStartDrawsNothing) {
    dp::FrameLoopLimits limits;
    limits.frames = 5;
    LoopRun run = runLoop(limits, {}, true);
    EXPECT_EQ(run.frames, 0);
    EXPECT_EQ(run.presents, 0u);
}

TEST(FrameLoop, SeekRebasesTheClockFromTheNextFrame) {
    dp::FrameLoopLimits limits;
    limits.frames = 4;
    // A seek made during frame 1 (at 0.1) to 5 s: frame 2 shows 5 s plus
    // the one step that passed since, and time goes on from there.
    LoopRun run = runLoop(limits, [](Runtime& rt, int frame) {
        if (frame == 1) {
            rt.seekSeconds = 5.0f;
            rt.seekRequested = true;
        }
    });
    ASSERT_EQ(run.times.size(), 4u);
    EXPECT_FLOAT_EQ(run.times[1], 0.1f);
    EXPECT_FLOAT_EQ(run.times[2], 5.1f);
    EXPECT_FLOAT_EQ(run.times[3], 5.2f);
    // A seek truncates to whole milliseconds.
    LoopRun fine = runLoop(limits, [](Runtime& rt, int frame) {
        if (frame == 0) {
            rt.seekSeconds = 1.0009f;
            rt.seekRequested = true;
        }
    });
    EXPECT_FLOAT_EQ(fine.times[1], 1.1f);
}

TEST(FrameLoop, DemoTimeUsesSignedMillisecondDifferences) {
    EXPECT_FLOAT_EQ(dp::demoTimeAt(1500.0, 500.0), 1.0f);
    // The system clock wraps after 2^32 ms; the difference stays small.
    EXPECT_FLOAT_EQ(dp::demoTimeAt(100.0, 4294967196.0), 0.2f);
    // A seek forward moves the start tick below zero.
    EXPECT_FLOAT_EQ(dp::demoTimeAt(1000.0, -4000.0), 5.0f);
    EXPECT_FLOAT_EQ(dp::demoTimeAt(250.0, 0.0), 0.25f);
}

TEST(FrameOutput, ScreenshotTakesTheFirstFrameThatReachedItsTime) {
    std::string dir = ::testing::TempDir() + "frame_output_test";
    std::filesystem::remove_all(dir);
    std::vector<float> readAt;
    float current = 0.0f;
    dp::BackBufferReader reader = [&](IDirect3DDevice9*, dp::RgbaImage& image) {
        readAt.push_back(current);
        image.width = 2;
        image.height = 2;
        image.pixels.assign(16, 7);
        return true;
    };
    dp::FrameOutput output({{0.25, dir + "/b.png"}, {0.0, dir + "/a.png"}, {0.2, dir + "/c.png"},
                            {9.0, dir + "/never.png"}},
                           "", reader);
    for (int k = 0; k < 5; ++k) {
        current = static_cast<float>(k) * 0.1f;
        dp::FrameInfo frame{k, current};
        output.frameDrawn(nullptr, frame);
    }
    // 0.2f * 1 is a hair below 0.2 in float; the request still matches that frame.
    EXPECT_EQ(output.written(), (std::vector<std::string>{dir + "/a.png", dir + "/c.png", dir + "/b.png"}));
    ASSERT_EQ(readAt.size(), 3u);
    EXPECT_FLOAT_EQ(readAt[1], 0.2f);
    EXPECT_FLOAT_EQ(readAt[2], 0.3f);
    ASSERT_EQ(output.problems().size(), 1u);
    EXPECT_EQ(output.problems()[0], "no frame reached demo time 9 for " + dir + "/never.png");
    EXPECT_TRUE(std::filesystem::exists(dir + "/c.png"));
    std::filesystem::remove_all(dir);
}

TEST(FrameOutput, CaptureNumbersEveryFrameAndReportsFailures) {
    std::string dir = ::testing::TempDir() + "frame_capture_test";
    std::filesystem::remove_all(dir);
    int calls = 0;
    dp::FrameOutput output({}, dir, [&](IDirect3DDevice9*, dp::RgbaImage& image) {
        ++calls;
        if (calls == 2)
            return false;  // a frame that can't be read
        image.width = 1;
        image.height = 1;
        image.pixels.assign(4, 1);
        return true;
    });
    for (int k = 0; k < 3; ++k)
        output.frameDrawn(nullptr, dp::FrameInfo{k, 0.0f});
    EXPECT_TRUE(std::filesystem::exists(dir + "/frame_000000.png"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/frame_000001.png"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/frame_000002.png"));
    ASSERT_EQ(output.problems().size(), 1u);
    std::filesystem::remove_all(dir);
}

} // namespace

#include "app/frame_loop.h"
#include "app/frame_output.h"
#include "app/frame_worker.h"
#include "app/png_writer.h"
#include "core/runtime.h"
#include "platform/d3d9/trace/trace_device.h"
#include "platform/os/clock.h"
#include "platform/os/key_state.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

struct LoopRun {
    std::vector<float> times;
    int64_t frames = 0;
    UINT presents = 0;
};

LoopRun runLoop(const dp::FrameLoopLimits& limits, const std::function<void(dp::Runtime&, int)>& duringFrame = {},
                bool escapeAtStart = false, double fps = 10.0) {
    LoopRun run;
    dp::Runtime rt;
    dp::TraceDevice* device = dp::createTraceDevice(32, 32);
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
    LoopRun run = runLoop(limits, [](dp::Runtime& rt, int frame) {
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
    LoopRun run = runLoop(limits, [](dp::Runtime& rt, int frame) {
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
    LoopRun fine = runLoop(limits, [](dp::Runtime& rt, int frame) {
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
    output.finish();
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

TEST(FrameOutput, CaptureNumbersEveryFrameWithoutGaps) {
    std::string dir = ::testing::TempDir() + "frame_capture_test";
    std::filesystem::remove_all(dir);
    {
        dp::FrameOutput output({}, dir, [&](IDirect3DDevice9*, dp::RgbaImage& image) {
            image.width = 3;
            image.height = 2;
            image.pixels.assign(24, 9);
            return true;
        });
        for (int k = 0; k < 12; ++k)
            output.frameDrawn(nullptr, dp::FrameInfo{k, 0.0f});
        output.finish();
        EXPECT_FALSE(output.failed());
        EXPECT_LE(output.mostQueued(), dp::FrameOutput::kQueuedFrames);
        ASSERT_EQ(output.written().size(), 12u);
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 12u); // no .part files left behind
    for (int k = 0; k < 12; ++k) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "frame_%06d.png", k);
        EXPECT_EQ(names[static_cast<size_t>(k)], expected);
    }
    std::filesystem::remove_all(dir);
}

// A frame that cannot be read back or written stops the output: nothing
// after it is saved (so numbering never has a gap), the frames before it are
// whole files, and the failure is reported.
TEST(FrameOutput, AFailureStopsTheOutputAndKeepsEarlierFramesWhole) {
    struct Case {
        const char* what;
        int failingRead;  // -1: reads work
        int blockedFile;  // -1: writes work
    };
    for (const Case& c : {Case{"read-back fails", 2, -1}, Case{"write fails", -1, 2}}) {
        std::string dir = ::testing::TempDir() + "frame_failure_test";
        std::filesystem::remove_all(dir);
        // A directory where the frame's temporary file must go: the write fails.
        if (c.blockedFile >= 0)
            std::filesystem::create_directories(dir + "/frame_00000" + std::to_string(c.blockedFile) + ".png.part");
        int calls = 0;
        dp::FrameOutput output({}, dir, [&](IDirect3DDevice9*, dp::RgbaImage& image) {
            if (calls++ == c.failingRead)
                return false;
            image.width = 2;
            image.height = 2;
            image.pixels.assign(16, 5);
            return true;
        });
        for (int k = 0; k < 6; ++k)
            output.frameDrawn(nullptr, dp::FrameInfo{k, 0.0f});
        output.finish();
        EXPECT_TRUE(output.failed()) << c.what;
        EXPECT_EQ(output.written(), (std::vector<std::string>{dir + "/frame_000000.png", dir + "/frame_000001.png"}))
            << c.what;
        for (int k = 0; k < 2; ++k) {
            int w = 0, h = 0, n = 0;
            std::string name = dir + "/frame_00000" + std::to_string(k) + ".png";
            stbi_uc* pixels = stbi_load(name.c_str(), &w, &h, &n, 4);
            ASSERT_NE(pixels, nullptr) << c.what << " " << name;
            EXPECT_EQ(w, 2);
            stbi_image_free(pixels);
        }
        for (int k = 2; k < 6; ++k)
            EXPECT_FALSE(std::filesystem::exists(dir + "/frame_00000" + std::to_string(k) + ".png")) << c.what;
        std::filesystem::remove_all(dir);
    }
}

// Frames read through queued copies (the pixel-buffer pair on the GL
// device): frame k's copy is collected once frame k + 1 is drawn, at most two
// copies wait, and every file holds its own frame. A start the device
// refuses switches to the synchronous reader for good, still in order; a copy
// that cannot be collected stops the output like a failed read.
TEST(FrameOutput, QueuedReadsDeliverEveryFrameInOrderOneFrameLater) {
    struct Case {
        const char* what;
        int refusedStart;   // the frame whose start the device refuses; -1: none
        int failedCopy;     // the frame whose copy cannot be collected; -1: none
        size_t framesSaved; // files written
    };
    for (const Case& c : {Case{"all queued", -1, -1, 6}, Case{"start refused at frame 3", 3, -1, 6},
                          Case{"copy of frame 2 lost", -1, 2, 2}}) {
        std::string dir = ::testing::TempDir() + "frame_queued_test";
        std::filesystem::remove_all(dir);
        int drawn = 0; // the frame on the "device" now
        std::vector<int> copies; // queued copies: the frame each holds
        size_t mostCopies = 0;
        std::vector<std::pair<int, int>> collected; // (frame, frame drawn when collected)
        auto fill = [](dp::RgbaImage& image, int value) {
            image.width = 2;
            image.height = 1;
            image.pixels.assign(8, static_cast<uint8_t>(10 + value));
        };
        dp::FrameOutput output({}, dir, [&](IDirect3DDevice9*, dp::RgbaImage& image) {
            fill(image, drawn);
            return true;
        });
        dp::QueuedBackBufferReads reads;
        reads.start = [&](IDirect3DDevice9*) {
            if (drawn == c.refusedStart)
                return false;
            copies.push_back(drawn);
            mostCopies = std::max(mostCopies, copies.size());
            return true;
        };
        reads.finish = [&](IDirect3DDevice9*, dp::RgbaImage& image) {
            int frame = copies.front();
            copies.erase(copies.begin());
            collected.emplace_back(frame, drawn);
            fill(image, frame);
            return frame != c.failedCopy;
        };
        output.useQueuedReads(reads);
        for (drawn = 0; drawn < 6; ++drawn)
            output.frameDrawn(nullptr, dp::FrameInfo{drawn, 0.0f});
        output.finish();
        EXPECT_EQ(output.failed(), c.failedCopy >= 0) << c.what;
        ASSERT_EQ(output.written().size(), c.framesSaved) << c.what;
        EXPECT_LE(mostCopies, 2u) << c.what;
        for (const auto& [frame, when] : collected) {
            if (when < 6) {
                EXPECT_EQ(when, frame + 1) << c.what << ": frame " << frame;
            }
        }
        for (size_t k = 0; k < c.framesSaved; ++k) {
            int w = 0, h = 0, n = 0;
            char name[64];
            std::snprintf(name, sizeof name, "/frame_%06zu.png", k);
            stbi_uc* pixels = stbi_load((dir + name).c_str(), &w, &h, &n, 4);
            ASSERT_NE(pixels, nullptr) << c.what << name;
            EXPECT_EQ(pixels[0], 10 + k) << c.what << name;
            stbi_image_free(pixels);
        }
        if (c.failedCopy >= 0) {
            EXPECT_FALSE(std::filesystem::exists(dir + "/frame_000002.png")) << c.what;
        }
        std::filesystem::remove_all(dir);
    }
}

// The PNG writer gives the pixels back exactly (alpha made opaque) at sizes
// that exercise the row filter: one pixel, odd widths, a tall strip.
TEST(PngWriter, DecodesToTheSamePixels) {
    std::string dir = ::testing::TempDir() + "png_writer_test";
    std::filesystem::remove_all(dir);
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 5}, std::pair{64, 3}, std::pair{2, 300}}) {
        dp::RgbaImage image;
        image.width = w;
        image.height = h;
        for (int i = 0; i < w * h * 4; ++i)
            image.pixels.push_back(static_cast<uint8_t>((i * 37 + i / 7) & 0xFF));
        std::string path = dir + "/sub/p.png";
        std::string error;
        ASSERT_TRUE(dp::writePngFile(path, image, error)) << error;
        EXPECT_FALSE(std::filesystem::exists(path + ".part"));
        int dw = 0, dh = 0, channels = 0;
        stbi_uc* decoded = stbi_load(path.c_str(), &dw, &dh, &channels, 4);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(channels, 3); // an RGB file
        ASSERT_EQ(dw, w);
        ASSERT_EQ(dh, h);
        bool same = true;
        for (int i = 0; i < w * h * 4; ++i)
            same = same && decoded[i] == (i % 4 == 3 ? 255 : image.pixels[static_cast<size_t>(i)]);
        EXPECT_TRUE(same) << w << "x" << h;
        stbi_image_free(decoded);
    }
    std::string error;
    EXPECT_FALSE(dp::writePngFile(dir + "/empty.png", dp::RgbaImage{}, error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}

// A slow writer: the queue never holds more than its capacity, and the
// frame loop's push waits for room instead of piling frames up.
TEST(FrameWorker, BoundsTheQueueWithASlowWriter) {
    std::mutex gate;
    gate.lock(); // the writer waits here until the test opens it
    std::atomic<int> writtenCount{0};
    dp::FrameWorker worker(2, [&](const dp::QueuedFrame&, std::string&) {
        std::lock_guard<std::mutex> pass(gate);
        ++writtenCount;
        return true;
    });
    std::atomic<int> pushed{0};
    std::thread loop([&] {
        for (int k = 0; k < 6; ++k) {
            dp::QueuedFrame frame;
            frame.image.pixels.assign(1024, static_cast<uint8_t>(k));
            worker.push(std::move(frame));
            ++pushed;
        }
    });
    // One frame in the writer, two waiting: the fourth push must wait.
    for (int i = 0; i < 200 && pushed < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pushed.load(), 3);
    EXPECT_EQ(writtenCount.load(), 0);
    gate.unlock();
    loop.join();
    std::string error;
    EXPECT_TRUE(worker.finish(error));
    EXPECT_EQ(writtenCount.load(), 6);
    EXPECT_EQ(worker.mostQueued(), 2u);
    // Written frames' buffers come back for the next read-back.
    EXPECT_EQ(worker.takeBuffer().pixels.size(), 1024u);
}

TEST(FrameWorker, RefusesFramesAfterAFailedWrite) {
    int calls = 0;
    dp::FrameWorker worker(3, [&](const dp::QueuedFrame&, std::string& error) {
        if (++calls == 2) {
            error = "disk full";
            return false;
        }
        return true;
    });
    bool accepted = true;
    for (int k = 0; k < 20 && accepted; ++k)
        accepted = worker.push(dp::QueuedFrame{});
    std::string error;
    EXPECT_FALSE(worker.finish(error));
    EXPECT_EQ(error, "disk full");
    EXPECT_FALSE(worker.push(dp::QueuedFrame{}));
    EXPECT_EQ(calls, 2); // nothing after the failure was written
}

} // namespace

// Maker mode in-process: the whole player on a trace device with a fixed
// step, keys pressed at chosen frames, and the scriplets' log showing which
// demo times were drawn and which begin()/end() calls the jumps caused.
#include "app/live_reload.h"
#include "app/player.h"
#include "app/png_writer.h"
#include "app/tool_session.h"
#include "fixture.h"
#include "platform/d3d9/trace/trace_device.h"
#include "platform/os/tool_input.h"
#include "process.h"
#include "core/runtime.h"
#include "scene/state_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using dp::ToolKey;

// Scene a from 0 to 2, scene b from 3 on; both log begin, render and end.
const char* kDescription = "3\n2\n1\na a.as 0 2 0 0 0\n1\nb b.as 3 -1 0 0 0\n0\n";
std::string sceneSource(const std::string& name) {
    return "void begin() { logPrint(\"begin " + name + "\"); }\n"
           "void render(float t) { logPrint1f(\"" + name + "\", t); }\n"
           "void end() { logPrint(\"end " + name + "\"); }\n";
}

// Runs from inside the data set's directory (the splash is read from the
// starting directory) and goes back afterwards.
class ScopedDirectory {
public:
    explicit ScopedDirectory(const std::string& path) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~ScopedDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

struct ToolRun {
    int exitCode = -1;
    std::string log;
    std::vector<std::string> shots;
    std::vector<size_t> savePoints; // open render-state save points between frames
};

// Between frames every save point a frame opened is closed again, seeks
// and reloads included: the count never changes from frame to frame.
size_t openSavePoints(dp::ToolSession& session) {
    auto& trackers = session.runtime().get<dp::RenderStateTrackers>();
    return trackers.renderStates.savePoints.size() + trackers.lights.stack.size();
}

// Plays `frames` frames at 10 fps in maker mode; `keys[k]` are pressed
// while frame k is shown.
ToolRun playWithKeys(const e2e::DataSetDir& dir, int64_t frames, const std::map<int64_t, std::vector<dp::ToolKeyPress>>& keys) {
    ToolRun run;
    ScopedDirectory inside(dir.path());
    dp::PlayerOptions options;
    options.dataset = dir.file("main.demo");
    options.fps = 10.0;
    options.frames = frames;
    options.noDialog = true;
    options.tool = true;
    options.logFile = dir.file("run.log");
    dp::QueuedToolInput input;
    dp::PlayerServices services;
    services.toolInput = &input;
    services.createDirect3D = [](bool) -> IDirect3D9* { return dp::createTraceDirect3D9(); };
    services.readBackBuffer = [](IDirect3DDevice9*, dp::RgbaImage& image) {
        image.width = 4;
        image.height = 2;
        image.pixels.assign(4 * 2 * 4, 200);
        return true;
    };
    dp::ToolSession* session = nullptr;
    services.toolStarted = [&session](dp::ToolSession& s) { session = &s; };
    services.frameDrawn = [&](const dp::FrameInfo& frame) {
        auto pressed = keys.find(frame.index);
        if (pressed != keys.end())
            for (const dp::ToolKeyPress& press : pressed->second)
                input.press(press.key, press.shift);
        if (session) {
            run.shots = session->shots();
            run.savePoints.push_back(openSavePoints(*session));
        }
    };
    run.exitCode = dp::runPlayer(options, services);
    run.log = e2e::readFile(dir.file("run.log"));
    return run;
}

void writeTwoScenes(const e2e::DataSetDir& dir) {
    dir.writePicture("splash.jpg");
    dir.write("main.demo", kDescription);
    dir.write("a.as", sceneSource("a"));
    dir.write("b.as", sceneSource("b"));
}

TEST(ToolSession, KeysSeekPauseStepAndShoot) {
    e2e::DataSetDir dir("tool-keys");
    writeTwoScenes(dir);
    ToolRun run = playWithKeys(dir, 11,
                               {{2, {{ToolKey::PageDown}}},
                                {4, {{ToolKey::Space}}},
                                {6, {{ToolKey::Period}}},
                                {7, {{ToolKey::Home}}},
                                {8, {{ToolKey::Space}}},
                                {9, {{ToolKey::F12}}}});
    EXPECT_EQ(run.exitCode, 0);
    // A seek re-bases the clock as a script's does: the next frame shows
    // the target plus the step that passes meanwhile (3.1); a ends in that
    // frame, b begins. Paused, 3.2 stays; a step shows 3.3 exactly; Home
    // while paused shows 0 and a begins again (its end() ran); resumed,
    // time goes on from 0.
    EXPECT_EQ(run.log,
              "[a] begin a\n[a] a 0.000000\n[a] a 0.100000\n[a] a 0.200000\n"
              "[b] begin b\n[b] b 3.100000\n[a] end a\n"
              "[b] b 3.200000\n[b] b 3.200000\n[b] b 3.200000\n"
              "[b] b 3.300000\n"
              "[a] begin a\n[a] a 0.000000\n"
              "[a] a 0.100000\n[a] a 0.200000\n");
    ASSERT_FALSE(run.savePoints.empty());
    EXPECT_EQ(std::count(run.savePoints.begin(), run.savePoints.end(), run.savePoints[0]),
              static_cast<std::ptrdiff_t>(run.savePoints.size()));
    ASSERT_EQ(run.shots.size(), 1u);
    EXPECT_EQ(run.shots[0], "shots/shot_100.png");
    EXPECT_TRUE(std::filesystem::exists(dir.file("shots/shot_100.png")));
}

TEST(ToolSession, SecondSeeksAndLoop) {
    e2e::DataSetDir dir("tool-loop");
    writeTwoScenes(dir);
    ToolRun run = playWithKeys(dir, 9,
                               {{0, {{ToolKey::Left}}},        // at 0: stays at 0
                                {1, {{ToolKey::Right, true}}}, // +10 s stops at the end (3)
                                {2, {{ToolKey::BracketLeft}}}, // mark 3.1
                                {4, {{ToolKey::BracketRight}, {ToolKey::L}}}}); // mark 3.3, loop
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.log,
              "[a] begin a\n[a] a 0.000000\n[a] a 0.100000\n"
              "[b] begin b\n[b] b 3.100000\n[a] end a\n"
              "[b] b 3.200000\n[b] b 3.300000\n"
              // 3.3 is the loop's end: back to 3.1 (shown a step later)
              "[b] b 3.200000\n[b] b 3.300000\n[b] b 3.200000\n[b] b 3.300000\n");
}

} // namespace

namespace {

const char* kCounterV1 = "extern float n = 0;\n"
                         "void init() { logPrint(\"init v1\"); }\n"
                         "void render(float t) { n = n + 1; logPrint1v(\"v1\", vector3(n, t, 0)); }\n";
const char* kCounterV2 = "extern float n = 0;\n"
                         "void init() { logPrint(\"init v2\"); }\n"
                         "void render(float t) { n = n + 1; logPrint1v(\"v2\", vector3(n, t, 0)); }\n";
const char* kBroken = "extern float n = 0;\n"
                      "void render(float t) {\n"
                      "    n = ;\n"
                      "}\n";

TEST(ToolSession, WatchReloadsScripletsAndTheDescription) {
    e2e::DataSetDir dir("tool-watch");
    dir.writePicture("splash.jpg");
    dir.write("main.demo", "3\n1\n1\na a.as 0 -1 0 0 0\n0\n");
    dir.write("a.as", kCounterV1);

    ScopedDirectory inside(dir.path());
    dp::PlayerOptions options;
    options.dataset = dir.file("main.demo");
    options.fps = 10.0;
    options.frames = 12;
    options.noDialog = true;
    options.tool = options.watch = true;
    options.logFile = dir.file("run.log");
    dp::QueuedToolInput input;
    dp::PlayerServices services;
    services.toolInput = &input;
    services.createDirect3D = [](bool) -> IDirect3D9* { return dp::createTraceDirect3D9(); };
    dp::ToolSession* session = nullptr;
    services.toolStarted = [&session](dp::ToolSession& s) { session = &s; };
    std::map<int64_t, std::string> statusAfter; // the reload status the frame after a change
    std::vector<size_t> savePoints;
    // Each change is made while a frame is shown and waited for until the
    // watcher has settled it, so the next frame plays it: the test stays
    // frame-exact whatever the machine's speed.
    auto change = [&](const std::function<void()>& edit) {
        edit();
        ASSERT_NE(session, nullptr);
        ASSERT_NE(session->liveReload(), nullptr);
        ASSERT_NE(session->liveReload()->watcher(), nullptr);
        ASSERT_TRUE(session->liveReload()->watcher()->waitForSettled(std::chrono::seconds(10)));
    };
    services.frameDrawn = [&](const dp::FrameInfo& frame) {
        if (session && frame.index > 0)
            statusAfter[frame.index] = session->status().reload;
        if (session)
            savePoints.push_back(openSavePoints(*session));
        switch (frame.index) {
        case 2: change([&] { dir.write("a.as", kCounterV2); }); break;
        case 4: change([&] { dir.write("a.as", kBroken); }); break;
        case 6: change([&] { std::filesystem::remove(dir.file("a.as")); }); break;
        case 8:
            change([&] {
                dir.write("c.as", "void init() { logPrint(\"init c\"); }\n"
                                  "void render(float t) { logPrint1f(\"c\", t); }\n");
                dir.write("main.demo", "3\n1\n1\nc c.as 0 -1 0 0 0\n0\n");
            });
            break;
        case 10: change([&] { dir.write("main.demo", "3\n1\n2\nc c.as 0 -1 0 0 0\n"); }); break;
        default: break;
        }
    };
    EXPECT_EQ(dp::runPlayer(options, services), 0);
    // v2 from the frame after the save on, with init() run again, the
    // counter kept and the time going on; the broken save and the deletion
    // leave v2 running; the new description brings scene c at the same time;
    // the broken description leaves c running.
    EXPECT_EQ(e2e::readFile(dir.file("run.log")),
              "[a] init v1\n[a] v1 1.000000 0.000000 0.000000\n[a] v1 2.000000 0.100000 0.000000\n"
              "[a] v1 3.000000 0.200000 0.000000\n"
              "[a] init v2\n[a] v2 4.000000 0.300000 0.000000\n[a] v2 5.000000 0.400000 0.000000\n"
              "[a] v2 6.000000 0.500000 0.000000\n[a] v2 7.000000 0.600000 0.000000\n"
              "[a] v2 8.000000 0.700000 0.000000\n[a] v2 9.000000 0.800000 0.000000\n"
              "[c] init c\n[c] c 0.900000\n[c] c 1.000000\n[c] c 1.100000\n");
    ASSERT_FALSE(savePoints.empty());
    EXPECT_EQ(std::count(savePoints.begin(), savePoints.end(), savePoints[0]),
              static_cast<std::ptrdiff_t>(savePoints.size()));
    EXPECT_EQ(statusAfter[3], "reloaded a.as (scene a)");
    // The compiler's report, with the line and the caret.
    EXPECT_EQ(statusAfter[5].rfind("scene a (a.as) does not compile; its running version stays:", 0), 0u)
        << statusAfter[5];
    EXPECT_NE(statusAfter[5].find("a.as (2, 9) : Error"), std::string::npos) << statusAfter[5];
    EXPECT_NE(statusAfter[5].find("n = ;"), std::string::npos) << statusAfter[5];
    EXPECT_NE(statusAfter[5].find("^"), std::string::npos) << statusAfter[5];
    EXPECT_EQ(statusAfter[7], "warning: a.as cannot be read; scene a keeps its running version");
    EXPECT_EQ(statusAfter[9], "reloaded main.demo (1 scene)");
    EXPECT_EQ(statusAfter[11], "main.demo does not read as a description; the timeline stays as it was");
}

} // namespace

namespace {

bool hasColour(const dp::RgbaImage& image, int top, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = top; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
            if (p[0] == r && p[1] == g && p[2] == b)
                return true;
        }
    return false;
}

// The overlay on the offscreen OpenGL device, over the showcase: the frame
// the screenshots get is untouched, the overlay's panel (ruler, lit scene
// bars with their names) covers the bottom of what is presented. The
// picture is kept as overlay.png beside the test for a look.
TEST(ToolSession, OverlayOnTheOffscreenDevice) {
    dp::PlayerOptions options;
    options.dataset = DP_SHOWCASE_DAT;
    options.headless = true;
    options.fps = 10.0;
    options.startSeconds = 15.5;
    options.frames = 3;
    options.width = 480;
    options.height = 360;
    options.seed = 7u;
    options.tool = true;
    dp::PlayerServices services = dp::playerServices();
    dp::QueuedToolInput input;
    services.toolInput = &input;
    dp::RgbaImage before, after;
    IDirect3DDevice9* device = nullptr;
    services.deviceCreated = [&device](IDirect3DDevice9* created) { device = created; };
    services.toolStarted = [&](dp::ToolSession& session) {
        session.overlayDrawn = [&](IDirect3DDevice9* drawn, const dp::FrameInfo& frame) {
            if (frame.index == 2) {
                ASSERT_TRUE(services.readBackBuffer(drawn, after));
            }
        };
    };
    services.frameDrawn = [&](const dp::FrameInfo& frame) {
        if (frame.index == 0)
            input.press(ToolKey::BracketLeft);
        if (frame.index == 2) {
            ASSERT_TRUE(services.readBackBuffer(device, before));
        }
    };
    ASSERT_EQ(dp::runPlayer(options, services), 0);
    ASSERT_EQ(after.width, 480);
    ASSERT_EQ(after.height, 360);
    const int panelTop = 180; // the panel takes the bottom half, at most 250 rows
    std::string error;
    EXPECT_TRUE(dp::writePngFile("overlay.png", after, error)) << error;
    // A lit scene bar in the panel at the bottom, and nothing of it in
    // the frame as drawn (what screenshots and capture read).
    EXPECT_TRUE(hasColour(after, panelTop, 255, 186, 64)) << "no lit scene bar";
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    EXPECT_FALSE(hasColour(before, panelTop, 255, 186, 64));
    const size_t panelStart = static_cast<size_t>(480) * panelTop * 4;
    EXPECT_TRUE(std::equal(before.pixels.begin(), before.pixels.begin() + static_cast<std::ptrdiff_t>(panelStart),
                           after.pixels.begin()))
        << "the overlay stays in its panel";
    EXPECT_FALSE(std::equal(before.pixels.begin() + static_cast<std::ptrdiff_t>(panelStart), before.pixels.end(),
                            after.pixels.begin() + static_cast<std::ptrdiff_t>(panelStart)));
}

} // namespace

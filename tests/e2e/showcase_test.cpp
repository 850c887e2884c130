// The bundled example, played headless from start to finish: its log, and
// what its first frames look like.
#include "process.h"
#include "render/harness/render_harness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// The tunnel's texture shader, which ships loose beside demo.dat: texture
// shaders are read from the working directory.
const std::filesystem::path kLooseTextureShader = std::filesystem::path(DP_SHOWCASE_DAT).parent_path() / "marble.fx";

TEST(Showcase, PlaysToItsEndWithTheExpectedLog) {
    std::string dir =
        (std::filesystem::temp_directory_path() / ("dp-e2e-showcase-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Played as shipped: the loose texture shader in the working directory.
    std::filesystem::copy_file(kLooseTextureShader, dir + "/marble.fx");
    e2e::ProcessResult r = e2e::runPlayer({"--headless", "--fps", "4", "--mode", "320x240", "--seed", "7", "--log",
                                           "showcase.log", "--screenshot", "0:first.png", "--screenshot",
                                           "12:twelve.png", "--screenshot", "15.5:crates.png", "--screenshot",
                                           "27:tunnel.png", DP_SHOWCASE_DAT},
                                          dir, 600.0);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(e2e::readFile(dir + "/showcase.log"), e2e::readFile(DP_E2E_EXPECTED "/showcase.log"));

    struct Shot {
        const char* file;
        const char* golden;
    } shots[] = {{"first.png", "app_showcase_first_frame"},
                 {"twelve.png", "app_showcase_12s"},
                 {"crates.png", "app_showcase_crates_15_5s"}, // baked physics: crates, teapot, sparks
                 {"tunnel.png", "app_showcase_tunnel_27s"}};  // both effect passes over the baked wall
    for (const Shot& shot : shots) {
        dp::render::Image image;
        ASSERT_TRUE(dp::render::readPng(dir + "/" + shot.file, image)) << shot.file;
        EXPECT_EQ(image.width, 320);
        EXPECT_EQ(image.height, 240);
        EXPECT_TRUE(dp::render::matchesGolden(image, shot.golden, 3)) << shot.file;
    }
    std::filesystem::remove_all(dir);
}

// Without the loose texture shader the tunnel paints its own wall and still
// draws both passes; the missing file is named once on standard error.
TEST(Showcase, TunnelPlaysOnWithoutItsTextureShader) {
    std::string dir =
        (std::filesystem::temp_directory_path() / ("dp-e2e-tunnel-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    e2e::ProcessResult r = e2e::runPlayer({"--headless", "--fps", "4", "--mode", "320x240", "--seed", "7", "--start",
                                           "27", "--frames", "1", "--screenshot", "27:painted.png", DP_SHOWCASE_DAT},
                                          dir, 600.0);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string missing =
        "texture shader \"marble.fx\" function \"marble\": no such file in the working directory";
    ASSERT_NE(r.err.find(missing), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(missing), r.err.rfind(missing)) << r.err;
    EXPECT_NE(r.err.find("[tunnel] tunnel wall painted: no marble.fx in the working directory"), std::string::npos)
        << r.err;
    dp::render::Image image;
    ASSERT_TRUE(dp::render::readPng(dir + "/painted.png", image));
    EXPECT_TRUE(dp::render::matchesGolden(image, "app_showcase_tunnel_painted_27s", 3));
    std::filesystem::remove_all(dir);
}

// Capture encodes on a worker thread; its frames are the pixels a
// screenshot of the same frame (in a run without capture) holds, with no
// gaps in the numbering.
TEST(Showcase, CapturedFramesMatchScreenshotsOfTheSameFrames) {
    std::string dir =
        (std::filesystem::temp_directory_path() / ("dp-e2e-capture-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::vector<std::string> common = {"--headless", "--fps", "10", "--mode", "160x120", "--seed", "7",
                                             "--start", "12"};
    std::vector<std::string> capture = common;
    capture.insert(capture.end(), {"--frames", "6", "--capture", "frames", DP_SHOWCASE_DAT});
    e2e::ProcessResult r = e2e::runPlayer(capture, dir, 600.0);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> shotsArgs = common;
    shotsArgs.insert(shotsArgs.end(), {"--frames", "6", "--screenshot", "12:a.png", "--screenshot", "12.5:b.png",
                                       DP_SHOWCASE_DAT});
    r = e2e::runPlayer(shotsArgs, dir, 600.0);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    int frames = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/frames"))
        frames += entry.path().extension() == ".png";
    EXPECT_EQ(frames, 6);
    for (auto [shot, frame] : {std::pair{"a.png", "frame_000000.png"}, std::pair{"b.png", "frame_000005.png"}}) {
        dp::render::Image a, b;
        ASSERT_TRUE(dp::render::readPng(dir + "/" + shot, a)) << shot;
        ASSERT_TRUE(dp::render::readPng(dir + "/frames/" + frame, b)) << frame;
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_TRUE(a.rgba == b.rgba) << shot << " vs " << frame;
    }
    std::filesystem::remove_all(dir);
}

// A frame that cannot be written mid-run: one line, exit 1, the frames
// before it whole and nothing after it.
TEST(Showcase, CaptureWriteFailureEndsTheRunWithExitOne) {
    std::string dir =
        (std::filesystem::temp_directory_path() / ("dp-e2e-capfail-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dir);
    // Where frame 3's temporary file must go there is a directory.
    std::filesystem::create_directories(dir + "/frames/frame_000003.png.part");
    e2e::ProcessResult r = e2e::runPlayer({"--headless", "--fps", "10", "--mode", "96x72", "--frames", "8",
                                           "--capture", "frames", DP_SHOWCASE_DAT},
                                          dir, 600.0);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("demoplayer: could not save frames/frame_000003.png ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("; no further frames are saved\n"), std::string::npos) << r.err;
    for (int k = 0; k < 3; ++k) {
        dp::render::Image image;
        EXPECT_TRUE(dp::render::readPng(dir + "/frames/frame_00000" + std::to_string(k) + ".png", image)) << k;
    }
    for (int k = 3; k < 8; ++k)
        EXPECT_FALSE(std::filesystem::exists(dir + "/frames/frame_00000" + std::to_string(k) + ".png")) << k;
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

// Maker mode draws its overlay after screenshots and capture have their
// copy, and puts back every device state it changes: the frames saved with
// --tool (overlay shown, as it is by default) are the frames saved without.
TEST(Showcase, ToolOverlayNeverReachesScreenshotsOrCapture) {
    std::string dir =
        (std::filesystem::temp_directory_path() / ("dp-e2e-tool-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const char* variant : {"plain", "tool"}) {
        std::vector<std::string> args = {"--headless", "--fps", "10", "--mode", "160x120", "--seed", "7",
                                         "--start", "15.5", "--frames", "3",
                                         "--capture", std::string(variant) + "-frames",
                                         "--screenshot", "15.7:" + std::string(variant) + ".png"};
        if (std::string(variant) == "tool")
            args.push_back("--tool");
        args.push_back(DP_SHOWCASE_DAT);
        e2e::ProcessResult r = e2e::runPlayer(args, dir, 600.0);
        ASSERT_EQ(r.exitCode, 0) << variant << "\n" << r.err;
    }
    std::vector<std::pair<std::string, std::string>> pairs = {{"plain.png", "tool.png"}};
    for (int k = 0; k < 3; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%06d.png", k);
        pairs.emplace_back(std::string("plain-frames") + name, std::string("tool-frames") + name);
    }
    for (const auto& [plainFile, toolFile] : pairs) {
        dp::render::Image plain, tool;
        ASSERT_TRUE(dp::render::readPng(dir + "/" + plainFile, plain)) << plainFile;
        ASSERT_TRUE(dp::render::readPng(dir + "/" + toolFile, tool)) << toolFile;
        EXPECT_EQ(plain.width, tool.width);
        EXPECT_TRUE(plain.rgba == tool.rgba) << toolFile << " differs from " << plainFile;
    }
    std::filesystem::remove_all(dir);
}

} // namespace

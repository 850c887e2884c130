// The bundled example, played headless from start to finish: its log, and
// what its first frames look like.
#include "process.h"
#include "render/harness/render_harness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

TEST(Showcase, PlaysToItsEndWithTheExpectedLog) {
    std::string dir =
        (std::filesystem::temp_directory_path() / ("dp-e2e-showcase-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    e2e::ProcessResult r = e2e::runPlayer({"--headless", "--fps", "4", "--mode", "320x240", "--seed", "7", "--log",
                                           "showcase.log", "--screenshot", "0:first.png", "--screenshot",
                                           "12:twelve.png", DP_SHOWCASE_DAT},
                                          dir, 600.0);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(e2e::readFile(dir + "/showcase.log"), e2e::readFile(DP_E2E_EXPECTED "/showcase.log"));

    struct Shot {
        const char* file;
        const char* golden;
    } shots[] = {{"first.png", "app_showcase_first_frame"}, {"twelve.png", "app_showcase_12s"}};
    for (const Shot& shot : shots) {
        dp::render::Image image;
        ASSERT_TRUE(dp::render::readPng(dir + "/" + shot.file, image)) << shot.file;
        EXPECT_EQ(image.width, 320);
        EXPECT_EQ(image.height, 240);
        EXPECT_TRUE(dp::render::matchesGolden(image, shot.golden, 3)) << shot.file;
    }
    std::filesystem::remove_all(dir);
}

} // namespace

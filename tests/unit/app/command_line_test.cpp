/*
 * Tests dp::parseCommandLine and its text helpers without starting the player. The parse helper
 * prepends a program name, passes the arguments in as argv and captures whatever the parser writes
 * to its output and error streams. The tests cover the defaults, each option's effect on
 * PlayerOptions, help and version exiting 0 on stdout, and refused input exiting 2 with the usage
 * text on stderr. They also cover the mode and screenshot text forms and the rules that tie
 * --watch to --tool.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

struct Parsed {
    dp::CommandLine line;
    std::string out, err;
};

// args is taken by value, so inserting "demoplayer" as argv[0] leaves the caller's list untouched;
// the count passed includes that name.
Parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "demoplayer");
    std::ostringstream out, err;
    Parsed p;
    p.line = dp::parseCommandLine(static_cast<int>(args.size()), args.data(), out, err);
    p.out = out.str();
    p.err = err.str();
    return p;
}

TEST(CommandLine, NoArgumentsPlaysDemoDatWithDefaults) {
    Parsed p = parse({});
    ASSERT_FALSE(p.line.exitNow);
    const dp::PlayerOptions& o = p.line.options;
    // With no arguments the dataset stays empty, the optional settings stay unset, and the script
    // timeout defaults to 5 seconds.
    EXPECT_EQ(o.dataset, "");
    EXPECT_FALSE(o.fullScreen.has_value());
    EXPECT_FALSE(o.width.has_value());
    EXPECT_FALSE(o.fps.has_value());
    EXPECT_FALSE(o.headless);
    EXPECT_FALSE(o.noDialog);
    EXPECT_DOUBLE_EQ(o.scriptTimeoutSeconds, 5.0);
    EXPECT_DOUBLE_EQ(o.startSeconds, 0.0);
}

TEST(CommandLine, EveryOptionReachesTheOptions) {
    Parsed p = parse({"--windowed", "--mode", "1024x600", "--bpp", "16", "--no-vsync", "--headless", "--fps", "30",
                      "--start", "2.5", "--duration", "4", "--frames", "12", "--screenshot", "1.5:a.png",
                      "--screenshot", "3:dir/b.png", "--capture", "frames", "--log", "run.log", "--script-timeout",
                      "0.5", "--seed", "42", "--shader-cache", "shaders", "my data/main.demo"});
    ASSERT_FALSE(p.line.exitNow) << p.err;
    const dp::PlayerOptions& o = p.line.options;
    EXPECT_EQ(o.fullScreen, false);
    EXPECT_EQ(o.width, 1024);
    EXPECT_EQ(o.height, 600);
    EXPECT_EQ(o.bitsPerPixel, 16);
    EXPECT_TRUE(o.noVsync);
    EXPECT_TRUE(o.headless);
    // noDialog is set although --no-dialog was never given.
    EXPECT_TRUE(o.noDialog);  // implied by --headless
    // fps is an optional, compared here against a plain 30.0.
    EXPECT_EQ(o.fps, 30.0);
    EXPECT_DOUBLE_EQ(o.startSeconds, 2.5);
    EXPECT_EQ(o.durationSeconds, 4.0);
    EXPECT_EQ(o.frames, 12);
    ASSERT_EQ(o.screenshots.size(), 2u);
    EXPECT_DOUBLE_EQ(o.screenshots[0].time, 1.5);
    EXPECT_EQ(o.screenshots[0].file, "a.png");
    EXPECT_DOUBLE_EQ(o.screenshots[1].time, 3.0);
    EXPECT_EQ(o.screenshots[1].file, "dir/b.png");
    EXPECT_EQ(o.captureDir, "frames");
    EXPECT_EQ(o.logFile, "run.log");
    EXPECT_DOUBLE_EQ(o.scriptTimeoutSeconds, 0.5);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.shaderCacheDir, "shaders");
    EXPECT_FALSE(o.noShaderCache);
    EXPECT_EQ(o.dataset, "my data/main.demo");  // one argument, spaces and all
}

TEST(CommandLine, FullscreenAndNoDialog) {
    Parsed p = parse({"--fullscreen", "--no-dialog", "--no-shader-cache", "x.dat"});
    ASSERT_FALSE(p.line.exitNow);
    EXPECT_TRUE(p.line.options.noShaderCache);
    EXPECT_EQ(p.line.options.fullScreen, true);
    EXPECT_TRUE(p.line.options.noDialog);
    EXPECT_FALSE(p.line.options.headless);
}

TEST(CommandLine, HelpAndVersionExitZeroOnStdout) {
    // -h and --help must behave the same: exit code 0, with the usage line and every option named
    // on stdout.
    for (const char* flag : {"--help", "-h"}) {
        Parsed p = parse({flag});
        EXPECT_TRUE(p.line.exitNow);
        EXPECT_EQ(p.line.exitCode, 0);
        EXPECT_NE(p.out.find("Usage: demoplayer [OPTIONS] [DATASET]"), std::string::npos);
        // The help names every option.
        for (const char* option : {"--windowed", "--fullscreen", "--mode", "--bpp", "--no-vsync", "--no-dialog",
                                   "--headless", "--fps", "--start", "--duration", "--frames", "--screenshot",
                                   "--capture", "--log", "--check", "--script-timeout", "--seed", "--shader-cache",
                                   "--no-shader-cache", "--version"})
            EXPECT_NE(p.out.find(option), std::string::npos) << option;
    }
    Parsed v = parse({"--version"});
    EXPECT_TRUE(v.line.exitNow);
    EXPECT_EQ(v.line.exitCode, 0);
    // rfind at 0 is a prefix test: the version text must start with "demoplayer ".
    EXPECT_EQ(v.out.rfind("demoplayer ", 0), 0u);
}

// Everything that must be refused with the usage text and exit code 2.
TEST(CommandLine, BadInputGivesUsageAndExitTwo) {
    // Each entry is a complete argument list that must be refused. They include conflicting flags,
    // malformed values, out-of-range numbers, a second dataset and an option missing its value.
    std::vector<std::vector<const char*>> cases = {
        {"--bogus"},
        {"-x"},
        {"--windowed", "--fullscreen"},
        {"--shader-cache", "d", "--no-shader-cache"},
        {"--mode", "800"},
        {"--mode", "0x600"},
        {"--mode", "800x600x2"},
        {"--mode", "-5x10"},
        {"--mode", "99999x10"},
        {"--bpp", "24"},
        {"--fps", "0"},
        {"--fps", "abc"},
        {"--start", "-1"},
        {"--frames", "0"},
        {"--screenshot", "abc.png"},
        {"--screenshot", "1.0:"},
        {"--screenshot", ":a.png"},
        {"--screenshot", "-2:a.png"},
        {"--screenshot", "nan:a.png"},
        {"--capture", "dir"},  // needs --fps
        {"--script-timeout", "-1"},
        {"--seed", "x"},
        {"a.dat", "b.dat"},  // one data set only
        {"--mode"},          // value missing
    };
    for (const auto& args : cases) {
        Parsed p = parse(args);
        // Failure messages show only the first argument, so the several --mode, --screenshot and
        // --fps cases cannot be told apart in the output.
        std::string what = args[0];
        EXPECT_TRUE(p.line.exitNow) << what;
        EXPECT_EQ(p.line.exitCode, 2) << what;
        EXPECT_NE(p.err.find("Usage: demoplayer"), std::string::npos) << what;
        // Refusals write nothing to stdout; the usage text goes to stderr only.
        EXPECT_TRUE(p.out.empty()) << what;
    }
}

TEST(CommandLine, ModeAndScreenshotTexts) {
    int32_t w = 0, h = 0;
    EXPECT_TRUE(dp::parseModeText("640x480", w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // An uppercase X works as the separator too, while an empty side or a leading space is
    // refused.
    EXPECT_TRUE(dp::parseModeText("1X1", w, h));
    EXPECT_FALSE(dp::parseModeText("x480", w, h));
    EXPECT_FALSE(dp::parseModeText("640x", w, h));
    EXPECT_FALSE(dp::parseModeText(" 640x480", w, h));

    dp::ScreenshotRequest r;
    EXPECT_TRUE(dp::parseScreenshotText("0:first.png", r));
    EXPECT_EQ(r.time, 0.0);
    EXPECT_EQ(r.file, "first.png");
    // Only the first colon separates: the file name may hold more.
    EXPECT_TRUE(dp::parseScreenshotText("2.25:c:/x.png", r));
    EXPECT_EQ(r.time, 2.25);
    EXPECT_EQ(r.file, "c:/x.png");
}

} // namespace

namespace {

TEST(CommandLine, ToolAndWatch) {
    Parsed tool = parse({"--tool", "demo.dat"});
    EXPECT_FALSE(tool.line.exitNow);
    EXPECT_TRUE(tool.line.options.tool);
    EXPECT_FALSE(tool.line.options.watch);

    Parsed watch = parse({"--watch", "intro/main.demo"});
    EXPECT_FALSE(watch.line.exitNow);
    EXPECT_TRUE(watch.line.options.watch);
    EXPECT_TRUE(watch.line.options.tool) << "--watch implies --tool";

    // Archives are read once: nothing to watch.
    for (std::vector<const char*> args : {std::vector<const char*>{"--watch", "demo.dat"},
                                          std::vector<const char*>{"--watch"},
                                          std::vector<const char*>{"--tool", "--watch", "x/my.data/main.demo"}}) {
        Parsed p = parse(args);
        EXPECT_TRUE(p.line.exitNow) << args.size();
        EXPECT_EQ(p.line.exitCode, 2) << args.size();
        // Each refusal must carry this specific --watch message, not just the general usage text.
        EXPECT_NE(p.err.find("--watch needs a main.demo description"), std::string::npos) << p.err;
    }
}

} // namespace

// Small data sets played headless with a fixed step: their scriplets log
// through the script log functions and the tests compare the log.
#include "fixture.h"
#include "process.h"

#include <stb_image.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using e2e::DataSetDir;

// Scene a (track 0, 0 .. 0.25) and scene b (track 1, from 0.2 on, ends the
// demo once t reaches its parameter stopAt).
const char* kTwoScenes =
    "3\n2\n"
    "1\na a.as 0 0.25 0 0 0\n"
    "1\nb b.as 0.2 -1 1 0 0\nstopAt 0.4\n"
    "0\n";
// Scene a's scriplet uses CRLF line endings while b's uses LF, so both endings must load. Each of
// a's four functions logs one line, which is how the expected logs show the order init, begin,
// render, end.
const char* kSceneA = "void init() { logPrint(\"init a\"); }\r\n"
                      "void begin() { logPrint(\"begin a\"); }\r\n"
                      "void render(float t) { logPrint1f(\"render a\", t); }\r\n"
                      "void end() { logPrint(\"end a\"); }\r\n";
// stopAt defaults to 1.0, but the description sets 0.4 for scene b. The render that reaches it
// logs first and then calls endDemo, so the render that ends the demo still appears in the log.
const char* kSceneB = "extern float stopAt = 1.0f;\n"
                      "void init() { logPrint(\"init b\"); }\n"
                      "void render(float t) {\n"
                      "    logPrint1f(\"render b\", t);\n"
                      "    if (t >= stopAt) endDemo();\n"
                      "}\n";

// With prefix "data/" the files go into a subdirectory that is packed later; without a prefix they
// sit in the run directory itself.
void twoScenes(const DataSetDir& d, const std::string& prefix = "") {
    d.writePicture(prefix + "splash.jpg");
    d.write(prefix + "main.demo", kTwoScenes);
    d.write(prefix + "a.as", kSceneA);
    d.write(prefix + "b.as", kSceneB);
}

struct PlaybackCase {
    const char* what;
    std::vector<std::string> args;
    const char* log;
};

TEST(Playback, LogsOfFixedStepRuns) {
    // At 10 fps, a renders at 0, 0.1 and 0.2 (its end is 0.25) and b renders from 0.2; b's render
    // at 0.4 reaches stopAt and ends the demo. b defines no begin or end, so it logs neither.
    // --duration 0.25 keeps the frames at 0, 0.1 and 0.2. --start 0.3 lands past a's end, so a
    // never begins or ends. At 4 fps the frames are 0, 0.25 and 0.5, and 0.5 is the first to reach
    // 0.4.
    std::vector<PlaybackCase> cases = {
        {"whole run until endDemo",
         {"--fps", "10"},
         "[a] init a\n[b] init b\n[a] begin a\n[a] render a 0.000000\n[a] render a 0.100000\n"
         "[a] render a 0.200000\n[b] render b 0.200000\n[b] render b 0.300000\n[a] end a\n"
         "[b] render b 0.400000\n"},
        {"--frames stops early", {"--fps", "10", "--frames", "2"},
         "[a] init a\n[b] init b\n[a] begin a\n[a] render a 0.000000\n[a] render a 0.100000\n"},
        {"--duration counts playing time", {"--fps", "10", "--duration", "0.25"},
         "[a] init a\n[b] init b\n[a] begin a\n[a] render a 0.000000\n[a] render a 0.100000\n"
         "[a] render a 0.200000\n[b] render b 0.200000\n"},
        {"--start seeks before the first frame", {"--fps", "10", "--start", "0.3"},
         "[a] init a\n[b] init b\n[b] render b 0.300000\n[b] render b 0.400000\n"},
        {"another step", {"--fps", "4"},
         "[a] init a\n[b] init b\n[a] begin a\n[a] render a 0.000000\n[a] render a 0.250000\n"
         "[b] render b 0.250000\n[b] render b 0.500000\n[a] end a\n"},
    };
    for (const PlaybackCase& c : cases) {
        DataSetDir dir("playback");
        twoScenes(dir, "data/");
        // Packing must succeed before any run. The arguments below name no description, and the
        // data set exists only under data/ and in demo.dat.
        ASSERT_TRUE(dir.pack("data", "demo.dat"));
        std::vector<std::string> args = {"--headless", "--mode", "64x48", "--log", "run.log", "--seed", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        e2e::ProcessResult r = e2e::runPlayer(args, dir.path());
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
        EXPECT_EQ(e2e::readFile(dir.file("run.log")), c.log) << c.what << "\nstderr:\n" << r.err;
        // The log also always goes to standard error.
        EXPECT_NE(r.err.find(c.log), std::string::npos) << c.what;
    }
}

TEST(Playback, DirectoryModeChangesToTheDescriptionsDirectory) {
    DataSetDir dir("directory");
    dir.writePicture("splash.jpg");  // read from the start directory
    dir.write("demos/intro/main.demo", kTwoScenes);
    dir.write("demos/intro/a.as", kSceneA);
    dir.write("demos/intro/b.as", kSceneB);
    // The description is named by a relative path, and a.as and b.as exist only in demos/intro
    // beside it.
    e2e::ProcessResult r =
        e2e::runPlayer({"--headless", "--fps", "10", "--frames", "1", "--mode", "64x48", "demos/intro/main.demo"},
                       dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("[a] render a 0.000000\n"), std::string::npos) << r.err;
}

TEST(Playback, ScripletThatLoopsForeverIsCutByTheTimeOut) {
    DataSetDir dir("timeout");
    dir.writePicture("splash.jpg");
    dir.write("main.demo", "3\n1\n1\nspin spin.as 0 -1 0 0 0\n0\n");
    dir.write("spin.as", "void render(float t) {\n"
                         "    logPrint1f(\"render\", t);\n"
                         "    while (true) { }\n"
                         "}\n");
    e2e::ProcessResult r = e2e::runPlayer(
        {"--headless", "--fps", "10", "--frames", "3", "--script-timeout", "0.3", "--mode", "64x48", "main.demo"},
        dir.path(), 60.0);
    // timedOut staying false means the run ended by itself, even though every render loops
    // forever.
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Each frame's render is cut and the next frame still comes.
    EXPECT_NE(r.err.find("[spin] render 0.200000\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("time-out"), std::string::npos) << r.err;
}

TEST(Playback, ScreenshotsAndCaptureWritePngsOfTheModeSize) {
    DataSetDir dir("shots");
    twoScenes(dir);
    // There is no --frames, so the run lasts until b's endDemo at 0.4: five frames at 0, 0.1, 0.2,
    // 0.3 and 0.4. The capture therefore writes frame_000000 to frame_000004 and no frame_000005.
    // A screenshot path may name a subdirectory, as shots/a.png does, and a time no frame reaches,
    // as 99, only earns a message.
    e2e::ProcessResult r = e2e::runPlayer({"--headless", "--fps", "10", "--mode", "80x60", "--screenshot",
                                           "0.1:shots/a.png", "--screenshot", "0:first.png", "--capture", "frames",
                                           "--screenshot", "99:never.png", "main.demo"},
                                          dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* name : {"first.png", "shots/a.png", "frames/frame_000000.png", "frames/frame_000004.png"}) {
        int w = 0, h = 0, n = 0;
        // stbi_info reads only the image header for the size, and it fails on a missing or
        // unreadable file.
        EXPECT_TRUE(stbi_info(dir.file(name).c_str(), &w, &h, &n)) << name;
        EXPECT_EQ(w, 80) << name;
        EXPECT_EQ(h, 60) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("frames/frame_000005.png")));
    EXPECT_NE(r.err.find("no frame reached demo time 99 for never.png"), std::string::npos) << r.err;
}

// A normal run skips scenes whose scriplet fails and keeps playing; each
// gets one line on standard error (scene, file, reason), the full report
// stays with --check, which gives the same reasons.
TEST(Playback, FailedScripletsGetOneLineEachAndTheDemoPlaysOn) {
    DataSetDir dir("skipped");
    dir.writePicture("splash.jpg");
    dir.write("main.demo", "3\n1\n4\ngood good.as 0 -1 0 0 0\nbad bad.as 0 -1 0 0 0\n"
                           "norender norender.as 0 -1 0 0 0\ngone gone.as 0 -1 0 0 0\n0\n");
    dir.write("good.as", "void render(float t) { logPrint1f(\"good\", t); }\n");
    dir.write("bad.as", "void render(float t) {\n  nothingHere();\n}\n");
    dir.write("norender.as", "void init() { }\n");
    e2e::ProcessResult r =
        e2e::runPlayer({"--headless", "--mode", "64x48", "--fps", "10", "--frames", "2", "main.demo"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Every skip line ends with this pointer to --check.
    const std::string hint = "; demoplayer --check prints the full report\n";
    const std::string lines[] = {
        "scene bad (bad.as) skipped: Syntax error in script (line 2: No matching symbol 'nothingHere')" +
            hint,
        "scene norender (norender.as) skipped: No render() function" + hint,
        "scene gone (gone.as) skipped: cannot be read" + hint,
    };
    for (const std::string& line : lines) {
        size_t at = r.err.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\nstderr:\n" << r.err;
        // Searching again from just past the first hit shows that each line appears exactly once.
        EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "twice: " << line;
    }
    // Nothing containing "skipped" may follow good's first log line, so every skip line comes
    // before playing. If "[good]" were absent, the search would start at npos and pass anyway; the
    // check below catches that case.
    EXPECT_EQ(r.err.find("skipped", r.err.find("[good]")), std::string::npos) << "lines come during loading";
    EXPECT_EQ(r.err.find("^"), std::string::npos) << "no caret report in a normal run:\n" << r.err;
    EXPECT_NE(r.err.find("[good] good 0.100000\n"), std::string::npos) << r.err;

    // The same data set under --check exits 1, gives norender the same reason on standard output,
    // and prints no skip lines on standard error.
    r = e2e::runPlayer({"--check", "main.demo"}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("FAILED  norender (norender.as)\n    No render() function\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("skipped"), std::string::npos) << r.err;
}

TEST(Check, ReportsEveryScripletAndFailsOnAnyError) {
    DataSetDir dir("check");
    // No splash.jpg is written here, and the second run still exits 0, so --check needs none.
    dir.write("main.demo", "3\n1\n3\ngood good.as 0 -1 0 0 0\nbad bad.as 0 -1 0 0 0\ngone gone.as 0 -1 0 0 0\n0\n");
    dir.write("good.as", "void render(float t) { }\n");
    dir.write("bad.as", "void render(float t) { nothingHere(); }\n");
    e2e::ProcessResult r = e2e::runPlayer({"--check", "main.demo"}, dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("ok      good (good.as)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FAILED  bad (bad.as)\n    Syntax error in script\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FAILED  gone (gone.as)\n"), std::string::npos) << r.out;
    // good passes while bad and gone fail, giving 3 checked and 2 failed, and any failure makes
    // the exit code 1.
    EXPECT_NE(r.out.find("3 scriplets checked, 2 failed\n"), std::string::npos) << r.out;

    // With the description rewritten to hold only good, the run exits 0 and the summary uses the
    // singular "scriplet".
    dir.write("main.demo", "3\n1\n1\ngood good.as 0 -1 0 0 0\n0\n");
    r = e2e::runPlayer({"--check", "main.demo"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("1 scriplet checked, 0 failed\n"), std::string::npos) << r.out;
}

// A description whose directory can't be entered fails, as in the player,
// rather than checking whatever description lies in the starting directory.
TEST(Check, DescriptionInAMissingDirectoryFails) {
    DataSetDir dir("check-missing-dir");
    dir.write("main.demo", "3\n1\n1\ngood good.as 0 -1 0 0 0\n0\n");
    dir.write("good.as", "void render(float t) { }\n");
    // nowhere/ does not exist, while main.demo and good.as do sit in the start directory. The
    // missing summary line shows nothing was checked.
    e2e::ProcessResult r = e2e::runPlayer({"--check", "nowhere/main.demo"}, dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Error loading demo\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("checked"), std::string::npos) << r.out;
}

} // namespace

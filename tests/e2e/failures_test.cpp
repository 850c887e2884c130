// Every start-up failure a viewer can meet, reached through the real
// program: the exact text, the caption and the exit code.
#include "fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using e2e::DataSetDir;

const char* kScene = "void render(float t) { }\n";
// A version-2 description (accepted, unlike version 4 below) with one scene whose code is kScene.
const char* kGoodDemo = "2\n1\n1\nscene scene.as 0 -1 0 0 0\n";

// The packed data set of `files` with a splash, as "demo.dat" in the directory.
void packedDataSet(const DataSetDir& dir, const std::function<void(const DataSetDir&)>& files) {
    // Files are staged in a separate directory and packed from its root, so `dir` holds nothing
    // but demo.dat. An ASSERT failure here returns only from this helper, not from the test.
    DataSetDir staging("staging");
    files(staging);
    ASSERT_TRUE(staging.pack(staging.path(), dir.file("demo.dat")));
}

struct FailureCase {
    const char* what;
    std::function<void(const DataSetDir&)> setup;
    std::vector<std::string> args;
    int exitCode;
    // Each case also checks that this text is absent from standard output.
    std::string line;  // what stderr must hold, a whole line
};

TEST(StartUpFailures, ExactTextsCaptionsAndExitCodes) {
    const std::string fatal = "Exiting Demo (Failure): ";
    std::vector<FailureCase> cases = {
        {"no archive", [](const DataSetDir&) {}, {}, 1, fatal + "Error reading demo.dat"},
        {"named archive missing", [](const DataSetDir&) {}, {"other.dat"}, 1, fatal + "Error reading demo.dat"},
        {"wrong magic", [](const DataSetDir& d) { d.write("demo.dat", "this is not an archive at all"); }, {}, 1,
         fatal + "Error reading demo.dat"},
        {"quotes are part of the name",
         [](const DataSetDir& d) {
             packedDataSet(d, [](const DataSetDir& s) {
                 s.writePicture("splash.jpg");
                 s.write("main.demo", kGoodDemo);
                 s.write("scene.as", kScene);
             });
         },
         {"\"demo.dat\""}, 1, fatal + "Error reading demo.dat"},
        {"no splash",
         [](const DataSetDir& d) {
             packedDataSet(d, [](const DataSetDir& s) {
                 s.write("main.demo", kGoodDemo);
                 s.write("scene.as", kScene);
             });
         },
         {}, 1, fatal + "Error loading demo.dat (splash)"},
        {"undecodable splash",
         [](const DataSetDir& d) {
             packedDataSet(d, [](const DataSetDir& s) {
                 s.write("splash.jpg", "\xFF\xD8\xFF garbage that is no JPEG");
                 s.write("main.demo", kGoodDemo);
                 s.write("scene.as", kScene);
             });
         },
         {}, 1, fatal + "Error loading demo.dat (iPicture splash)"},
        {"no description",
         [](const DataSetDir& d) { packedDataSet(d, [](const DataSetDir& s) { s.writePicture("splash.jpg"); }); },
         {}, 1, "Error: Error loading demo"},
        {"description version 4",
         [](const DataSetDir& d) {
             packedDataSet(d, [](const DataSetDir& s) {
                 s.writePicture("splash.jpg");
                 s.write("main.demo", "4\n1\n1\nscene scene.as 0 -1 0 0 0\n");
                 s.write("scene.as", kScene);
             });
         },
         {}, 1, "Error: Error loading demo"},
        {"malformed description",
         [](const DataSetDir& d) {
             packedDataSet(d, [](const DataSetDir& s) {
                 s.writePicture("splash.jpg");
                 s.write("main.demo", "3\n1\nmany\n");
             });
         },
         {}, 1, "Error: Error loading demo"},
        {"description file missing (directory mode)", [](const DataSetDir& d) { d.writePicture("splash.jpg"); },
         {"missing.demo"}, 1, "Error: Error loading demo"},
        {"directory mode reads the splash from the start directory",
         [](const DataSetDir& d) {
             d.writePicture("sub/splash.jpg");
             d.write("sub/main.demo", kGoodDemo);
             d.write("sub/scene.as", kScene);
         },
         {"sub/main.demo"}, 1, fatal + "Error loading demo.dat (splash)"},
        {"a path with .dat in a directory name is an archive",
         [](const DataSetDir& d) {
             d.writePicture("my.data/splash.jpg");
             d.write("my.data/main.demo", kGoodDemo);
             d.write("my.data/scene.as", kScene);
         },
         {"my.data/main.demo"}, 1, fatal + "Error reading demo.dat"},
    };
    for (const FailureCase& c : cases) {
        DataSetDir dir("failure");
        c.setup(dir);
        // Every case runs headless for 2 frames, with the case's own arguments appended after
        // these.
        std::vector<std::string> args = {"--headless", "--frames", "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        e2e::ProcessResult r = e2e::runPlayer(args, dir.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.err;
        // The trailing newline makes the match cover a whole line, not a prefix of a longer one.
        EXPECT_NE(r.err.find(c.line + "\n"), std::string::npos) << c.what << "\nstderr:\n" << r.err;
        // Quoted messages never leak onto standard output.
        EXPECT_EQ(r.out.find(c.line), std::string::npos) << c.what;
    }
}

TEST(CommandLineE2E, UnknownOptionGivesUsageAndExitTwo) {
    DataSetDir dir("usage");
    e2e::ProcessResult r = e2e::runPlayer({"--no-such-option"}, dir.path());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Usage: demoplayer [OPTIONS] [DATASET]"), std::string::npos) << r.err;
    r = e2e::runPlayer({"--version"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    // rfind at position 0 checks that standard output starts with "demoplayer ".
    EXPECT_EQ(r.out.rfind("demoplayer ", 0), 0u) << r.out;
}

} // namespace

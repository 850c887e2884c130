// The recording baker: scenes simulated with Bullet and written through the
// player's writer must read back through the player's reader unchanged, rest
// where physics puts them, and repeat byte for byte.
#include "physics/baked_lookup.h"
#include "physics/baked_recording.h"
#include "tools/physbake/bake_recording.h"
#include "tools/physbake/bake_scene.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

namespace fs = std::filesystem;
using namespace dp;
using namespace dp::physbake;

namespace {

// Three cubes dropped onto the ground, the middle one hidden, and a sphere
// rolling into the first: what a maker's scene looks like.
const char* const kFallingCubes = R"(# three cubes onto the ground
gravity 0 -9.81 0
ground 0
duration 3
rate 60
cube at 0 2 0
cube at 3 4 0 rotation 0.3 0 0 1 hidden
cube at -3 1.5 0.2 rotation 0 0.2 0.1 1 angular 0 2 0
sphere size 0.5 at -6 0.25 0 mass 2 velocity 4 0 0
)";

// Bakes a scene and records a failed bake as a non-fatal failure, so the test goes on with
// whatever text was produced.
std::string bake(const BakeScene& scene) {
    std::string text, error;
    EXPECT_TRUE(bakeRecording(scene, text, error)) << error;
    return text;
}

// Parses scene text the same way; after a parse failure, the returned scene may be only partly
// filled.
BakeScene parse(const std::string& text) {
    BakeScene scene;
    std::string error;
    EXPECT_TRUE(parseBakeScene(text, scene, error)) << error;
    return scene;
}

TEST(Physbake, FallingCubesReadBackAndComeToRestOnTheGround) {
    const BakeScene scene = parse(kFallingCubes);
    const std::string text = bake(scene);
    BakedRecording read = readBakedRecording(text, {true, false, true, true});

    // problems.front() is evaluated only for the failure message, that is, only when problems is
    // non-empty.
    EXPECT_TRUE(read.problems.empty()) << read.problems.front();
    // declaredCount includes the hidden body, so four bodies are declared although only three have
    // sections.
    EXPECT_EQ(read.declaredCount, 4);
    ASSERT_EQ(read.tracks.size(), 4u);
    EXPECT_EQ(read.tracks[1].size(), 0u) << "a hidden body has no section";
    for (int body : {0, 2, 3}) {
        const BakedTrack& track = read.tracks[body];
        // 3 s at 60 keyframes a second gives 180 intervals and 181 samples, counting both t=0 and
        // t=3; times[60] is then exactly 1 s.
        ASSERT_EQ(track.size(), 181u) << "3 s at 60 a second, both ends";
        EXPECT_TRUE(track.ascending);
        EXPECT_EQ(track.times[60], 1.0f);
        // Each rotation must be a unit quaternion within 1e-4, whatever the simulation did.
        for (const auto& q : track.rotations)
            EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-4f);
    }
    // Each cube falls from its start and ends resting on its face, centre half
    // an edge above the ground.
    EXPECT_EQ(read.tracks[0].positions[0][1], 2.0f);
    // Only the two visible cubes are checked for rest; the sphere rolls and has no fixed final
    // height.
    for (int body : {0, 2}) {
        EXPECT_NEAR(read.tracks[body].positions.back()[1], 0.5f, 0.02f) << "body " << body;
        // By keyframe 20, a third of a second in, each cube must already have dropped below its
        // start.
        EXPECT_LT(read.tracks[body].positions[20][1], read.tracks[body].positions[0][1]) << "body " << body;
    }
    // Playing back: half a keyframe between two samples lies between them.
    BakedTrack first = read.tracks[0];
    // At 60 a second, 0.2 s is keyframe 12 and 1/120 s is half a step further, so the lookup must
    // fall between 12 and 13 with fraction 0.5.
    const BakedLookup at = lookupBaked(first, 0.2f + 1.0f / 120);
    EXPECT_EQ(at.k0, 12);
    EXPECT_EQ(at.k1, 13);
    EXPECT_NEAR(at.f, 0.5f, 1e-4f);
}

TEST(Physbake, TwoBakesGiveTheSameBytes) {
    const BakeScene scene = parse(kFallingCubes);
    // Baking must be deterministic: the same scene baked twice gives identical text.
    EXPECT_EQ(bake(scene), bake(scene));
}

// Formula bodies are exact: each keyframe is the formula in double, rounded
// once, and the text gives those floats back bit for bit.
TEST(Physbake, FormulaBodiesAreExact) {
    // Two seconds at 30 a second gives the 61 keyframes checked below.
    const BakeScene scene = parse("duration 2\nrate 30\n"
                                  "orbit at 1 2 -1 radius 3 period 1.5 phase 0.25\n"
                                  "line at 1 2 3 velocity 0.1 -2 0\n"
                                  "spin at 0 1 0 axis 0 0 2 rate 3.14159\n");
    const BakedRecording read = readBakedRecording(bake(scene), {true, true, true});
    ASSERT_TRUE(read.problems.empty());
    for (size_t k = 0; k < 61; ++k) {
        const double t = static_cast<double>(k) / 30;
        // For example, k = 15 gives t = 0.5 and angle = 2π·0.5/1.5 + 0.25 ≈ 2.344 rad. An exact
        // EXPECT_EQ on floats works because both sides round the same double once.
        const double angle = 2 * std::numbers::pi * t / 1.5 + 0.25;
        const std::array<float, 3> orbit{static_cast<float>(1 + 3 * std::cos(angle)), 2.0f,
                                         static_cast<float>(-1 + 3 * std::sin(angle))};
        EXPECT_EQ(read.tracks[0].positions[k], orbit) << "keyframe " << k;
        EXPECT_EQ(read.tracks[0].times[k], static_cast<float>(t));
        const std::array<float, 3> line{static_cast<float>(1 + 0.1 * t), static_cast<float>(2 - 2 * t), 3.0f};
        EXPECT_EQ(read.tracks[1].positions[k], line) << "keyframe " << k;
        // The axis 0 0 2 must act as the unit z axis, since its length does not scale the
        // quaternion (0, 0, sin(rate·t/2), cos(rate·t/2)).
        const std::array<float, 4> spin{0.0f, 0.0f, static_cast<float>(std::sin(3.14159 * t / 2)),
                                        static_cast<float>(std::cos(3.14159 * t / 2))};
        EXPECT_EQ(read.tracks[2].rotations[k], spin) << "keyframe " << k;
    }
}

TEST(Physbake, SceneErrorsNameTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"cube at 0 1\n", "line 1: at needs a number"},
        {"\n# fine\ncube at 0 1 x\n", "line 3: at: \"x\" is not a number"},
        {"cube at 0 nan 0\n", "line 1: at: \"nan\" is not a number"},
        {"cube velocity 0 1e39 0\n", "line 1: velocity: 1e39 is beyond the float range"},
        {"cube size 0\n", "line 1: size must be above 0"},
        {"cube mass -1\n", "line 1: mass must not be negative (0 keeps the body in place)"},
        {"orbit mass 1\n", "line 1: \"mass\" is not a word this body takes"},
        {"spin axis 0 0 0\n", "line 1: axis must not be 0 0 0"},
        {"cube rotation 0 0 0 0\n", "line 1: rotation must not be 0 0 0 0"},
        {"rate 480\n", "line 1: rate must be above 0 and at most 240 (the simulation's steps a second)"},
        {"duration 5 6\n", "line 1: unexpected \"6\" after duration"},
        {"ground 0 bounce 1\n", "line 1: \"bounce\" is not a word the ground takes"},
        {"teapot\n", "line 1: \"teapot\" is not a statement (gravity, ground, duration, rate, cube, sphere, box, "
                     "line, orbit, spin)"},
        {"duration 4000\n", "line 1: duration must lie between 0 and 3600 seconds"},
        {"duration -1\n", "line 1: duration must lie between 0 and 3600 seconds"},
    };
    for (const auto& c : cases) {
        // A fresh scene for each case keeps one case's partial parse out of the next.
        BakeScene scene;
        std::string error;
        EXPECT_FALSE(parseBakeScene(c.text, scene, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Motion that overflows float is refused, not written as "inf" or "nan",
// which the player cannot read.
TEST(Physbake, MotionBeyondFloatIsRefused) {
    const BakeScene scene = parse("duration 2\nline at 0 0 0 velocity 3e38 0 0\ncube\nline velocity 1 0 0\n");
    std::string text, error;
    EXPECT_FALSE(bakeRecording(scene, text, error));
    EXPECT_EQ(error, "body 0 (line 2) leaves the float range at 1.150000 s");
    // A refused bake leaves the output text empty rather than partly written.
    EXPECT_TRUE(text.empty());
}

TEST(Physbake, BoxSizeAndCommentsAndCarriageReturns) {
    // box takes three sizes and sphere takes one that fills all three; mass 0, the trailing #
    // comment and the \r line endings must all parse.
    const BakeScene scene = parse("box size 2 0.5 1 at 0 3 0 mass 0 # a shelf\r\nsphere size 0.4\r\n");
    ASSERT_EQ(scene.bodies.size(), 2u);
    EXPECT_EQ(scene.bodies[0].size, (std::array<double, 3>{2, 0.5, 1}));
    EXPECT_EQ(scene.bodies[0].mass, 0.0);
    EXPECT_EQ(scene.bodies[1].size, (std::array<double, 3>{0.4, 0.4, 0.4}));
    // line records each body's source line, here 2 for the sphere.
    EXPECT_EQ(scene.bodies[1].line, 2);
}

// The program as a maker runs it.
class PhysbakeTool : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "dp-physbake-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Runs PHYSBAKE_PATH with the argument text appended verbatim. stdout and stderr go to out and
    // err in the scratch folder, replaced on each call, and a death by signal reads as -1.
    int run(const std::string& args) {
        const std::string command =
            std::string(PHYSBAKE_PATH) + " " + args + " >" + (dir / "out").string() + " 2>" + (dir / "err").string();
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string slurp(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir;
};

// Exit codes checked: 0 on success, 1 for a bad scene or an unreadable or unwritable path, and 2
// for a usage error.
TEST_F(PhysbakeTool, WritesTheRecordingOrNamesTheFault) {
    std::ofstream(dir / "scene.txt") << kFallingCubes;
    EXPECT_EQ(run((dir / "scene.txt").string() + " -o " + (dir / "drop.baked").string()), 0) << slurp("err");
    // The file must match the in-process bake byte for byte, and no .partial file may remain after
    // a successful run.
    EXPECT_EQ(slurp("drop.baked"), bake(parse(kFallingCubes)));
    EXPECT_FALSE(fs::exists(dir / "drop.baked.partial"));

    std::ofstream(dir / "bad.txt") << "cube\ncube at 1\n";
    EXPECT_EQ(run((dir / "bad.txt").string() + " -o " + (dir / "bad.baked").string()), 1);
    EXPECT_EQ(slurp("err"), "physbake: " + (dir / "bad.txt").string() + ": line 2: at needs a number\n");
    // A scene error must leave no output file behind.
    EXPECT_FALSE(fs::exists(dir / "bad.baked"));

    EXPECT_EQ(run((dir / "missing.txt").string() + " -o " + (dir / "x.baked").string()), 1);
    EXPECT_EQ(slurp("err"), "physbake: cannot read " + (dir / "missing.txt").string() + "\n");
    EXPECT_EQ(run((dir / "scene.txt").string() + " -o " + (dir / "no/such/dir.baked").string()), 1);
    EXPECT_EQ(run(""), 2) << "no scene: a usage error";
}

} // namespace

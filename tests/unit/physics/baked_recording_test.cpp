// The ".baked" reader on honest and hostile texts, and the writer's round trip.
#include "physics/baked_recording.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using dp::BakedRecording;
using dp::BakedTrack;

// Builds a track with one keyframe per time t: position (2t, -t, 0.5) and the identity rotation
// (0, 0, 0, 1). For t = 0 the y value is -0.0f, which is why the writer's expected text below
// holds "-0".
BakedTrack track(std::vector<float> times) {
    BakedTrack t;
    for (float time : times) {
        t.times.push_back(time);
        t.positions.push_back({time * 2, -time, 0.5f});
        t.rotations.push_back({0, 0, 0, 1});
    }
    return t;
}

TEST(BakedRecording, HostileTexts) {
    // Eight numbers make one keyframe: time 0, position (1, 2, 3), rotation (0, 0, 0, 1). A text
    // is a body count, then, for each body with a section, a keyframe count followed by that many
    // keyframes.
    const std::string oneKeyframe = "0 1 2 3 0 0 0 1";
    const struct {
        const char* name;
        std::string text;
        // Which bodies exist now and have a section in the text; a false entry has no section in
        // the text and gets an empty track.
        std::vector<bool> hasSection;
        // The body count as read, or 0 whenever the reader refuses the text for a bad body or
        // keyframe count.
        int32_t declared;
        std::vector<size_t> keyframes;  // per track
        // Each case that is not read through cleanly expects exactly one problem message.
        size_t problems;
    } cases[] = {
        {"hidden middle body", "3\n1 " + oneKeyframe + "\n2 " + oneKeyframe + " 1 4 5 6 0 0 0 1\n", {true, false, true}, 3, {1, 0, 2}, 0},
        {"CR LF line ends", "2\r\n1\r\n" + oneKeyframe + "\r\n1\r\n" + oneKeyframe + "\r\n", {true, true}, 2, {1, 1}, 0},
        {"text after the last section is ignored", "1 1 " + oneKeyframe + " garbage 1e999", {true}, 1, {1}, 0},
        {"keyframe count above the limit", "2 1 " + oneKeyframe + " 1000001", {true, true}, 0, {}, 1},
        {"keyframe count at the limit, cut short", "1 1000000 " + oneKeyframe, {true}, 1, {1}, 1},
        {"negative keyframe count", "2 1 " + oneKeyframe + " -1", {true, true}, 0, {}, 1},
        {"negative body count", "-3 1 " + oneKeyframe, {true}, 0, {}, 1},
        {"unreadable body count", "x", {true}, 0, {}, 1},
        {"empty text", "", {true}, 0, {}, 1},
        {"huge body count in ten bytes", "2147483647", {true, true}, 2147483647, {0, 0}, 1},
        {"count beyond int32", "2147483648 1 " + oneKeyframe, {true}, 0, {}, 1},
        {"cut mid-keyframe", "2 2 " + oneKeyframe + " 1 2 3", {true, true}, 2, {1, 0}, 1},
        {"bad number mid-keyframe", "2 2 " + oneKeyframe + " 1 2 nan 4 0 0 0 1 1 " + oneKeyframe, {true, true}, 2, {1, 0}, 1},
        {"NUL ends the text", "1 2 " + oneKeyframe + std::string(1, '\0') + " 1 2 3 0 0 0 1", {true}, 1, {1}, 1},
        {"count as a decimal reads its integer part", "1 1.5", {true}, 1, {0}, 1},
        {"fewer bodies now than the text lists", "3 1 " + oneKeyframe, {true}, 3, {1}, 0},
        {"more bodies now than the text lists", "1 1 " + oneKeyframe, {true, true, true}, 1, {1}, 0},
        {"falling times", "1 3 0 0 0 0 0 0 0 1 2 0 0 0 0 0 0 1 1 0 0 0 0 0 0 1", {true}, 1, {3}, 1},
    };
    // Refused texts keep no tracks at all: a negative, unreadable or beyond-int32 count, or more
    // than 1000000 keyframes. A text that is cut short or broken inside a keyframe keeps the whole
    // keyframes before the break, logs one problem and reads nothing after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BakedRecording r = dp::readBakedRecording(c.text, c.hasSection);
        EXPECT_EQ(c.declared, r.declaredCount);
        // The track count is the smaller of the body count read and hasSection's size: 2147483647
        // bodies against two entries give two empty tracks, and 3 bodies against one entry give
        // one track.
        ASSERT_EQ(c.keyframes.size(), r.tracks.size());
        for (size_t i = 0; i < r.tracks.size(); ++i) {
            EXPECT_EQ(c.keyframes[i], r.tracks[i].times.size()) << "track " << i;
            // Times, positions and rotations stay the same length in every case, so a partly read
            // keyframe is never kept.
            EXPECT_EQ(r.tracks[i].times.size(), r.tracks[i].positions.size());
            EXPECT_EQ(r.tracks[i].times.size(), r.tracks[i].rotations.size());
        }
        EXPECT_EQ(c.problems, r.problems.size()) << (r.problems.empty() ? "" : r.problems.front());
    }
}

// One body with two keyframes: 0.5 | 1 2 3 | 0.25 0.5 0.75 1, then 1 | 7 8 9, after which the text
// ends four rotation values short.
TEST(BakedRecording, KeptKeyframesAreWholeAndNeverZeroFilled) {
    // The second keyframe is cut after its position: it must not appear with
    // a made-up rotation, and the first must keep all its values.
    const BakedRecording r = dp::readBakedRecording("1 2  0.5 1 2 3 0.25 0.5 0.75 1  1 7 8 9", {true});
    ASSERT_EQ(1u, r.tracks.size());
    const BakedTrack& t = r.tracks[0];
    ASSERT_EQ(1u, t.size());
    EXPECT_EQ(0.5f, t.times[0]);
    EXPECT_EQ((std::array<float, 3>{1, 2, 3}), t.positions[0]);
    EXPECT_EQ((std::array<float, 4>{0.25f, 0.5f, 0.75f, 1}), t.rotations[0]);
    ASSERT_EQ(1u, r.problems.size());
    // The problem names the body and the keyframe by zero-based index.
    EXPECT_NE(std::string::npos, r.problems[0].find("body 0, keyframe 1")) << r.problems[0];
}

TEST(BakedRecording, FallingTimesMarkTheTrackAndNameTheKeyframe) {
    // Body 0's times are 0, 0 and body 1's are 1, 0.5, so only body 1 falls, at its keyframe 1.
    const BakedRecording r = dp::readBakedRecording("2 2 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 1 2 1 0 0 0 0 0 0 1 0.5 0 0 0 0 0 0 1", {true, true});
    ASSERT_EQ(2u, r.tracks.size());
    EXPECT_TRUE(r.tracks[0].ascending);  // ties are ascending
    EXPECT_FALSE(r.tracks[1].ascending);
    ASSERT_EQ(1u, r.problems.size());
    EXPECT_EQ("body 1: times fall at keyframe 1", r.problems[0]);

    // A recording cut short after the fall is marked all the same.
    const BakedRecording cut = dp::readBakedRecording("1 3 1 0 0 0 0 0 0 1 0.5 0 0 0 0 0 0 1 2 0", {true});
    ASSERT_EQ(1u, cut.tracks.size());
    EXPECT_EQ(2u, cut.tracks[0].size());
    EXPECT_FALSE(cut.tracks[0].ascending);
    // Two problems: the fall at keyframe 1 and the cut inside keyframe 2, whose time 2 and single
    // position value are dropped.
    EXPECT_EQ(2u, cut.problems.size());
}

TEST(BakedRecording, WriterRoundTripsBitExact) {
    // A fixed seed keeps the random floats, and so any failure, the same on every run.
    std::mt19937 random(7);
    std::vector<BakedTrack> sections;
    for (int body = 0; body < 3; ++body) {
        BakedTrack t;
        for (int k = 0; k < 50; ++k) {
            auto any = [&] {
                // Every finite float is fair, tiny and huge ones included.
                for (;;) {
                    // Any 32 random bits are taken as a float; infinities and NaNs are drawn
                    // again.
                    const float v = std::bit_cast<float>(static_cast<uint32_t>(random()));
                    if (std::isfinite(v))
                        return v;
                }
            };
            t.times.push_back(any());
            t.positions.push_back({any(), any(), any()});
            // A rotation w of -0.0f checks that the sign of zero survives the text.
            t.rotations.push_back({any(), any(), any(), -0.0f});
        }
        sections.push_back(t);
    }
    sections.push_back(BakedTrack());  // a body with no keyframes
    // Five bodies are declared but only four sections are given, one per visible body.
    const std::string text = dp::writeBakedRecording(5, sections);
    // Body 1 of five is hidden: the text holds sections for 0, 2, 3 and 4.
    const BakedRecording r = dp::readBakedRecording(text, {true, false, true, true, true});
    EXPECT_EQ(5, r.declaredCount);
    ASSERT_EQ(5u, r.tracks.size());
    const size_t bodies[] = {0, 2, 3, 4};
    for (size_t s = 0; s < sections.size(); ++s) {
        const BakedTrack& expected = sections[s];
        const BakedTrack& actual = r.tracks[bodies[s]];
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t k = 0; k < expected.size(); ++k) {
            // Bits are compared rather than values, so a lost -0 sign or a last-digit rounding
            // error shows up.
            EXPECT_EQ(std::bit_cast<uint32_t>(expected.times[k]), std::bit_cast<uint32_t>(actual.times[k]));
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(std::bit_cast<uint32_t>(expected.positions[k][i]), std::bit_cast<uint32_t>(actual.positions[k][i]));
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(std::bit_cast<uint32_t>(expected.rotations[k][i]), std::bit_cast<uint32_t>(actual.rotations[k][i]));
        }
    }
}

TEST(BakedRecording, WriterTextIsPlainNumbers) {
    // The lines are the body count 2, the keyframe count 2, then one line per keyframe. Only one
    // section is passed although two bodies are declared.
    EXPECT_EQ("2\n2\n0 0 -0 0.5 0 0 0 1\n1 2 -1 0.5 0 0 0 1\n", dp::writeBakedRecording(2, {track({0, 1})}));
}

} // namespace

// Maker mode's controls without a window: the key table, the seek
// arithmetic and the commands' requests, driven by presses and times.
#include "app/tool_clock.h"
#include "app/tool_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using dp::ToolCommand;
using dp::ToolKey;
using dp::ToolKeyPress;

// Each case gives a key, the shift state and the command commandFor must return. On failure the
// key is printed as its integer value.
TEST(ToolControls, KeyTable) {
    struct Case {
        ToolKey key;
        bool shift;
        ToolCommand command;
    } cases[] = {
        {ToolKey::Space, false, ToolCommand::TogglePause},
        {ToolKey::Left, false, ToolCommand::SeekBackSecond},
        {ToolKey::Right, false, ToolCommand::SeekForwardSecond},
        {ToolKey::Left, true, ToolCommand::SeekBackTenSeconds},
        {ToolKey::Right, true, ToolCommand::SeekForwardTenSeconds},
        {ToolKey::PageUp, false, ToolCommand::PreviousScene},
        {ToolKey::PageDown, false, ToolCommand::NextScene},
        {ToolKey::Comma, false, ToolCommand::StepBack},
        {ToolKey::Period, false, ToolCommand::StepForward},
        {ToolKey::Home, false, ToolCommand::Home},
        {ToolKey::F1, false, ToolCommand::ToggleHelp},
        {ToolKey::F5, false, ToolCommand::Reload},
        {ToolKey::F12, false, ToolCommand::Screenshot},
        {ToolKey::L, false, ToolCommand::ToggleLoop},
        {ToolKey::BracketLeft, false, ToolCommand::MarkLoopStart},
        {ToolKey::BracketRight, false, ToolCommand::MarkLoopEnd},
        {ToolKey::Tab, false, ToolCommand::ToggleOverlay},
        // Shift changes only the arrows.
        {ToolKey::Space, true, ToolCommand::TogglePause},
        {ToolKey::PageDown, true, ToolCommand::NextScene},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dp::commandFor(ToolKeyPress{c.key, c.shift}), c.command) << static_cast<int>(c.key);
}

// seekBy adds seconds to now and clamps the result into [0, end], except that a forward seek from
// past the end stays put. For example, 19.5 + 1 with end 20 gives 20, 25 + 1 stays 25, and 25 - 1
// gives 24.
TEST(ToolControls, SeekArithmetic) {
    struct Case {
        const char* what;
        float now, seconds, end, expected;
    } cases[] = {
        {"back a second", 5.5f, -1.0f, 20.0f, 4.5f},
        {"back from 0 stays at 0", 0.0f, -1.0f, 20.0f, 0.0f},
        {"back ten from 3 stops at 0", 3.0f, -10.0f, 20.0f, 0.0f},
        {"forward a second", 5.5f, 1.0f, 20.0f, 6.5f},
        {"forward stops at the end", 19.5f, 1.0f, 20.0f, 20.0f},
        {"forward ten stops at the end", 15.0f, 10.0f, 20.0f, 20.0f},
        {"past the end, forward stays", 25.0f, 1.0f, 20.0f, 25.0f},
        {"past the end, back still works", 25.0f, -1.0f, 20.0f, 24.0f},
        {"an empty timeline never moves forward", 0.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(dp::seekBy(c.now, c.seconds, c.end), c.expected) << c.what;
}

TEST(ToolControls, FrameStepsStayOnTheGrid) {
    // stepBy moves to the neighbouring multiple of step instead of adding step to now. 0.016 is
    // frame 1 (1/60 is about 0.01667, truncated to milliseconds), so one step forward is 2/60,
    // about 0.0333, not 0.032.
    const double step = 1.0 / 60.0;
    // The loop's millisecond truncation leaves 0.016 for frame 1; stepping
    // from there still lands on frame 2 exactly, not 0.032.
    EXPECT_FLOAT_EQ(dp::stepBy(0.016f, 1, step), static_cast<float>(2.0 / 60.0));
    // Stepping back from 0 is clamped at 0.
    EXPECT_FLOAT_EQ(dp::stepBy(0.0f, -1, step), 0.0f);
    // 1.0 is exactly frame 60 at 60 fps, so one step back is frame 59.
    EXPECT_FLOAT_EQ(dp::stepBy(1.0f, -1, step), static_cast<float>(59.0 / 60.0));
    // Truncating to milliseconds after every step, as the loop does, must not add up. 600 steps of
    // 1/60 still land within a millisecond of 10 s.
    float t = 0.0f;
    for (int i = 0; i < 600; ++i)
        t = static_cast<float>(std::trunc(static_cast<double>(dp::stepBy(t, 1, step)) * 1000.0) / 1000.0);
    EXPECT_NEAR(t, 10.0f, 0.001f) << "600 truncated steps are still 10 s";
    // With a 0.1 step, 2.0 is grid point 20, so one step forward is 2.1.
    EXPECT_FLOAT_EQ(dp::stepBy(2.0f, 1, 0.1), 2.1f);
}

// A time on or just after a start counts as being on it: 2.0 and 2.1 both go back to 0. At 3.0 the
// previous start is 2.0. The next start is the first one after now, and there is none from the
// last start onward.
TEST(ToolControls, SceneJumps) {
    dp::TimelineSummary timeline;
    timeline.sceneStarts = {0.0f, 2.0f, 5.0f};
    timeline.end = 9.0f;
    struct Case {
        float now;
        float previous;
        std::optional<float> next;
    } cases[] = {
        {0.0f, 0.0f, 2.0f},
        {1.0f, 0.0f, 2.0f},
        {2.0f, 0.0f, 5.0f},   // on a start: previous is the one before
        {2.1f, 0.0f, 5.0f},   // just after a start still counts as on it
        {3.0f, 2.0f, 5.0f},
        {5.0f, 2.0f, std::nullopt},
        {7.0f, 5.0f, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(dp::previousSceneStart(timeline, c.now), c.previous) << c.now;
        EXPECT_EQ(dp::nextSceneStart(timeline, c.now), c.next) << c.now;
    }
    // With no scene starts, previous falls back to 0 and there is no next.
    dp::TimelineSummary empty;
    EXPECT_FLOAT_EQ(dp::previousSceneStart(empty, 4.0f), 0.0f);
    EXPECT_FALSE(dp::nextSceneStart(empty, 4.0f).has_value());
}

// The constructor's 0.1 is the frame step, as the 1.0 to 1.1 step below shows. press returns the
// requests the caller should act on, while paused, overlay and message state persist across calls.
TEST(ToolControls, CommandsAnswerWithRequests) {
    dp::ToolControls controls(0.1);
    dp::TimelineSummary timeline;
    timeline.sceneStarts = {0.0f, 4.0f};
    timeline.end = 8.0f;
    controls.setTimeline(timeline);

    // Steps only while paused.
    EXPECT_FALSE(controls.press({ToolKey::Period}, 1.0f).seekTo);
    // A refused step leaves a message for the user instead of a seek.
    EXPECT_FALSE(controls.message().empty());
    dp::ToolRequests pause = controls.press({ToolKey::Space}, 1.0f);
    EXPECT_TRUE(pause.pauseChanged);
    EXPECT_TRUE(controls.paused());
    // Paused at 1.0, one step forward gives 1.1 and one back gives 0.9. Each press uses the time
    // passed in, not the previous request.
    EXPECT_EQ(controls.press({ToolKey::Period}, 1.0f).seekTo, std::optional<float>(1.1f));
    EXPECT_EQ(controls.press({ToolKey::Comma}, 1.0f).seekTo, std::optional<float>(0.9f));
    // Seeks work paused or not.
    EXPECT_EQ(controls.press({ToolKey::Right, true}, 1.0f).seekTo, std::optional<float>(8.0f));
    // Shift+Right from 1.0 was clamped to the end, 8.0. PageDown from 1.0 goes to the next start,
    // 4.0, and Home always goes to 0.
    EXPECT_EQ(controls.press({ToolKey::PageDown}, 1.0f).seekTo, std::optional<float>(4.0f));
    EXPECT_EQ(controls.press({ToolKey::Home}, 6.0f).seekTo, std::optional<float>(0.0f));
    // At 6.0 the last start, 4.0, is behind, so there is nothing to jump to.
    EXPECT_FALSE(controls.press({ToolKey::PageDown}, 6.0f).seekTo) << "no scene after the last";
    EXPECT_TRUE(controls.press({ToolKey::F12}, 1.0f).screenshot);
    EXPECT_TRUE(controls.press({ToolKey::F5}, 1.0f).reloadAll);
    // The overlay starts visible, and Tab hides it.
    EXPECT_TRUE(controls.overlayVisible());
    controls.press({ToolKey::Tab}, 1.0f);
    EXPECT_FALSE(controls.overlayVisible());
    // Space again unpauses and reports the change.
    EXPECT_TRUE(controls.press({ToolKey::Space}, 1.0f).pauseChanged);
    EXPECT_FALSE(controls.paused());
}

// The [ and ] keys mark the times passed to press as the loop's start and end. L turns looping on
// only when both are set and start comes before end.
TEST(ToolControls, LoopBetweenMarks) {
    dp::ToolControls controls(0.1);
    // No marks yet: L says so and does nothing.
    controls.press({ToolKey::L}, 1.0f);
    EXPECT_FALSE(controls.looping());
    EXPECT_NE(controls.message().find("mark"), std::string::npos);
    // Marks in the wrong order are refused too.
    controls.press({ToolKey::BracketLeft}, 3.0f);
    controls.press({ToolKey::BracketRight}, 2.0f);
    // A start of 3 after an end of 2 is refused, so looping stays off.
    controls.press({ToolKey::L}, 2.5f);
    EXPECT_FALSE(controls.looping());

    // The marks now form the range 1 to 2, and L pressed inside it starts looping without a jump.
    controls.press({ToolKey::BracketLeft}, 1.0f);
    controls.press({ToolKey::BracketRight}, 2.0f);
    EXPECT_FALSE(controls.press({ToolKey::L}, 1.5f).seekTo) << "inside the range: no jump";
    EXPECT_TRUE(controls.looping());
    EXPECT_FALSE(controls.frame(1.9f).seekTo);
    // frame() asks for a jump back to the start once time reaches the end mark: 1.9 passes, and
    // 2.0 goes to 1.0.
    EXPECT_EQ(controls.frame(2.0f).seekTo, std::optional<float>(1.0f));
    controls.press({ToolKey::L}, 1.2f);
    EXPECT_FALSE(controls.looping());
    // With looping off, reaching or passing the end mark asks for nothing.
    EXPECT_FALSE(controls.frame(2.5f).seekTo);
    // Turned on outside the range, it starts at the range's start.
    EXPECT_EQ(controls.press({ToolKey::L}, 5.0f).seekTo, std::optional<float>(1.0f));
}

// The wrapper takes ownership of a 10 fps inner clock (100 ms per frame). The raw pointer is kept
// to show that the inner clock keeps counting frames while paused.
TEST(ToolControls, PausableClockFreezesAndResumes) {
    auto inner = std::make_unique<dp::FixedStepClock>(10.0);
    dp::FixedStepClock* raw = inner.get();
    dp::PausableClock clock(std::move(inner));
    clock.frameDone();
    EXPECT_DOUBLE_EQ(clock.milliseconds(), 100.0);
    clock.pause();
    clock.frameDone();
    clock.frameDone();
    // The inner clock counted all three frameDone calls, but the paused wrapper keeps showing 100
    // ms.
    EXPECT_EQ(raw->frame(), 3);
    EXPECT_DOUBLE_EQ(clock.milliseconds(), 100.0) << "paused: the same reading";
    clock.resume();
    EXPECT_DOUBLE_EQ(clock.milliseconds(), 100.0) << "resumes where it stopped";
    clock.frameDone();
    // After resuming, the next frame adds only one step, so the time spent paused is dropped
    // rather than jumped over.
    EXPECT_DOUBLE_EQ(clock.milliseconds(), 200.0);
}

} // namespace

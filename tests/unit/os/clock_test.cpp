#include "platform/os/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(FixedStepClock, FrameKIsAtKOverFps) {
    dp::FixedStepClock clock(25.0);
    EXPECT_DOUBLE_EQ(clock.milliseconds(), 0.0);
    // Reading the clock does not move it; only a finished frame does.
    EXPECT_DOUBLE_EQ(clock.milliseconds(), 0.0);
    clock.frameDone();
    EXPECT_DOUBLE_EQ(clock.milliseconds(), 40.0);
    for (int i = 1; i < 250; ++i)
        clock.frameDone();
    EXPECT_DOUBLE_EQ(clock.milliseconds(), 10000.0);
    EXPECT_EQ(clock.frame(), 250);
}

TEST(FixedStepClock, FractionalStepsDoNotDrift) {
    dp::FixedStepClock clock(30.0);
    for (int i = 0; i < 3000; ++i)
        clock.frameDone();
    EXPECT_DOUBLE_EQ(clock.milliseconds(), 100000.0);
}

TEST(SystemClock, NeverRunsBackwards) {
    dp::SystemClock clock;
    double first = clock.milliseconds();
    double second = clock.milliseconds();
    // 32-bit wrap aside (once in 49 days), the clock is monotonic.
    EXPECT_GE(static_cast<int32_t>(static_cast<uint32_t>(second) - static_cast<uint32_t>(first)), 0);
}

} // namespace

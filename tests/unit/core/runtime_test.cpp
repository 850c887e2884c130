/*
 * Checks that a Runtime creates per-type state on first use: find returns null until get has built
 * the value, later get calls return that same object, and each Runtime and each type keeps its
 * own. Also checks the default screen size and request flags.
 */
#include "core/runtime.h"

#include <gtest/gtest.h>
#include <string>

namespace {
struct Counter {
    int hits = 0;
};
struct Names {
    std::string first = "unset";
};
} // namespace

TEST(Runtime, SubsystemStateIsCreatedOnceAndKeptPerRuntime) {
    dp::Runtime a, b;
    EXPECT_EQ(a.find<Counter>(), nullptr);
    a.get<Counter>().hits = 3;
    EXPECT_EQ(a.get<Counter>().hits, 3);
    ASSERT_NE(a.find<Counter>(), nullptr);
    EXPECT_EQ(b.get<Counter>().hits, 0) << "two runtimes never share state";
    EXPECT_EQ(a.get<Names>().first, "unset") << "types are kept apart";
}

TEST(Runtime, DefaultsMatchThePlayerBeforeTheDialogCloses) {
    dp::Runtime r;
    EXPECT_EQ(r.screenWidth, 800);
    EXPECT_EQ(r.screenHeight, 600);
    EXPECT_FALSE(r.seekRequested);
    EXPECT_FALSE(r.endRequested);
}

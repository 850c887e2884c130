// Keyframe lookup: the walk's results, and the searching lookup equal to it.
#include "physics/baked_lookup.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using dp::BakedTrack;

BakedTrack track(std::vector<float> times, bool ascending = true) {
    BakedTrack t;
    t.times = std::move(times);
    t.positions.resize(t.times.size());
    t.rotations.resize(t.times.size());
    t.ascending = ascending;
    return t;
}

TEST(BakedLookup, WalkResults) {
    const struct {
        const char* name;
        std::vector<float> times;
        int32_t cursor;  // before the lookup
        float time;
        int32_t k0, k1;
        float f;
    } cases[] = {
        {"between two keyframes", {0, 1}, 0, 0.25f, 0, 1, 0.25f},
        {"after the end", {0, 1}, 0, 5, 1, 1, 0},
        {"before the start", {0, 1}, 0, -0.5f, 0, 1, 0},
        {"on a keyframe", {0, 1, 2}, 0, 1, 1, 2, 0},
        {"ties: the last of them", {0, 1, 1, 1, 2}, 0, 1, 3, 4, 0},
        {"ties ahead share a time", {0, 1, 1}, 0, 1.5f, 2, 2, 0},
        {"one keyframe", {3}, 0, 7, 0, 0, 0},
        {"cursor forward", {0, 1, 2, 3}, 1, 2.5f, 2, 3, 0.5f},
        {"cursor back restarts", {0, 1, 2, 3}, 3, 0.5f, 0, 1, 0.5f},
        {"cursor out of range restarts", {0, 1, 2}, 9, 0.5f, 0, 1, 0.5f},
        {"falling times from the cursor", {0, 2, 1, 3}, 1, 2.5f, 2, 3, 0.75f},
        {"falling times from the start", {0, 2, 1, 3}, 0, 1.5f, 0, 1, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool fast : {false, true}) {
            // The searching lookup only takes tracks whose times ascend.
            BakedTrack t = track(c.times, std::is_sorted(c.times.begin(), c.times.end()));
            t.cursor = c.cursor;
            const dp::BakedLookup r = fast ? dp::lookupBaked(t, c.time) : dp::lookupBakedWalk(t, c.time);
            EXPECT_EQ(c.k0, r.k0) << (fast ? "fast" : "walk");
            EXPECT_EQ(c.k1, r.k1) << (fast ? "fast" : "walk");
            EXPECT_FLOAT_EQ(c.f, r.f) << (fast ? "fast" : "walk");
            EXPECT_EQ(c.k0, t.cursor) << (fast ? "fast" : "walk");
        }
    }
}

TEST(BakedLookup, SearchEqualsWalkOnRandomTracks) {
    std::mt19937 random(3);
    for (int n = 0; n < 300; ++n) {
        std::vector<float> times(1 + random() % 200);
        float time = 0;
        for (float& t : times) {
            time += static_cast<float>(random() % 3);  // ties included
            t = time;
        }
        BakedTrack walk = track(times), fast = track(times);
        for (int q = 0; q < 200; ++q) {
            // Mostly forward in small steps, sometimes far back, like
            // stepping and trails.
            const float x = static_cast<float>(static_cast<int>(random() % 1000) - 100) * time / 700.0f;
            const dp::BakedLookup a = dp::lookupBakedWalk(walk, x);
            const dp::BakedLookup b = dp::lookupBaked(fast, x);
            ASSERT_EQ(a.k0, b.k0) << "track " << n << " query " << q << " time " << x;
            ASSERT_EQ(a.k1, b.k1);
            ASSERT_EQ(a.f, b.f);
            ASSERT_EQ(walk.cursor, fast.cursor);
        }
    }
}

// Trails look up points going back in time one after another: stepping back
// from the cursor gives the walk's result, ties and both ends included.
TEST(BakedLookup, SteppingBackEqualsWalkOnRandomTracks) {
    std::mt19937 random(5);
    for (int n = 0; n < 300; ++n) {
        std::vector<float> times(1 + random() % 60);
        float time = 0;
        for (float& t : times) {
            time += static_cast<float>(random() % 3);  // ties included
            t = time;
        }
        BakedTrack walk = track(times), back = track(times);
        // From past the end to before the start, in steps of 0 to 2.
        float x = time + 1.5f;
        dp::lookupBakedWalk(walk, x);
        dp::lookupBaked(back, x);
        while (x > -3.0f) {
            x -= static_cast<float>(random() % 5) * 0.5f;
            const dp::BakedLookup a = dp::lookupBakedWalk(walk, x);
            const dp::BakedLookup b = dp::lookupBakedBack(back, x);
            ASSERT_EQ(a.k0, b.k0) << "track " << n << " time " << x;
            ASSERT_EQ(a.k1, b.k1);
            ASSERT_EQ(a.f, b.f);
            ASSERT_EQ(walk.cursor, back.cursor);
        }
    }
}

} // namespace

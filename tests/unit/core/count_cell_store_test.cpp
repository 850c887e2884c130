// The count-cell store hands out cells at 0 and reuses released ones, near
// the search's position or far from it. (What a take costs is measured in
// bench/resources.)
#include "core/count_cell_store.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TEST(CountCellStore, ReleasedCellsAreHandedOutAgainAndTheStoreStaysNearTheLiveCount) {
    dp::CountCellStore store;
    std::vector<int32_t*> held;
    for (int i = 0; i < 200; ++i) {
        int32_t* cell = store.take();
        ASSERT_EQ(*cell, 0);
        *cell = 1;
        held.push_back(cell);
    }
    const size_t grown = store.size();
    // A script that makes a resource and drops the one before, every frame.
    int32_t* churn = store.take();
    *churn = 1;
    for (int frame = 0; frame < 1000; ++frame) {
        *churn = 0;
        churn = store.take();
        ASSERT_EQ(*churn, 0);
        *churn = 1;
    }
    // The short probe may miss the one released cell for a while; the
    // store grows by at most half the cells alive, then reuses.
    const size_t afterChurn = store.size();
    EXPECT_LE(afterChurn, grown + 1 + grown / 2);
    // Every cell released far from where the search stands is found again.
    for (int32_t* cell : held) {
        *cell = 0;
    }
    std::set<int32_t*> again;
    for (size_t i = 0; i < held.size(); ++i) {
        int32_t* cell = store.take();
        *cell = 1;
        again.insert(cell);
    }
    EXPECT_EQ(store.size(), afterChurn);
    EXPECT_EQ(again.size(), held.size());
}

TEST(CountCellStore, AFewReleasedCellsInALargeLiveStoreAreFoundByTheWholeScan) {
    dp::CountCellStore store;
    std::vector<int32_t*> held;
    for (int i = 0; i < 10000; ++i) {
        held.push_back(store.take());
        *held.back() = 1;
    }
    // Released cells far behind the search's position: the short probe
    // misses them, the whole scan finds them before the store grows by half.
    *held[10] = 0;
    *held[20] = 0;
    for (int i = 0; i < 5000; ++i) {
        *store.take() = 1;
    }
    EXPECT_EQ(*held[10], 1);
    EXPECT_EQ(*held[20], 1);
    EXPECT_EQ(store.size(), 10000u + 5000u - 2u);
}

} // namespace

// Taking count cells for resources that all stay alive (a loader making
// thousands of textures or matrix stacks), and for a resource made and
// dropped every frame beside many live ones.
#include "core/count_cell_store.h"

#include <benchmark/benchmark.h>

namespace {

void BM_TakeCellsThatStayAlive(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        dp::CountCellStore store;
        for (size_t i = 0; i < count; ++i) {
            *store.take() = 1;
        }
        benchmark::DoNotOptimize(store.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TakeCellsThatStayAlive)->Arg(1000)->Arg(100000);

void BM_TakeAndDropBesideLiveCells(benchmark::State& state) {
    dp::CountCellStore store;
    for (int64_t i = 0; i < state.range(0); ++i) {
        *store.take() = 1;
    }
    int32_t* churn = store.take();
    for (auto _ : state) {
        *churn = 0;
        churn = store.take();
        *churn = 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TakeAndDropBesideLiveCells)->Arg(10000);

} // namespace

// Building the nearest-point tree and querying it, against a brute-force
// scan and nanoflann's k-d tree (L2, leaves of 15, one neighbour) on the same
// points and queries in the same run.
#include "graphics/space_partition.h"

#include <benchmark/benchmark.h>
#include <nanoflann.hpp>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

// Queries per iteration for the tree benchmarks. Brute force uses fewer on large sets.
constexpr int32_t queryCount = 4096;

enum class Shape { Uniform, Clustered };

// Flat xyz arrays, three floats per point and per query.
struct Data {
    std::vector<float> points;
    std::vector<float> queries;
};

// Points in a 200-unit cube (uniform) or in 64 tight clusters; queries
// spread over the cube and a little beyond it.
const Data& data(int64_t n, Shape shape) {
    // Cache of generated sets keyed by (n, shape). Entries sit behind unique_ptr, so references
    // already returned stay valid when the vector grows.
    static std::vector<std::unique_ptr<std::pair<std::pair<int64_t, Shape>, Data>>> made;
    // A linear search over the few sets that the registered arguments produce.
    for (auto& m : made)
        if (m->first == std::make_pair(n, shape))
            return m->second;
    auto entry = std::make_unique<std::pair<std::pair<int64_t, Shape>, Data>>();
    entry->first = {n, shape};
    Data& d = entry->second;
    // The seed is n*2 plus 1 for clustered, so each key gets its own stream: 1000 uniform seeds
    // 2000, and 1000 clustered seeds 2001.
    std::mt19937 g(static_cast<uint32_t>(n) * 2 + (shape == Shape::Clustered));
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    std::normal_distribution<float> spread(0.0f, 1.0f);
    std::vector<float> centres;
    // Centres are drawn for both shapes, so uniform points also start after these 192 draws.
    for (int i = 0; i < 64 * 3; ++i)
        centres.push_back(u(g));
    d.points.reserve(static_cast<size_t>(n) * 3);
    for (int64_t i = 0; i < n; ++i) {
        if (shape == Shape::Uniform) {
            d.points.insert(d.points.end(), {u(g), u(g), u(g)});
        } else {
            // Picks one of the 64 centres and offsets each axis by a unit normal draw.
            const size_t c = 3 * (g() % 64);
            d.points.insert(d.points.end(),
                            {centres[c] + spread(g), centres[c + 1] + spread(g), centres[c + 2] + spread(g)});
        }
    }
    // Queries range over ±110, so some fall outside the ±100 cube.
    std::uniform_real_distribution<float> around(-110.0f, 110.0f);
    for (int i = 0; i < queryCount * 3; ++i)
        d.queries.push_back(around(g));
    made.push_back(std::move(entry));
    // Returns the stored copy, which lives until the program exits.
    return made.back()->second;
}

// nanoflann's view of the same float array.
struct Cloud {
    const std::vector<float>* p;
    size_t kdtree_get_point_count() const { return p->size() / 3; }
    float kdtree_get_pt(size_t i, size_t dim) const { return (*p)[3 * i + dim]; }
    // Returning false leaves nanoflann to compute the bounding box from the points.
    template <class Box> bool kdtree_get_bbox(Box&) const { return false; }
};
using KdTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3, uint32_t>;

Shape shapeOf(const benchmark::State& state) { return state.range(1) ? Shape::Clustered : Shape::Uniform; }

void ours_build(benchmark::State& state) {
    const Data& d = data(state.range(0), shapeOf(state));
    for (auto _ : state) {
        std::unique_ptr<dp::BSPProxy> proxy(
            dp::createSpacePartition(d.points.data(), static_cast<int32_t>(d.points.size())));
        benchmark::DoNotOptimize(proxy->tree.root());
    }
    // Items are points, so the rate reads as points built per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void nanoflann_build(benchmark::State& state) {
    const Data& d = data(state.range(0), shapeOf(state));
    for (auto _ : state) {
        // The copy ours makes, so both sides do the same work.
        std::vector<float> copy = d.points;
        Cloud own{&copy};
        // Leaves of 15 points, the same setting the query benchmark uses.
        KdTree tree(3, own, nanoflann::KDTreeSingleIndexAdaptorParams(15));
        benchmark::DoNotOptimize(tree.root_node);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ours_query(benchmark::State& state) {
    const Data& d = data(state.range(0), shapeOf(state));
    // Built once outside the loop, so only lookups are timed.
    std::unique_ptr<dp::BSPProxy> proxy(
        dp::createSpacePartition(d.points.data(), static_cast<int32_t>(d.points.size())));
    int64_t sum = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < queryCount; ++i) {
            const float* q = &d.queries[3 * static_cast<size_t>(i)];
            // Summing the returned indices and passing the sum to DoNotOptimize keeps the queries
            // from being dropped.
            sum += proxy->tree.getClosestPoint(q[0], q[1], q[2]);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * queryCount);
}

void nanoflann_query(benchmark::State& state) {
    const Data& d = data(state.range(0), shapeOf(state));
    Cloud cloud{&d.points};
    KdTree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(15));
    int64_t sum = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < queryCount; ++i) {
            uint32_t index = 0;
            float squared = 0;
            // One-neighbour result set that writes into index and squared.
            nanoflann::KNNResultSet<float, uint32_t> result(1);
            result.init(&index, &squared);
            tree.findNeighbors(result, &d.queries[3 * static_cast<size_t>(i)], nanoflann::SearchParams());
            sum += index;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * queryCount);
}

void brute_force_query(benchmark::State& state) {
    const Data& d = data(state.range(0), shapeOf(state));
    const size_t n = d.points.size() / 3;
    // Fewer queries for the large sets: each one reads every point.
    const int32_t queries = n > 100000 ? 16 : n > 10000 ? 128 : queryCount;
    int64_t sum = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < queries; ++i) {
            const float* q = &d.queries[3 * static_cast<size_t>(i)];
            // Starts at the tree's leaf start bound, and a point is taken only when strictly
            // closer. at therefore stays -1 if no point is closer, and ties keep the lowest index.
            float best = dp::SpacePartitionTree::leafStartSquared;
            int32_t at = -1;
            for (size_t p = 0; p < n; ++p) {
                const float dx = d.points[3 * p] - q[0], dy = d.points[3 * p + 1] - q[1],
                            dz = d.points[3 * p + 2] - q[2];
                const float s = dx * dx + dy * dy + dz * dz;
                if (s < best) {
                    best = s;
                    at = static_cast<int32_t>(p);
                }
            }
            sum += at;
        }
    }
    benchmark::DoNotOptimize(sum);
    // Items count the queries actually run, so rates compare across the three query benchmarks
    // despite the smaller counts here.
    state.SetItemsProcessed(state.iterations() * queries);
}

// Four uniform sizes from a thousand to a million, plus one clustered set of 100,000.
void sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n : {1000, 10000, 100000, 1000000})
        b->Args({n, 0});
    b->Args({100000, 1});
}

} // namespace

BENCHMARK(ours_build)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(nanoflann_build)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(ours_query)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(nanoflann_query)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(brute_force_query)->Apply(sizes)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

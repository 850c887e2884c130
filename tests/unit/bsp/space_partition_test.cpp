// The nearest-point tree: the shape the splitting rule must give on small
// sets, the unsafe inputs (coincident, huge, not-a-number), and its answers
// against a brute-force scan over seeded random sets.
#include "graphics/space_partition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using dp::BSPProxy;
using dp::SpacePartitionNode;
using dp::SpacePartitionTree;

using Points = std::vector<float>;

// Ownership of the proxy returned by createSpacePartition passes to the unique_ptr, so each tree
// is freed at the end of its test. The float count, not a point count, is passed, which leaves any
// remainder for the builder to drop.
std::unique_ptr<BSPProxy> make(const Points& floats) {
    return std::unique_ptr<BSPProxy>(dp::createSpacePartition(floats.data(), static_cast<int32_t>(floats.size())));
}

// The same float formula the tree uses.
float squaredDistance(const float* p, float x, float y, float z) {
    // Evaluated in float with the same order of terms as the tree, so agrees can compare squared
    // distances with exact equality. Near 3e38 the squares overflow to infinity on both sides
    // alike.
    const float dx = p[0] - x, dy = p[1] - y, dz = p[2] - z;
    return dx * dx + dy * dy + dz * dz;
}

// Result of the brute-force scan. index stays -1 until a point beats the starting distance, and
// unique turns false when a later point ties the current best.
struct BruteAnswer {
    int32_t index = -1;
    // Starting from leafStartSquared instead of infinity mirrors the leaf scan, so a point no
    // nearer than that start is taken by neither side.
    float squared = SpacePartitionTree::leafStartSquared;
    bool unique = true;
};

// One pass in input order, the tree's rules: start at the leaf scan's
// initial distance, strictly smaller replaces, -1 beyond the search radius.
BruteAnswer bruteForce(const Points& p, float x, float y, float z) {
    BruteAnswer best;
    // i + 2 < size visits only whole triples, so a trailing one or two floats are skipped as the
    // builder skips them.
    for (size_t i = 0; i + 2 < p.size(); i += 3) {
        const float d = squaredDistance(&p[i], x, y, z);
        // Strict less-than keeps the earlier point on a tie. A NaN distance fails both this test
        // and the equality below, so such a point is never taken and never counted as a tie.
        if (d < best.squared) {
            best.squared = d;
            best.index = static_cast<int32_t>(i / 3);
            best.unique = true;
        } else if (d == best.squared && best.index >= 0) {
            best.unique = false;
        }
    }
    const float h = SpacePartitionTree::rootCellHalf;
    // A NaN coordinate answers -1, and so does a coordinate outside the root cell of half-width
    // rootCellHalf, which covers infinities too. The negated comparison also rejects a NaN or
    // infinite best distance, not only one beyond searchRadius.
    if (std::isnan(x) || std::isnan(y) || std::isnan(z) || std::fabs(x) > h || std::fabs(y) > h || std::fabs(z) > h ||
        !(std::sqrt(best.squared) <= SpacePartitionTree::searchRadius))
        best.index = -1;
    return best;
}

// Checks one query against brute force; returns false after the first
// failure so a broken set does not flood the output.
bool agrees(const BSPProxy& proxy, const Points& p, float x, float y, float z) {
    const int32_t got = proxy.tree.getClosestPoint(x, y, z);
    const BruteAnswer want = bruteForce(p, x, y, z);
    // When brute force has no answer, only -1 passes.
    if (want.index < 0) {
        EXPECT_EQ(got, -1) << "query " << x << " " << y << " " << z;
        return got == -1;
    }
    if (got < 0) {
        ADD_FAILURE() << "no answer for " << x << " " << y << " " << z << ", brute force has " << want.index;
        return false;
    }
    // The distance is compared first because, where the minimum is shared, the tree may return
    // another point at that same distance. The index is checked only when the minimum is unique.
    const float gotSquared = squaredDistance(&p[3 * static_cast<size_t>(got)], x, y, z);
    EXPECT_EQ(gotSquared, want.squared) << "query " << x << " " << y << " " << z << " got " << got << " want "
                                        << want.index;
    if (want.unique) {
        EXPECT_EQ(got, want.index) << "query " << x << " " << y << " " << z;
    }
    // The return value repeats the EXPECTs so callers can stop querying a set after its first
    // disagreement.
    return gotSquared == want.squared && (!want.unique || got == want.index);
}

// Every node's structural promises: children's cells and faces follow the
// split, leaves are small unless splitting could not separate their points,
// and the leaves hold every index exactly once.
void checkStructure(const SpacePartitionTree& tree) {
    const auto& nodes = tree.nodes();
    ASSERT_FALSE(nodes.empty());
    // Counts how often each input index occurs over all leaves. A leaf's slice of leafOrder starts
    // at pointIndices and holds pointCount input indices.
    std::vector<int> seen(static_cast<size_t>(tree.pointCount), 0);
    for (const SpacePartitionNode& n : nodes) {
        if (n.isLeaf()) {
            for (int32_t i = 0; i < n.pointCount; ++i)
                ++seen[static_cast<size_t>(tree.leafOrder()[static_cast<size_t>(n.pointIndices + i)])];
            continue;
        }
        // boundaryFaces holds two bits per axis. A right child clears bit 2a because its cellMin
        // becomes the split, and a left child clears bit 2a+1 because its cellMax does. For a root
        // split on x with all faces set (63), the children are 63 & ~2 and 63 & ~1, as
        // SixteenPointsSplitOnceAtTheMeanX expects.
        const int a = n.axis;
        // Either child may be none, so each side is checked only if it is present.
        if (n.left != SpacePartitionNode::none) {
            const SpacePartitionNode& l = nodes[static_cast<size_t>(n.left)];
            EXPECT_EQ(l.cellMax[a], n.split);
            EXPECT_EQ(l.boundaryFaces, n.boundaryFaces & ~(2 << (2 * a)));
        }
        if (n.right != SpacePartitionNode::none) {
            const SpacePartitionNode& r = nodes[static_cast<size_t>(n.right)];
            EXPECT_EQ(r.cellMin[a], n.split);
            EXPECT_EQ(r.boundaryFaces, n.boundaryFaces & ~(1 << (2 * a)));
        }
    }
    // A failed ASSERT returns only from this void helper, so the calling test goes on to its
    // queries.
    for (size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], 1) << "point " << i;
}

// 15 points on a small grid, then one more: the mean of x of the sixteen.
Points sixteen() {
    // x cycles through 0..3, so its mean over all sixteen points is exactly 1.5. z = 7i mod 5
    // spreads the depths so that nearest-point queries are not all ties.
    Points p;
    for (int i = 0; i < 16; ++i) {
        p.push_back(static_cast<float>(i % 4));
        p.push_back(static_cast<float>(i / 4));
        p.push_back(static_cast<float>((i * 7) % 5));
    }
    return p;
}

// Zero, one or two floats make no whole point, yet root() is still a leaf, and a query on it gives
// -1 rather than failing.
TEST(SpacePartition, FewerThanThreeFloatsGiveAnEmptyLeafThatAnswersNothing) {
    for (const Points& p : {Points{}, Points{1.0f}, Points{1.0f, 2.0f}}) {
        auto proxy = make(p);
        ASSERT_NE(proxy->tree.root(), nullptr);
        EXPECT_TRUE(proxy->tree.root()->isLeaf());
        EXPECT_EQ(proxy->tree.root()->pointCount, 0);
        EXPECT_EQ(proxy->tree.getClosestPoint(0, 0, 0), -1);
    }
}

// Seven floats make two points. The seventh float is dropped from both the point count and the
// stored copy of six floats.
TEST(SpacePartition, RemainderFloatsAreIgnored) {
    auto proxy = make({0, 0, 0, 5, 5, 5, 1});
    EXPECT_EQ(proxy->tree.pointCount, 2);
    EXPECT_EQ(proxy->points.size(), 6u);
    EXPECT_EQ(proxy->tree.getClosestPoint(4, 4, 4), 1);
}

// The first 45 floats are 15 points, which stay one leaf, while sixteen points split. The root
// cell spans ±9900000256 on each axis, the float that 9.9e9f rounds to, and keeps all six face
// bits (63).
TEST(SpacePartition, FifteenPointsAreOneLeafInInputOrder) {
    Points p = sixteen();
    p.resize(45);
    auto proxy = make(p);
    const SpacePartitionNode& root = *proxy->tree.root();
    ASSERT_TRUE(root.isLeaf());
    EXPECT_EQ(root.pointCount, 15);
    for (int32_t i = 0; i < 15; ++i)
        EXPECT_EQ(proxy->tree.leafOrder()[static_cast<size_t>(i)], i);
    EXPECT_EQ(root.boundaryFaces, 63);
    EXPECT_EQ(root.cellMin[1], -9900000256.0f);
    EXPECT_EQ(root.cellMax[2], 9900000256.0f);
}

// The left leaf gets the points with x 0 or 1, which are the indices with i % 4 of 0 or 1.
// boundsMin and boundsMax are the extent of the points themselves, so left stops at x 1 and right
// starts at x 2 while their cells meet at 1.5.
TEST(SpacePartition, SixteenPointsSplitOnceAtTheMeanX) {
    auto proxy = make(sixteen());
    const auto& nodes = proxy->tree.nodes();
    const SpacePartitionNode& root = nodes[0];
    ASSERT_FALSE(root.isLeaf());
    EXPECT_EQ(root.axis, 0);
    EXPECT_EQ(root.split, 1.5f); // x is 0, 1, 2, 3 four times each
    const SpacePartitionNode& left = nodes[static_cast<size_t>(root.left)];
    const SpacePartitionNode& right = nodes[static_cast<size_t>(root.right)];
    ASSERT_TRUE(left.isLeaf());
    ASSERT_TRUE(right.isLeaf());
    EXPECT_EQ(left.pointCount, 8);
    EXPECT_EQ(right.pointCount, 8);
    // Each side keeps input order.
    const std::vector<int32_t> leftOrder = {0, 1, 4, 5, 8, 9, 12, 13};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(proxy->tree.leafOrder()[static_cast<size_t>(left.pointIndices) + i], leftOrder[i]);
    EXPECT_EQ(left.boundaryFaces, 63 & ~2);
    EXPECT_EQ(right.boundaryFaces, 63 & ~1);
    EXPECT_EQ(left.cellMax[0], 1.5f);
    EXPECT_EQ(right.cellMin[0], 1.5f);
    EXPECT_EQ(root.boundsMin[0], 0.0f);
    EXPECT_EQ(root.boundsMax[1], 3.0f);
    EXPECT_EQ(left.boundsMax[0], 1.0f);
    EXPECT_EQ(right.boundsMin[0], 2.0f);
}

// With every x set to 7, the x extent is zero and the builder moves to y, whose values 0..3 also
// average to 1.5.
TEST(SpacePartition, PointsSharingOneXSplitAlongY) {
    Points p = sixteen();
    for (size_t i = 0; i < p.size(); i += 3)
        p[i] = 7.0f;
    auto proxy = make(p);
    const SpacePartitionNode& root = *proxy->tree.root();
    ASSERT_FALSE(root.isLeaf());
    EXPECT_EQ(root.axis, 1);
    EXPECT_EQ(root.split, 1.5f);
    // Children go on with the axis after the one used.
    const SpacePartitionNode& left = proxy->tree.nodes()[static_cast<size_t>(root.left)];
    EXPECT_TRUE(left.isLeaf());
}

// z runs from 0 to 15, so its mean, and the expected split, is 7.5.
TEST(SpacePartition, ZeroOverZeroIsNotFlat) {
    // All on one line along z: x and y extents are 0; along x, 0 / 0 is not
    // flat, 0 / extent z is flat: the split moves to y, then (0 / 0 again,
    // 0 / z flat) to z.
    Points p;
    for (int i = 0; i < 16; ++i)
        p.insert(p.end(), {1.0f, 2.0f, static_cast<float>(i)});
    auto proxy = make(p);
    EXPECT_EQ(proxy->tree.root()->axis, 2);
    EXPECT_EQ(proxy->tree.root()->split, 7.5f);
}

// Every query is equally far from several points. The reversed pair still gives index 0, so the
// earlier point in the leaf wins, not the one with the smaller coordinate.
TEST(SpacePartition, EqualDistancesGoToTheEarlierPointOfTheLeaf) {
    struct Case {
        const char* what;
        Points points;
        float q[3];
        int32_t want;
    };
    const Case cases[] = {
        {"two points, query half way", {0, 0, 0, 2, 0, 0}, {1, 0, 0}, 0},
        {"the same two the other way round", {2, 0, 0, 0, 0, 0}, {1, 0, 0}, 0},
        {"four corners around the query", {1, 1, 0, -1, 1, 0, 1, -1, 0, -1, -1, 0, 5, 5, 5}, {0, 0, 0}, 0},
        {"a duplicate after the first", {3, 3, 3, 9, 9, 9, 3, 3, 3}, {3, 3, 3}, 0},
    };
    for (const Case& c : cases) {
        auto proxy = make(c.points);
        EXPECT_EQ(proxy->tree.getClosestPoint(c.q[0], c.q[1], c.q[2]), c.want) << c.what;
    }
}

TEST(SpacePartition, QueriesOutsideTheRootCellOrTooFarAwayFindNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        Points points;
        float q[3];
        int32_t want;
    };
    // The face case shows the root cell bound is inclusive: a query exactly at 9900000256 still
    // finds its point.
    const Case cases[] = {
        {"beyond the root cell in x", {0, 0, 0}, {9.95e9f, 0, 0}, -1},
        {"beyond the root cell in -z", {0, 0, 0}, {0, 0, -1e10f}, -1},
        {"on the root cell's face", {9.9e9f, 0, 0}, {9900000256.0f, 0, 0}, 0},
        {"a lone point 9.5e9 away", {9.5e9f, 0, 0}, {0, 0, 0}, -1},
        {"a lone point 8.5e9 away", {8.5e9f, 0, 0}, {0, 0, 0}, 0},
        {"not a number in x", {0, 0, 0}, {nan, 0, 0}, -1},
        {"not a number in z", {0, 0, 0}, {0, 0, nan}, -1},
        {"infinite", {0, 0, 0}, {inf, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        auto proxy = make(c.points);
        EXPECT_EQ(proxy->tree.getClosestPoint(c.q[0], c.q[1], c.q[2]), c.want) << c.what;
    }
}

// Sets on which the Part's rule would split forever, or on which a float
// sum goes wrong: each builds, keeps every point, and answers exactly.
TEST(SpacePartition, DegenerateSetsBuildAndAnswerExactly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::pair<std::string, Points>> sets;

    // No split can separate twenty identical points, so structure checks must allow a leaf above
    // the usual size. The check after the loop asserts that this set stays one leaf.
    Points coincident;
    for (int i = 0; i < 20; ++i)
        coincident.insert(coincident.end(), {4.0f, -2.0f, 1.0f});
    sets.emplace_back("20 coincident points", coincident);

    Points huge;
    std::mt19937 g(11);
    std::uniform_real_distribution<float> big(-3e38f, 3e38f), small(-10.0f, 10.0f);
    for (int i = 0; i < 300; ++i)
        huge.insert(huge.end(), {big(g), big(g), big(g)});
    for (int i = 0; i < 300; ++i)
        huge.insert(huge.end(), {small(g), small(g), small(g)});
    sets.emplace_back("coordinates near 1e38 beside small ones", huge);

    Points withNan = huge;
    // Stepping by 31, which is not a multiple of 3, turns x, y and z coordinates into NaN in turn.
    for (size_t i = 0; i < withNan.size(); i += 31)
        withNan[i] = nan;
    sets.emplace_back("some coordinates not a number", withNan);

    Points withInf;
    for (int i = 0; i < 200; ++i)
        withInf.insert(withInf.end(), {small(g), i % 7 == 0 ? inf : small(g), i % 11 == 0 ? -inf : small(g)});
    sets.emplace_back("some coordinates infinite", withInf);

    Points twoValues; // x in {1, next float}: the mean rounds onto one of them
    // Odd i takes 1.0f and even i the next float above it, so the two values are one float apart.
    for (int i = 0; i < 40; ++i)
        twoValues.insert(twoValues.end(), {i % 2 ? 1.0f : std::nextafter(1.0f, 2.0f), 0.0f, 0.0f});
    sets.emplace_back("x on two neighbouring floats", twoValues);

    Points deep; // doubling gaps: each split peels off a few of the largest
    // ldexp(1, i / 3 - 100) gives three points for each power of two from 2^-100 to 2^99.
    for (int i = 0; i < 600; ++i)
        deep.insert(deep.end(), {std::ldexp(1.0f, i / 3 - 100), 0.0f, 0.0f});
    sets.emplace_back("doubling gaps, a deep thin tree", deep);

    // Each set gets a structure check, then 300 random queries in ±12, then queries placed exactly
    // on every seventh point.
    for (const auto& [what, p] : sets) {
        SCOPED_TRACE(what);
        auto proxy = make(p);
        checkStructure(proxy->tree);
        std::uniform_real_distribution<float> near(-12.0f, 12.0f);
        for (int i = 0; i < 300; ++i)
            if (!agrees(*proxy, p, near(g), near(g), near(g)))
                break;
        for (size_t i = 0; i + 2 < p.size(); i += 3 * 7)
            if (!agrees(*proxy, p, p[i], p[i + 1], p[i + 2]))
                break;
    }
    // Each make call builds a fresh tree from the same coincident points.
    EXPECT_TRUE(make(coincident)->tree.root()->isLeaf());
    EXPECT_EQ(make(coincident)->tree.getClosestPoint(4, -2, 1), 0);
}

TEST(SpacePartition, DeepNodesBecomeLeavesAndAnswersStayTheSame) {
    std::mt19937 g(5);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    Points p;
    for (int i = 0; i < 2000; ++i)
        p.insert(p.end(), {u(g), u(g), u(g)});
    const int32_t n = static_cast<int32_t>(p.size() / 3);
    for (int32_t limit : {0, 1, 3, 6}) {
        SCOPED_TRACE("depth limit " + std::to_string(limit));
        BSPProxy capped;
        capped.points = p;
        // build is called directly with a depth cap, on the proxy's own copy of the points, so the
        // tree reads from capped.points.
        capped.tree.build(capped.points.data(), n, limit);
        int32_t deepest = 0;
        // Depth of every node, by walking down from the root.
        std::vector<int32_t> depth(capped.tree.nodes().size(), 0);
        for (size_t i = 0; i < capped.tree.nodes().size(); ++i) {
            const SpacePartitionNode& node = capped.tree.nodes()[i];
            for (int32_t c : {node.left, node.right})
                if (c != SpacePartitionNode::none)
                    depth[static_cast<size_t>(c)] = depth[i] + 1;
            deepest = std::max(deepest, depth[i]);
        }
        // The deepest node must equal the cap exactly, so 2000 points must still need splitting at
        // each capped depth, and a cap of 0 leaves the root as the only leaf.
        EXPECT_EQ(deepest, limit);
        checkStructure(capped.tree);
        for (int i = 0; i < 300; ++i)
            if (!agrees(capped, p, u(g), u(g), u(g)))
                break;
    }
}

// Seeded random sets of many shapes and sizes, 1,000 queries in and around
// each: the answer's squared distance is brute force's minimum, and its
// index too where that minimum is unique.
TEST(SpacePartition, AnswersMatchBruteForceOnRandomSets) {
    // The seed is base + size × 16 + shape, and with six shapes each (size, shape) pair gets its
    // own seed. The seed is printed in the trace so a failure can be replayed.
    const uint32_t baseSeed = 20261212;
    enum Shape { Uniform, Clustered, Planar, Line, Duplicates, Grid };
    const char* shapeNames[] = {"uniform", "clustered", "planar", "line", "duplicates", "grid"};
    // The sizes 14 to 17 and 31, 32 sit around the point where fifteen points stay a leaf and
    // sixteen split.
    for (int32_t size : {0, 1, 2, 14, 15, 16, 17, 31, 32, 100, 1000, 5000}) {
        for (Shape shape : {Uniform, Clustered, Planar, Line, Duplicates, Grid}) {
            const uint32_t seed = baseSeed + static_cast<uint32_t>(size * 16 + shape);
            SCOPED_TRACE(std::string(shapeNames[shape]) + ", " + std::to_string(size) + " points, seed " +
                         std::to_string(seed));
            std::mt19937 g(seed);
            std::uniform_real_distribution<float> u(-50.0f, 50.0f);
            std::normal_distribution<float> spread(0.0f, 0.5f);
            std::vector<float> centres;
            // Fifteen floats make five centres of three coordinates each. Clustered and Duplicates
            // pick one with g() % 5, scaled by 3.
            for (int i = 0; i < 15; ++i)
                centres.push_back(u(g));
            Points p;
            for (int32_t i = 0; i < size; ++i) {
                float x = u(g), y = u(g), z = u(g);
                switch (shape) {
                case Uniform:
                    break;
                case Clustered: {
                    const size_t c = 3 * static_cast<size_t>(g() % 5);
                    x = centres[c] + spread(g);
                    y = centres[c + 1] + spread(g);
                    z = centres[c + 2] + spread(g);
                    break;
                }
                case Planar:
                    z = 0.25f * x - 0.5f * y; // a slanted plane
                    break;
                case Line:
                    y = 2.0f * x;
                    z = -x;
                    break;
                case Duplicates: {
                    const size_t c = 3 * static_cast<size_t>(g() % 5);
                    x = centres[c];
                    y = centres[c + 1];
                    z = centres[c + 2];
                    break;
                }
                // Points land on whole numbers from -5 to 5. The Grid queries below fall on
                // multiples of 0.5, which puts many of them equally far from several points.
                case Grid: // whole numbers: many equal distances
                    x = std::round(x / 10.0f);
                    y = std::round(y / 10.0f);
                    z = std::round(z / 10.0f);
                    break;
                }
                p.insert(p.end(), {x, y, z});
            }
            auto proxy = make(p);
            checkStructure(proxy->tree);
            std::uniform_real_distribution<float> around(-65.0f, 65.0f);
            for (int i = 0; i < 1000; ++i) {
                float x = around(g), y = around(g), z = around(g);
                // Every fourth query is taken from a stored point. Every eighth sits exactly on
                // it, and the others are nudged only in x by a hundredth of the spread.
                if (i % 4 == 0 && size > 0) { // at or right beside a point
                    const size_t at = 3 * static_cast<size_t>(g() % static_cast<uint32_t>(size));
                    x = p[at] + (i % 8 == 0 ? 0.0f : spread(g) * 0.01f);
                    y = p[at + 1];
                    z = p[at + 2];
                } else if (shape == Grid) {
                    x = std::round(x / 5.0f) * 0.5f;
                    y = std::round(y / 5.0f) * 0.5f;
                    z = std::round(z / 5.0f) * 0.5f;
                }
                if (!agrees(*proxy, p, x, y, z))
                    break;
            }
        }
    }
}

} // namespace

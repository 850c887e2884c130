#include "graphics/space_partition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace dp {

namespace {

using Node = SpacePartitionNode;

constexpr int32_t minFaceBit(int32_t axis) { return 1 << (2 * axis); }
constexpr int32_t maxFaceBit(int32_t axis) { return 1 << (2 * axis + 1); }

// Four floats at once; plain element-wise operations, so each lane computes
// exactly what the scalar formula computes.
typedef float Lanes __attribute__((vector_size(16)));

} // namespace

void SpacePartitionTree::build(const float* pts, int32_t count, int32_t depthLimit) {
    points = pts;
    pointCount = count > 0 ? count : 0;
    nodes_.clear();
    order_.resize(static_cast<size_t>(pointCount));
    for (int32_t i = 0; i < pointCount; ++i)
        order_[static_cast<size_t>(i)] = i;

    const float cellMin[3] = {-rootCellHalf, -rootCellHalf, -rootCellHalf};
    const float cellMax[3] = {rootCellHalf, rootCellHalf, rootCellHalf};
    std::vector<int32_t> scratch(static_cast<size_t>(pointCount));
    nodes_.reserve(static_cast<size_t>(pointCount / 4 + 1));
    buildNode(0, pointCount, 0, cellMin, cellMax, 63, 0, std::min(depthLimit, maxDepth), scratch);

    layOutForQueries();
}

void SpacePartitionTree::layOutForQueries() {
    query_.resize(nodes_.size());
    size_t blockCount = 0;
    for (size_t n = 0; n < nodes_.size(); ++n) {
        const Node& node = nodes_[n];
        QueryNode& hot = query_[n];
        std::memcpy(hot.boundsMin, node.boundsMin, sizeof hot.boundsMin);
        std::memcpy(hot.boundsMax, node.boundsMax, sizeof hot.boundsMax);
        hot.split = node.split;
        hot.axis = node.axis;
        hot.left = node.left;
        hot.right = node.right;
        hot.pointCount = node.isLeaf() ? node.pointCount : 0;
        hot.firstBlock = static_cast<int32_t>(blockCount);
        blockCount += static_cast<size_t>(hot.pointCount + 3) / 4;
    }
    constexpr float inf = std::numeric_limits<float>::infinity();
    blocks_.assign(blockCount, Block{{inf, inf, inf, inf}, {inf, inf, inf, inf}, {inf, inf, inf, inf}, {-1, -1, -1, -1}});
    for (size_t n = 0; n < nodes_.size(); ++n) {
        const QueryNode& leaf = query_[n];
        for (int32_t i = 0; i < leaf.pointCount; ++i) {
            const int32_t index = order_[static_cast<size_t>(nodes_[n].pointIndices + i)];
            const float* p = points + 3 * static_cast<size_t>(index);
            Block& block = blocks_[static_cast<size_t>(leaf.firstBlock + i / 4)];
            block.x[i % 4] = p[0];
            block.y[i % 4] = p[1];
            block.z[i % 4] = p[2];
            block.index[i % 4] = index;
        }
    }
}

int32_t SpacePartitionTree::buildNode(int32_t first, int32_t count, int32_t axis, const float cellMin[3],
                                      const float cellMax[3], int32_t faces, int32_t depth, int32_t depthLimit,
                                      std::vector<int32_t>& scratch) {
    const int32_t self = static_cast<int32_t>(nodes_.size());
    nodes_.emplace_back();
    Node node;
    std::memcpy(node.cellMin, cellMin, sizeof node.cellMin);
    std::memcpy(node.cellMax, cellMax, sizeof node.cellMax);
    node.boundaryFaces = faces;

    const int32_t* idx = order_.data() + first;
    auto coord = [&](int32_t i, int32_t a) { return points[3 * static_cast<size_t>(idx[i]) + static_cast<size_t>(a)]; };

    // The tight box.
    for (int32_t a = 0; a < 3; ++a) {
        node.boundsMin[a] = std::numeric_limits<float>::infinity();
        node.boundsMax[a] = -std::numeric_limits<float>::infinity();
    }
    for (int32_t i = 0; i < count; ++i)
        for (int32_t a = 0; a < 3; ++a) {
            const float v = coord(i, a);
            node.boundsMin[a] = std::min(node.boundsMin[a], v);
            node.boundsMax[a] = std::max(node.boundsMax[a], v);
        }

    const auto makeLeaf = [&] {
        node.left = node.right = Node::none;
        node.pointCount = count;
        node.pointIndices = first;
        nodes_[static_cast<size_t>(self)] = node;
        return self;
    };
    if (count <= leafSize || depth >= depthLimit)
        return makeLeaf();

    // Flat along this axis (much thinner than along another): try the next.
    // The widest axis is never flat, so this moves at most twice; 0 / 0 is
    // not a number and does not count as flat.
    for (int32_t tries = 0; tries < 3; ++tries) {
        const float e0 = node.boundsMax[axis] - node.boundsMin[axis];
        const float e1 = node.boundsMax[(axis + 1) % 3] - node.boundsMin[(axis + 1) % 3];
        const float e2 = node.boundsMax[(axis + 2) % 3] - node.boundsMin[(axis + 2) % 3];
        if (!(e0 / e1 < flatness || e0 / e2 < flatness))
            break;
        axis = (axis + 1) % 3;
    }

    // The mean, summed in double: a float sum of large coordinates overflows
    // and would send every point to one side.
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i)
        sum += coord(i, axis);
    const float split = static_cast<float>(sum / count);

    // Stable partition: <= split to the front in input order, the rest after.
    int32_t* range = order_.data() + first;
    int32_t leftCount = 0, rightCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t p = range[i];
        if (points[3 * static_cast<size_t>(p) + static_cast<size_t>(axis)] <= split)
            range[leftCount++] = p;
        else
            scratch[static_cast<size_t>(rightCount++)] = p;
    }
    // A split that leaves a side empty (coincident points, values that are
    // not numbers or infinite, a mean that rounds onto the largest value)
    // would never end: the node stays a leaf.
    if (leftCount == 0 || rightCount == 0) {
        std::copy(scratch.begin(), scratch.begin() + rightCount, range + leftCount);
        return makeLeaf();
    }
    std::copy(scratch.begin(), scratch.begin() + rightCount, range + leftCount);

    node.split = split;
    node.axis = axis;
    const int32_t next = (axis + 1) % 3;
    float childMin[3], childMax[3];

    std::memcpy(childMin, cellMin, sizeof childMin);
    std::memcpy(childMax, cellMax, sizeof childMax);
    childMax[axis] = split;
    node.left = buildNode(first, leftCount, next, childMin, childMax, faces & ~maxFaceBit(axis), depth + 1,
                          depthLimit, scratch);

    std::memcpy(childMax, cellMax, sizeof childMax);
    childMin[axis] = split;
    node.right = buildNode(first + leftCount, rightCount, next, childMin, childMax, faces & ~minFaceBit(axis),
                           depth + 1, depthLimit, scratch);

    nodes_[static_cast<size_t>(self)] = node;
    return self;
}

namespace {

// The child a descent takes: left when the coordinate is <= split and there
// is a left child, else right when there is one, else left.
template <class N> inline int32_t descend(const N& node, const float q[3]) {
    if (q[node.axis] <= node.split && node.left != Node::none)
        return node.left;
    return node.right != Node::none ? node.right : node.left;
}

// The squared distance from q to a node's tight box, with the float
// operations of a point's squared distance in the same order. Every point in
// the box is at least this far (rounding is monotonic), so a node whose box
// is not strictly nearer than the best cannot hold a point that replaces it.
// Points that are not numbers are outside every box; they never win anyway.
template <class N> inline float boxSquared(const N& node, const float q[3]) {
    float g[3];
    for (int32_t a = 0; a < 3; ++a) {
        g[a] = 0.0f;
        if (q[a] < node.boundsMin[a])
            g[a] = node.boundsMin[a] - q[a];
        else if (q[a] > node.boundsMax[a])
            g[a] = q[a] - node.boundsMax[a];
    }
    return g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
}

} // namespace

int32_t SpacePartitionTree::descentPath(const float q[3], int32_t (&path)[maxPath]) const {
    int32_t n = 0;
    if (nodes_.empty())
        return 0;
    int32_t at = 0;
    while (!nodes_[static_cast<size_t>(at)].isLeaf() && n < maxPath) {
        path[n++] = at;
        at = descend(nodes_[static_cast<size_t>(at)], q);
    }
    return n;
}

void SpacePartitionTree::scanLeaf(const QueryNode& leaf, const float q[3], float& bestSquared, int32_t& best) const {
    const Block* block = blocks_.data() + leaf.firstBlock;
    const Lanes qx = {q[0], q[0], q[0], q[0]};
    const Lanes qy = {q[1], q[1], q[1], q[1]};
    const Lanes qz = {q[2], q[2], q[2], q[2]};
    for (int32_t i = 0; i < leaf.pointCount; i += 4, ++block) {
        Lanes x, y, z;
        std::memcpy(&x, block->x, sizeof x);
        std::memcpy(&y, block->y, sizeof y);
        std::memcpy(&z, block->z, sizeof z);
        const Lanes dx = x - qx, dy = y - qy, dz = z - qz;
        const Lanes d = dx * dx + dy * dy + dz * dz;
        // Most blocks hold nothing nearer: one vector comparison skips them.
        // A lane that is not a number compares false and never wins.
        const Lanes current = {bestSquared, bestSquared, bestSquared, bestSquared};
        const auto nearer = d < current;
        if (!(nearer[0] | nearer[1] | nearer[2] | nearer[3]))
            continue;
        // Lanes in leaf order, strictly smaller replaces: the first of equal
        // distances wins, as a one-by-one scan would have it.
        for (int32_t lane = 0; lane < 4; ++lane)
            if (d[lane] < bestSquared) {
                bestSquared = d[lane];
                best = block->index[lane];
            }
    }
}

void SpacePartitionTree::searchSubtree(int32_t at, const float q[3], float& bestSquared, int32_t& best) const {
    const QueryNode& node = query_[static_cast<size_t>(at)];
    // The tight box, not the cell: a cell reaches up to the neighbouring
    // planes, far beyond clustered points, and would send the search into
    // subtrees that cannot win. The answer is the same either way.
    if (!(boxSquared(node, q) < bestSquared))
        return;
    if (node.isLeaf()) {
        scanLeaf(node, q, bestSquared, best);
        return;
    }
    // Children in the order of a descent: q's side first.
    const int32_t near = descend(node, q);
    const int32_t far = near == node.left ? node.right : node.left;
    searchSubtree(near, q, bestSquared, best);
    if (far != Node::none)
        searchSubtree(far, q, bestSquared, best);
}

int32_t SpacePartitionTree::getClosestPoint(float x, float y, float z) const {
    if (nodes_.empty() || pointCount == 0)
        return -1;
    const float q[3] = {x, y, z};
    const Node& root = nodes_[0];
    for (int32_t a = 0; a < 3; ++a)
        if (std::isnan(q[a]) || q[a] < root.cellMin[a] || q[a] > root.cellMax[a])
            return -1;

    // Down to q's leaf, remembering the way.
    int32_t path[maxPath];
    int32_t n = 0;
    int32_t at = 0;
    while (!query_[static_cast<size_t>(at)].isLeaf() && n < maxPath) {
        path[n++] = at;
        at = descend(query_[static_cast<size_t>(at)], q);
    }
    float bestSquared = leafStartSquared;
    int32_t best = -1;
    scanLeaf(query_[static_cast<size_t>(at)], q, bestSquared, best);

    // Back up the way, deepest first: the far side of a plane closer than
    // the best distance may hold a nearer point.
    for (int32_t i = n - 1; i >= 0; --i) {
        const QueryNode& node = query_[static_cast<size_t>(path[i])];
        const float gap = q[node.axis] - node.split;
        if (!(gap * gap < bestSquared))
            continue;
        const int32_t taken = i + 1 < n ? path[i + 1] : at;
        const int32_t other = taken == node.left ? node.right : node.left;
        if (other != Node::none)
            searchSubtree(other, q, bestSquared, best);
    }
    if (best < 0 || !(std::sqrt(bestSquared) <= searchRadius))
        return -1;
    return best;
}

BSPProxy* createSpacePartition(const float* floats, int32_t floatCount) {
    auto* proxy = new BSPProxy;
    const int32_t count = floatCount > 0 ? floatCount / 3 : 0;
    proxy->points.assign(floats, floats + 3 * static_cast<size_t>(count));
    proxy->tree.build(proxy->points.data(), count);
    return proxy;
}

} // namespace dp

#pragma once
// A nearest-point tree over a fixed set of 3D points (the script type `bsp`).
//
// The splitting rule is fixed (mean along the axis, axes in turn, flat axes
// skipped, 15 points or fewer per leaf) because scripts see it: renderBoxTo
// draws the planes, and which of two equally near points wins depends on the
// leaf order. Storage is ours: nodes live in one array, each leaf is a range
// of one index array, and the leaf's points are copied next to each other in
// blocks of four so a query scans them without chasing indices.

#include "resources/rz_smart_pointer.h"

#include <cstdint>
#include <vector>

struct IDirect3DDevice9;

namespace dp {

struct SpacePartitionNode {
    static constexpr int32_t none = -1;

    float split = 0.0f;  // inner nodes: the splitting coordinate
    int32_t axis = 0;    // inner nodes: 0 = x, 1 = y, 2 = z
    int32_t left = none; // index of the child with coordinate <= split, or none
    int32_t right = none;
    int32_t pointCount = 0;   // leaves: number of points
    int32_t pointIndices = 0; // leaves: first position of the leaf's range in the tree's index array
    float cellMin[3] = {0, 0, 0};
    float cellMax[3] = {0, 0, 0};
    float boundsMin[3] = {0, 0, 0};
    float boundsMax[3] = {0, 0, 0};
    int32_t boundaryFaces = 0; // bit 2a: min face of axis a lies on the root cell, bit 2a+1: max face

    bool isLeaf() const { return left == none && right == none; }
};

class SpacePartitionTree {
public:
    static constexpr int32_t leafSize = 15;
    static constexpr float rootCellHalf = 9900000256.0f;
    static constexpr float searchRadius = 8999999488.0f;
    static constexpr float leafStartSquared = 9.801001e19f;
    static constexpr float flatness = 0.01f;
    // A node this deep becomes a leaf whatever its points, which bounds the
    // build's recursion and keeps a descent within the 256-entry path.
    static constexpr int32_t maxDepth = 255;

    // Builds over `count` points of three floats each. The floats must stay
    // alive and unchanged as long as the tree (the proxy owns them); the tree
    // keeps its own leaf-ordered copy for the scan. `depthLimit` below
    // maxDepth is for tests.
    void build(const float* points, int32_t count, int32_t depthLimit = maxDepth);

    // Index (input order) of the point nearest to (x, y, z), or -1 when the
    // tree is empty, the position is outside the root cell or not a number,
    // or no point lies within the search radius. Allocates nothing.
    int32_t getClosestPoint(float x, float y, float z) const;

    // The inner nodes passed from the root towards (x, y, z), root first.
    // Writes at most maxPath of them and returns how many.
    static constexpr int32_t maxPath = 256;
    int32_t descentPath(const float q[3], int32_t (&path)[maxPath]) const;

    // Draws, for each inner node on the descent towards (x, y, z), the
    // rectangle its plane cuts through the node's tight box. No call when the
    // root is a leaf.
    void renderBoxTo(IDirect3DDevice9* device, float x, float y, float z) const;

    const SpacePartitionNode* root() const { return nodes_.empty() ? nullptr : &nodes_[0]; }
    const std::vector<SpacePartitionNode>& nodes() const { return nodes_; }
    // Input indices in leaf order; a leaf's are [pointIndices, pointIndices + pointCount).
    const std::vector<int32_t>& leafOrder() const { return order_; }

    const float* points = nullptr; // the proxy's points
    int32_t pointCount = 0;

private:
    // What a query reads of a node, packed in 48 bytes (the full node is 76).
    struct QueryNode {
        float boundsMin[3], boundsMax[3];
        float split;
        int32_t axis;
        int32_t left, right;
        int32_t firstBlock; // leaves: the first block of the leaf's points
        int32_t pointCount; // leaves
        bool isLeaf() const { return left == SpacePartitionNode::none && right == SpacePartitionNode::none; }
    };
    // Four points of a leaf in one cache line: x0..x3, y0..y3, z0..z3 and
    // their input indices. Each leaf starts a block of its own; unused lanes
    // hold infinity, whose distance never wins.
    struct alignas(64) Block {
        float x[4], y[4], z[4];
        int32_t index[4];
    };

    int32_t buildNode(int32_t first, int32_t count, int32_t axis, const float cellMin[3], const float cellMax[3],
                      int32_t faces, int32_t depth, int32_t depthLimit, std::vector<int32_t>& scratch);
    void layOutForQueries();
    void scanLeaf(const QueryNode& leaf, const float q[3], float& bestSquared, int32_t& best) const;
    void searchSubtree(int32_t node, const float q[3], float& bestSquared, int32_t& best) const;

    std::vector<SpacePartitionNode> nodes_;
    std::vector<int32_t> order_;
    std::vector<QueryNode> query_; // one per node, same indices
    std::vector<Block> blocks_;
};

// The payload of a `bsp` handle: the tree and its own copy of the points.
// The tree points into `points`, so a proxy is never copied.
struct BSPProxy {
    SpacePartitionTree tree;
    std::vector<float> points;

    BSPProxy() = default;
    BSPProxy(const BSPProxy&) = delete;
    BSPProxy& operator=(const BSPProxy&) = delete;
};

// Copies the first whole triples of `floats` and builds the tree over them.
BSPProxy* createSpacePartition(const float* floats, int32_t floatCount);

// The script type `bsp`.
using BspHandle = RZSmartPointer<BSPProxy, DeleteDestruct<BSPProxy>>;

} // namespace dp

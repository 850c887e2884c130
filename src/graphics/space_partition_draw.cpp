// The debug drawing of the nearest-point tree: the splitting planes on the
// way to a position.
#include "graphics/space_partition.h"

#include "graphics/vertex_formats.h"
#include "platform/d3d9/d3d9.h"

namespace dp {

void SpacePartitionTree::renderBoxTo(IDirect3DDevice9* device, float x, float y, float z) const {
    if (!device)
        return;
    const float q[3] = {x, y, z};
    int32_t path[maxPath];
    const int32_t n = descentPath(q, path);
    if (n == 0)
        return;

    // Six vertices per plane; at most 255 planes, so this stays on the stack
    // (37 KB) and a debug draw allocates nothing.
    BillboardVertex vertices[maxPath * 6];
    for (int32_t i = 0; i < n; ++i) {
        const SpacePartitionNode& node = nodes_[static_cast<size_t>(path[i])];
        // The rectangle spans the node's tight box along the two other axes,
        // taken in turn after the split axis (x: y then z, y: z then x, z: x
        // then y), corners (min, min), (max, min), (min, max), (max, max).
        const int32_t b = (node.axis + 1) % 3, c = (node.axis + 2) % 3;
        float corner[4][3];
        for (int32_t k = 0; k < 4; ++k) {
            corner[k][node.axis] = node.split;
            corner[k][b] = (k & 1) ? node.boundsMax[b] : node.boundsMin[b];
            corner[k][c] = (k & 2) ? node.boundsMax[c] : node.boundsMin[c];
        }
        // Triangles (0, 1, 2) and (2, 1, 3): clockwise, so front-facing under
        // Direct3D's default culling, when seen from the side the axis points
        // to (from +x for an x plane); from the other side they are culled.
        static constexpr int32_t order[6] = {0, 1, 2, 2, 1, 3};
        for (int32_t k = 0; k < 6; ++k) {
            const float* p = corner[order[k]];
            vertices[i * 6 + k] = {D3DXVECTOR3(p[0], p[1], p[2]), 0xFFFFFFFFu, 0.0f, 0.0f};
        }
    }
    device->SetFVF(kBillboardVertexFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(2 * n), vertices, sizeof(BillboardVertex));
}

} // namespace dp

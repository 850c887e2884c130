#include "graphics/mesh_draw.h"

#include "core/runtime.h"
#include "graphics/mesh_state.h"

namespace dp {

void drawMesh(Runtime& rt, ID3DXMesh* mesh) {
    if (!mesh || !rt.device)
        return;
    MeshState& state = rt.get<MeshState>();
    // Writes through the locked-vertex pointer after releaseVertex still
    // belong in the picture.
    if (state.locked.dirty && state.locked.mesh.get() == mesh) {
        mesh->UnlockVertexBuffer();
        state.locked.dirty = false;
    }
    // Set on the device directly and left so: not a tracked state.
    rt.device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    auto it = state.subsetCounts.find(mesh);
    const uint32_t subsets = it == state.subsetCounts.end() ? 1u : it->second.second;
    for (uint32_t i = 0; i < subsets; ++i)
        mesh->DrawSubset(i);
}

} // namespace dp

#include "graphics/mesh_state.h"

namespace dp {

int32_t* MeshState::takeCountCell() {
    // Cells whose count fell back to 0 belong to no handle: reuse them
    // rather than growing for every mesh a script makes per frame.
    for (size_t tries = 0; tries < countCells.size(); ++tries) {
        int32_t& cell = countCells[nextCell];
        nextCell = (nextCell + 1) % countCells.size();
        if (cell == 0)
            return &cell;
    }
    countCells.push_back(0);
    return &countCells.back();
}

void bindCreatedMesh(MeshState& state, MeshHandle& handle, ID3DXMesh* mesh) {
    if (mesh)
        handle.bind(mesh, state.takeCountCell(), true);
}

} // namespace dp

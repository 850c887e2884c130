#include "graphics/texture_state.h"

namespace dp {

int32_t* TextureState::takeCountCell() {
    // Round-robin search for a released cell, so scripts that create
    // textures every frame reuse cells instead of growing the store.
    const size_t n = countCells.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t at = (nextCell + i) % n;
        if (countCells[at] == 0) {
            nextCell = (at + 1) % n;
            return &countCells[at];
        }
    }
    countCells.push_back(0);
    return &countCells.back();
}

} // namespace dp

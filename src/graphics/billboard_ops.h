#pragma once
// Camera-facing batches drawn from CPU-built vertices: billboard batches,
// the custom billboard, thick 3D lines and screen lines. Plain functions on
// Runtime so that script functions and the physics playback share them.

#include "platform/d3dx9/d3dx9math.h"

#include <cstdint>
#include <optional>
#include <span>

namespace dp {
class Runtime;
}
struct ID3DXLine;

namespace dp {

class EffectPassTarget;

// One billboard batch: consecutive (x, y, z) triples of `positions` (a
// trailing partial triple is ignored), squares of half-size `size` facing
// the camera (fudge angles applied).
struct BillboardBatch {
    BillboardBatch() = default;
    BillboardBatch(std::span<const float> p, float s) : positions(p), size(s) {}
    BillboardBatch& sorted(int32_t flag) {
        sort = flag;
        return *this;
    }
    BillboardBatch& withAngles(std::span<const float> a) {
        angles = a;
        return *this;
    }
    BillboardBatch& withAtlas(int32_t kind, std::span<const float> s = {}) {
        atlasKind = kind;
        selectors = s;
        return *this;
    }
    BillboardBatch& withEffect(EffectPassTarget* e) {
        effect = e;
        return *this;
    }

    std::span<const float> positions;
    float size = 1.0f;
    // Non-zero: drawn farthest from the camera eye first (ties and NaN
    // distances as in array order, NaN counting as farthest).
    int32_t sort = 0;
    // Turns about each square's own z axis, by billboard index (missing
    // values read as 0).
    std::optional<std::span<const float>> angles;
    // 4: 2 x 2 atlas, 9: 3 x 3 atlas, anything else: the whole texture. The
    // cell selectors go by draw position (missing values read as 0).
    int32_t atlasKind = 0;
    std::span<const float> selectors;
    // Drawn through pass 0 of this effect when it can begin.
    EffectPassTarget* effect = nullptr;
};

// The positions go through the device's world transform; the batch is drawn
// in world space (identity world, restored afterwards) with one
// DrawPrimitiveUP per device primitive limit.
void drawBillboards(Runtime& rt, const BillboardBatch& batch);

// One billboard at `position` (through the world transform) of scale `size`,
// rectangle corner/extent and texture corner/extent from x and y.
void drawCustomBillboard(Runtime& rt, const D3DXVECTOR3& position, float size,
                         const D3DXVECTOR3& rectangleCorner, const D3DXVECTOR3& rectangleExtent,
                         const D3DXVECTOR3& textureCorner, const D3DXVECTOR3& textureExtent,
                         EffectPassTarget* effect = nullptr);

// A camera-facing strip of half-width `width` from b to a, in the current world.
void draw3DLine(Runtime& rt, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float width);

// The screen line from a to b (camera projection and view, device viewport
// and world) through `line`, antialiased, `width` pixels wide.
void drawScreenLine(Runtime& rt, ID3DXLine* line, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                    const D3DXCOLOR& colour, int32_t width);

// Where the screen line from a to b lands, for tests: false when nothing is
// drawn (both ends behind the camera, or behind the eye in clip space).
bool screenLineEnds(Runtime& rt, const D3DXVECTOR3& a, const D3DXVECTOR3& b, D3DXVECTOR2& start,
                    D3DXVECTOR2& end);

} // namespace dp

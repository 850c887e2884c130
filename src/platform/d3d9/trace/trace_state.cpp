/*
 * Helpers for the trace backend's device state: mapping sampler numbers to array slots, the
 * identity matrix used for transforms that were never set, and resetting a TraceDeviceState to its
 * defaults. setTraceDefaultStates fills render, stage and sampler states from the shared default
 * tables, then clears, zeroes or sizes the rest to the given back-buffer size; the bound render
 * targets and depth-stencil surface are left untouched.
 */
#include "platform/d3d9/trace/trace_state.h"

#include "platform/d3d9/default_states.h"

#include <algorithm>

int traceSamplerSlot(DWORD sampler) {
    // Samplers 0 to 15 keep their number; the contiguous range from the displacement-map sampler
    // through the fourth vertex texture sampler follows at 16 onward, so the displacement map
    // lands on 16. Any other value gives -1.
    if (sampler < 16) return static_cast<int>(sampler);
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return static_cast<int>(16 + sampler - D3DDMAPSAMPLER);
    return -1;
}

D3DMATRIX traceIdentityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

D3DMATRIX TraceDeviceState::transform(DWORD t) const {
    auto it = transforms.find(t);
    // A transform with no entry reads as identity, which is why clearing the map resets every
    // transform.
    return it == transforms.end() ? traceIdentityMatrix() : it->second;
}

void setTraceDefaultStates(TraceDeviceState& s, UINT width, UINT height, bool hasDepthBuffer) {
    dp::defaultRenderStates(s.renderStates, hasDepthBuffer);
    for (DWORD stage = 0; stage < kTraceTextureStages; ++stage)
        dp::defaultStageStates(s.stageStates[stage], stage);
    for (auto& ss : s.samplerStates)
        dp::defaultSamplerStates(ss);

    s.transforms.clear();
    s.lights.clear();
    s.material = D3DMATERIAL9{};
    s.fvf = 0;
    // The viewport covers the whole back buffer with a depth range of 0 to 1.
    s.viewport = D3DVIEWPORT9{0, 0, width, height, 0.0f, 1.0f};
    s.scissorRect = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    for (auto& plane : s.clipPlanes)
        plane.fill(0.0f);
    std::fill(s.vertexConstantsF.begin(), s.vertexConstantsF.end(), 0.0f);
    std::fill(s.pixelConstantsF.begin(), s.pixelConstantsF.end(), 0.0f);
    std::fill(s.vertexConstantsI.begin(), s.vertexConstantsI.end(), 0);
    std::fill(s.pixelConstantsI.begin(), s.pixelConstantsI.end(), 0);
    std::fill(s.vertexConstantsB.begin(), s.vertexConstantsB.end(), FALSE);
    std::fill(s.pixelConstantsB.begin(), s.pixelConstantsB.end(), FALSE);
    s.inScene = false;
    s.softwareVertexProcessing = FALSE;
}

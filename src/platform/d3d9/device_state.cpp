/*
 * Holds the out-of-line DeviceState rules: resetting to Direct3D's defaults, dropping bound
 * objects, and the viewport, light and clip-plane Set/Get pairs, plus the identity-matrix and
 * light helpers they use. Each setter returns a StateChange so the backend can react only to real
 * changes. Each getter writes through a caller pointer and refuses null. Lights live in a map
 * keyed by index and come into being through setLight or lightEnable, so getLight and
 * getLightEnable refuse any index neither has touched.
 */
#include "platform/d3d9/device_state.h"

#include <algorithm>

#include "platform/d3d9/default_states.h"

namespace dp {

D3DMATRIX matrixIdentity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

D3DLIGHT9 defaultLight() {
    D3DLIGHT9 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
    l.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
    return l;
}

bool validLight(const D3DLIGHT9& l) {
    if (l.Type < D3DLIGHT_POINT || l.Type > D3DLIGHT_DIRECTIONAL) return false;
    if (l.Range < 0.0f) return false;
    if (l.Type != D3DLIGHT_POINT) {
        // This is the squared length, used only to reject a zero direction. Nothing is normalised,
        // so (0, 0, 0.001) passes.
        const float len = l.Direction.x * l.Direction.x + l.Direction.y * l.Direction.y + l.Direction.z * l.Direction.z;
        if (len == 0.0f) return false;
    }
    // For example, Theta 0.5 with Phi 0.3 is refused, and so is any negative Theta.
    if (l.Type == D3DLIGHT_SPOT && (l.Theta < 0.0f || l.Phi < l.Theta)) return false;
    return true;
}

void DeviceState::setDefaults(UINT width, UINT height, bool hasDepthBuffer) {
    defaultRenderStates(renderStates, hasDepthBuffer);
    for (DWORD stage = 0; stage < kTextureStages; ++stage)
        defaultStageStates(stageStates[stage], stage);
    for (auto& ss : samplerStates)
        defaultSamplerStates(ss);
    view = projection = matrixIdentity();
    textureTransforms.fill(matrixIdentity());
    world.fill(matrixIdentity());
    // Drops every slot, so getLight fails for each index until it is set again. lightEnableCounter
    // is not reset, so later enable orders keep rising.
    lights.clear();
    material = D3DMATERIAL9{};
    fvf = 0;
    // MinZ 0 and MaxZ 1 over the whole back buffer.
    viewport = D3DVIEWPORT9{0, 0, width, height, 0.0f, 1.0f};
    scissorRect = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    for (auto& plane : clipPlanes)
        plane.fill(0.0f);
    // fill keeps each register file at its fixed size, which registersFit measures against.
    std::fill(vertexConstantsF.begin(), vertexConstantsF.end(), 0.0f);
    std::fill(pixelConstantsF.begin(), pixelConstantsF.end(), 0.0f);
    std::fill(vertexConstantsI.begin(), vertexConstantsI.end(), 0);
    std::fill(pixelConstantsI.begin(), pixelConstantsI.end(), 0);
    std::fill(vertexConstantsB.begin(), vertexConstantsB.end(), FALSE);
    std::fill(pixelConstantsB.begin(), pixelConstantsB.end(), FALSE);
    inScene = false;
    softwareVertexProcessing = FALSE;
}

void DeviceState::releaseBindings() {
    // The explicit template argument is needed because nullptr alone cannot deduce T. Rebinding to
    // null releases the one reference held.
    for (auto& t : textures)
        rebind<IDirect3DBaseTexture9>(t, nullptr);
    for (auto& s : streams) {
        rebind<IDirect3DVertexBuffer9>(s.buffer, nullptr);
        // Clears offset and stride too, not just the buffer.
        s = VertexStream{};
    }
    rebind<IDirect3DIndexBuffer9>(indices, nullptr);
    rebind<IDirect3DVertexDeclaration9>(vertexDeclaration, nullptr);
    rebind<IDirect3DVertexShader9>(vertexShader, nullptr);
    rebind<IDirect3DPixelShader9>(pixelShader, nullptr);
}

StateChange DeviceState::setViewport(const D3DVIEWPORT9* vp, UINT targetWidth, UINT targetHeight) {
    if (!vp || vp->Width == 0 || vp->Height == 0) return {D3DERR_INVALIDCALL, false};
    // Adding in 64 bits stops X + Width from wrapping. With X = 0xFFFFFFFF and Width = 2, 32-bit
    // addition would give 1 and pass the check.
    const unsigned long long right = static_cast<unsigned long long>(vp->X) + vp->Width;
    const unsigned long long bottom = static_cast<unsigned long long>(vp->Y) + vp->Height;
    if (right > targetWidth || bottom > targetHeight) return {D3DERR_INVALIDCALL, false};
    viewport = *vp;
    return {D3D_OK, true};
}

StateChange DeviceState::setLight(DWORD index, const D3DLIGHT9* l) {
    if (!l || !validLight(*l)) return {D3DERR_INVALIDCALL, false};
    // operator[] creates a disabled slot for a new index. Overwriting an existing slot keeps its
    // enabled flag and enable order.
    lights[index].light = *l;
    return {D3D_OK, true};
}

HRESULT DeviceState::getLight(DWORD index, D3DLIGHT9* l) const {
    const LightSlot* slot = light(index);
    if (!l || !slot) return D3DERR_INVALIDCALL;
    *l = slot->light;
    return D3D_OK;
}

StateChange DeviceState::lightEnable(DWORD index, BOOL enable) {
    auto it = lights.find(index);
    // A new index gets the default light, disabled. Disabling an unknown index therefore still
    // creates its slot, yet it returns D3D_OK with changed false.
    if (it == lights.end()) it = lights.emplace(index, LightSlot{defaultLight(), false, 0}).first;
    const bool on = enable != FALSE;
    if (it->second.enabled == on) return {};
    it->second.enabled = on;
    // Pre-increment makes the first enable 1, which tells it apart from the 0 of a slot never
    // enabled. Each re-enable gets a later order.
    if (on) it->second.enableOrder = ++lightEnableCounter;
    return {D3D_OK, true};
}

HRESULT DeviceState::getLightEnable(DWORD index, BOOL* enable) const {
    const LightSlot* slot = light(index);
    if (!enable || !slot) return D3DERR_INVALIDCALL;
    *enable = slot->enabled ? 128 : FALSE;
    return D3D_OK;
}

StateChange DeviceState::setClipPlane(DWORD index, const float* plane) {
    if (!plane || index >= kClipPlanes) return {D3DERR_INVALIDCALL, false};
    // Copies exactly four floats: the plane's a, b, c and d.
    std::copy(plane, plane + 4, clipPlanes[index].begin());
    return {D3D_OK, true};
}

HRESULT DeviceState::getClipPlane(DWORD index, float* plane) const {
    if (!plane || index >= kClipPlanes) return D3DERR_INVALIDCALL;
    std::copy(clipPlanes[index].begin(), clipPlanes[index].end(), plane);
    return D3D_OK;
}

}  // namespace dp

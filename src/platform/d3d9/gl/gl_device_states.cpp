// The state of the GL device as Direct3D sets and reads it: transforms,
// viewport, material, lights, clip planes, render, stage and sampler
// states, vertex input, shaders and constant registers. Each Set* runs the
// rule of the shared state block (device_state.h), which validates and
// stores; what changed then marks what the next draw must rebuild (the
// program key, uniform groups, raster state, samplers). GL sees it there.

#include <algorithm>
#include <cstring>

#include "platform/d3d9/gl/gl_device.h"

namespace dp::gl {

// --- transforms, viewport, material, lights --------------------------------------------

void GlDevice::transformChanged(DWORD s, bool wasOrtho) {
    // Setting the view moves every world-view product: the four bits of 0xF stand for the world
    // matrices 256 to 259, and each one has to be multiplied by the new view again.
    if (s == D3DTS_VIEW) {
        worldViewDirty_ = 0xF;
        clipPlaneDirty_ = true;
        bump(kGroupTransform);
        bump(kGroupLights);
        bump(kGroupClipPlane);  // the clip plane lives in camera space
    } else if (s == D3DTS_PROJECTION) {
        // Only a switch between orthographic and perspective projection changes the program key,
        // tested by _34 being zero. A perspective matrix usually has _34 = 1, so a new field of
        // view only bumps the projection group, while going to an orthographic matrix (_34 = 0)
        // also marks the fixed-function program dirty.
        bump(kGroupProjection);
        if (wasOrtho != (st_.projection._34 == 0.0f)) markFfDirty();
    } else if (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7) {
        bump(kGroupTexMatrix);
    } else if (s >= 256 && s < 260) {
        // World matrices 256 to 259 each own one bit of worldViewDirty_; setting 258 sets bit 2
        // (0x4), so only that product is recomputed.
        worldViewDirty_ |= static_cast<uint8_t>(1u << (s - 256));
        bump(kGroupTransform);
    }
}

HRESULT GlDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
    // Read before the rule stores the new matrix, since st_.projection holds the new value
    // afterwards and the comparison in transformChanged would then see no switch.
    const bool wasOrtho = st_.projection._34 == 0.0f;
    const StateChange c = st_.setTransform(state, m);
    if (c.changed) transformChanged(state, wasOrtho);
    return c.result;
}

HRESULT GlDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) { return st_.getTransform(state, m); }

HRESULT GlDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
    // As in SetTransform, the old projection kind must be taken before the multiply overwrites it.
    const bool wasOrtho = st_.projection._34 == 0.0f;
    const StateChange c = st_.multiplyTransform(state, m);
    if (c.changed) transformChanged(state, wasOrtho);
    return c.result;
}

void GlDevice::resetViewportToTarget() {
    GlSurface* rt = renderTargets_[0];
    // The viewport covers the whole of render target 0 with depth 0 to 1. With no target bound, it
    // uses the back-buffer size from the present parameters.
    st_.viewport = {0, 0, rt ? rt->width : params_.BackBufferWidth, rt ? rt->height : params_.BackBufferHeight, 0.0f,
                    1.0f};
    bump(kGroupViewport);
    rasterDirty_ = true;
}

HRESULT GlDevice::SetViewport(const D3DVIEWPORT9* vp) {
    GlSurface* rt = renderTargets_[0];
    // The rule is given the current target size, falling back to the back buffer as in
    // resetViewportToTarget.
    const StateChange c = st_.setViewport(vp, rt ? rt->width : params_.BackBufferWidth,
                                          rt ? rt->height : params_.BackBufferHeight);
    if (c.changed) {
        bump(kGroupViewport);
        rasterDirty_ = true;
    }
    return c.result;
}

HRESULT GlDevice::GetViewport(D3DVIEWPORT9* vp) { return st_.getViewport(vp); }

HRESULT GlDevice::SetMaterial(const D3DMATERIAL9* m) {
    const StateChange c = st_.setMaterial(m);
    if (c.changed) bump(kGroupMaterial);
    return c.result;
}

HRESULT GlDevice::GetMaterial(D3DMATERIAL9* m) { return st_.getMaterial(m); }

HRESULT GlDevice::SetLight(DWORD index, const D3DLIGHT9* l) {
    const LightSlot* before = st_.light(index);
    // The old type is taken before setLight overwrites the slot. A light that did not exist yet
    // counts as a default-constructed type.
    const D3DLIGHTTYPE oldType = before ? before->light.Type : D3DLIGHTTYPE{};
    const StateChange c = st_.setLight(index, l);
    if (c.changed) {
        bump(kGroupLights);
        const LightSlot* slot = st_.light(index);
        // Only a type change of an enabled light changes the program. Turning an enabled
        // directional light into a point light marks it dirty, while changing only colours or
        // range just bumps the lights group.
        if (slot->enabled && slot->light.Type != oldType) markFfDirty();
    }
    return c.result;
}

HRESULT GlDevice::GetLight(DWORD index, D3DLIGHT9* l) { return st_.getLight(index, l); }

HRESULT GlDevice::LightEnable(DWORD index, BOOL enable) {
    const StateChange c = st_.lightEnable(index, enable);
    if (!c.changed) return c.result;
    // The active set: at most eight, the earliest enabled first.
    activeLights_.clear();
    // Each enabled light is paired with its enableOrder and sorted ascending, then the first
    // kMaxLights are kept. With ten lights enabled, the two enabled last are left out of
    // activeLights_ until an earlier one is disabled.
    std::vector<std::pair<uint64_t, const LightSlot*>> enabled;
    for (auto& [i, s] : st_.lights)
        if (s.enabled) enabled.push_back({s.enableOrder, &s});
    std::sort(enabled.begin(), enabled.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < enabled.size() && i < static_cast<size_t>(kMaxLights); ++i)
        activeLights_.push_back(enabled[i].second);
    bump(kGroupLights);
    markFfDirty();
    return c.result;
}

HRESULT GlDevice::GetLightEnable(DWORD index, BOOL* enable) { return st_.getLightEnable(index, enable); }

HRESULT GlDevice::SetClipPlane(DWORD index, const float* plane) {
    const StateChange c = st_.setClipPlane(index, plane);
    // Only plane 0 reaches the uniforms; the other planes are stored and read back, but changing
    // them marks nothing.
    if (c.changed && index == 0) {
        bump(kGroupClipPlane);
        clipPlaneDirty_ = true;
    }
    return c.result;
}

HRESULT GlDevice::GetClipPlane(DWORD index, float* plane) { return st_.getClipPlane(index, plane); }

// --- render, stage and sampler states -----------------------------------------------------

HRESULT GlDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // Held lines are drawn under the value they were given with.
    if (state == D3DRS_LASTPIXEL && st_.renderStates[state] != value) flushBatch();
    // Every case below that calls markFfDirty feeds the fixed-function program key, so changing it
    // forces a new program at the next draw.
    const StateChange c = st_.setRenderState(state, value);
    if (!c.changed) return c.result;
    switch (state) {
    case D3DRS_LIGHTING:
    case D3DRS_SPECULARENABLE:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_FOGENABLE:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_VERTEXBLEND:
    case D3DRS_INDEXEDVERTEXBLENDENABLE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_SHADEMODE: markFfDirty(); break;
    // Enabling clip planes changes both the program and the GL raster state.
    case D3DRS_CLIPPLANEENABLE:
        markFfDirty();
        rasterDirty_ = true;
        break;
    // These states only move uniform values, so a bump of their group is enough and the program
    // stays.
    case D3DRS_AMBIENT: bump(kGroupMaterial); break;
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY: bump(kGroupFog); break;
    case D3DRS_TEXTUREFACTOR: bump(kGroupFactor); break;
    case D3DRS_ALPHAREF: bump(kGroupAlphaRef); break;
    case D3DRS_POINTSCALEENABLE:
    case D3DRS_POINTSPRITEENABLE: markFfDirty(); break;
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSIZE_MAX:
        bump(kGroupPoint);
        rasterDirty_ = true;  // the fixed size of points that carry none
        break;
    // The scale coefficients reach only the point uniforms, unlike the sizes above, which also set
    // the raster point size.
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C: bump(kGroupPoint); break;
    // Any state not listed is treated as raster state. A new state that feeds the program key or a
    // uniform group must get its own case, or its change will reach only the raster state.
    default: rasterDirty_ = true; break;
    }
    return c.result;
}

HRESULT GlDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) { return st_.getRenderState(state, value); }

HRESULT GlDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** pp) { return st_.getTexture(stage, pp); }

HRESULT GlDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    // Read before the rule releases the old texture, which may end it.
    const GLenum oldTarget =
        stage < kPixelSamplers && textureStores_[stage] ? textureStores_[stage]->store.target : 0;
    const StateChange c = st_.setTexture(stage, texture);
    // Only the pixel samplers are drawn with; the displacement-map and
    // vertex-texture samplers are stored and read back.
    if (!c.changed || stage >= kPixelSamplers) return c.result;
    // textureBaseOf yields no store for a null texture, so unbinding gives target 0.
    GlTextureBase* store = textureBaseOf(texture);
    const GLenum newTarget = store ? store->store.target : 0;
    textureStores_[stage] = store;
    // Only a change of texture kind changes the program key, for example 2D to cube, or a texture
    // to none. Swapping one 2D texture for another only rebinds through samplersDirty_.
    if (oldTarget != newTarget) markFfDirty();
    samplersDirty_ = true;
    return c.result;
}

HRESULT GlDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    return st_.getStageState(stage, type, value);
}

HRESULT GlDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    const StateChange c = st_.setStageState(stage, type, value);
    if (!c.changed) return c.result;
    // Every other stage state changes the program key; the bump-environment matrix, scale and
    // offset leave both the key and the uniform groups untouched.
    if (type == D3DTSS_CONSTANT) bump(kGroupStageConst);
    else if (type >= D3DTSS_BUMPENVMAT00 && type <= D3DTSS_BUMPENVMAT11) {
    } else if (type == D3DTSS_BUMPENVLSCALE || type == D3DTSS_BUMPENVLOFFSET) {
    } else markFfDirty();
    return c.result;
}

HRESULT GlDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    return st_.getSamplerState(sampler, type, value);
}

HRESULT GlDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    const StateChange c = st_.setSamplerState(sampler, type, value);
    // Only pixel samplers are bound in bindTextures, so changes to the other samplers need no
    // rebind.
    if (c.changed && sampler < kPixelSamplers) samplersDirty_ = true;
    return c.result;
}

HRESULT GlDevice::ValidateDevice(DWORD* passes) {
    // The device always reports a single pass when validation succeeds.
    if (!passes) return D3DERR_INVALIDCALL;
    *passes = 1;
    // A shader pair is linked now rather than at its first draw, so an
    // effect validated while loading does not stall its first frame.
    if (vs() || ps()) {
        flushBatch();
        // A failed link is reported as D3DERR_INVALIDCALL. With neither shader set, nothing is
        // linked and validation succeeds.
        if (!(programForShaders())->program) return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT GlDevice::SetScissorRect(const RECT* r) {
    const StateChange c = st_.setScissorRect(r);
    if (c.changed) rasterDirty_ = true;
    return c.result;
}

HRESULT GlDevice::GetScissorRect(RECT* r) { return st_.getScissorRect(r); }

// Software vertex processing is only stored and changes nothing the draw rebuilds.
HRESULT GlDevice::SetSoftwareVertexProcessing(BOOL b) { return st_.setSoftwareVertexProcessing(b).result; }

// --- vertex input and shaders ---------------------------------------------------------------

HRESULT GlDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* d) {
    const StateChange c = st_.setVertexDeclaration(d);
    // The vertex layout is part of the fixed-function program key, and so is the FVF below.
    if (c.changed) markFfDirty();
    return c.result;
}

HRESULT GlDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9** pp) { return st_.getVertexDeclaration(pp); }

HRESULT GlDevice::SetFVF(DWORD fvf) {
    const StateChange c = st_.setFVF(fvf);
    if (c.changed) markFfDirty();
    return c.result;
}

HRESULT GlDevice::GetFVF(DWORD* fvf) { return st_.getFVF(fvf); }

HRESULT GlDevice::SetStreamSource(UINT n, IDirect3DVertexBuffer9* vb, UINT offset, UINT stride) {
    // Streams and indices mark nothing; the draw reads them from the state block directly.
    return st_.setStreamSource(n, vb, offset, stride).result;
}

HRESULT GlDevice::GetStreamSource(UINT n, IDirect3DVertexBuffer9** pp, UINT* offset, UINT* stride) {
    return st_.getStreamSource(n, pp, offset, stride);
}

HRESULT GlDevice::SetIndices(IDirect3DIndexBuffer9* ib) { return st_.setIndices(ib).result; }

HRESULT GlDevice::GetIndices(IDirect3DIndexBuffer9** pp) { return st_.getIndices(pp); }

// Switching shaders needs no mark here, because bindTextures compares its unit count (16 with a
// pixel shader, otherwise the stage count) with the one it bound last.
HRESULT GlDevice::SetVertexShader(IDirect3DVertexShader9* s) { return st_.setVertexShader(s).result; }

HRESULT GlDevice::GetVertexShader(IDirect3DVertexShader9** pp) { return st_.getVertexShader(pp); }

HRESULT GlDevice::SetPixelShader(IDirect3DPixelShader9* s) { return st_.setPixelShader(s).result; }

HRESULT GlDevice::GetPixelShader(IDirect3DPixelShader9** pp) { return st_.getPixelShader(pp); }

namespace {
// width is the number of elements per register: register s covers elements width*s to width*s +
// width - 1. The version moves only when the rule reports that a value actually changed.
template <class T> HRESULT setConstants(std::vector<T>& file, UINT width, UINT start, const T* data, UINT count,
                                        uint64_t& version) {
    const StateChange c = DeviceState::setConstants(file, width, start, data, count);
    if (c.changed) ++version;
    return c.result;
}
}  // namespace

HRESULT GlDevice::SetVertexShaderConstantF(UINT s, const float* d, UINT n) {
    // Float constants mark just the registers s to s + n - 1, and only after the rule accepted
    // them.
    const HRESULT hr = setConstants(st_.vertexConstantsF, 4, s, d, n, vsConstVersion_);
    if (SUCCEEDED(hr)) vsDirty_.mark(s, n);
    return hr;
}
HRESULT GlDevice::GetVertexShaderConstantF(UINT s, float* d, UINT n) {
    return DeviceState::getConstants(st_.vertexConstantsF, 4, s, d, n);
}
HRESULT GlDevice::SetVertexShaderConstantI(UINT s, const INT* d, UINT n) {
    // Integer and boolean constants mark the whole others group instead of a range, and do so
    // before the call, whether or not it succeeds.
    vsDirty_.others = true;
    return setConstants(st_.vertexConstantsI, 4, s, d, n, vsConstVersion_);
}
HRESULT GlDevice::GetVertexShaderConstantI(UINT s, INT* d, UINT n) {
    return DeviceState::getConstants(st_.vertexConstantsI, 4, s, d, n);
}
HRESULT GlDevice::SetVertexShaderConstantB(UINT s, const BOOL* d, UINT n) {
    vsDirty_.others = true;
    return setConstants(st_.vertexConstantsB, 1, s, d, n, vsConstVersion_);
}
HRESULT GlDevice::GetVertexShaderConstantB(UINT s, BOOL* d, UINT n) {
    return DeviceState::getConstants(st_.vertexConstantsB, 1, s, d, n);
}
HRESULT GlDevice::SetPixelShaderConstantF(UINT s, const float* d, UINT n) {
    // Same as the vertex floats: the dirty range is marked only on success.
    const HRESULT hr = setConstants(st_.pixelConstantsF, 4, s, d, n, psConstVersion_);
    if (SUCCEEDED(hr)) psDirty_.mark(s, n);
    return hr;
}
HRESULT GlDevice::GetPixelShaderConstantF(UINT s, float* d, UINT n) {
    return DeviceState::getConstants(st_.pixelConstantsF, 4, s, d, n);
}
HRESULT GlDevice::SetPixelShaderConstantI(UINT s, const INT* d, UINT n) {
    // As for vertex integers, the others flag is set before the rule runs.
    psDirty_.others = true;
    return setConstants(st_.pixelConstantsI, 4, s, d, n, psConstVersion_);
}
HRESULT GlDevice::GetPixelShaderConstantI(UINT s, INT* d, UINT n) {
    return DeviceState::getConstants(st_.pixelConstantsI, 4, s, d, n);
}
HRESULT GlDevice::SetPixelShaderConstantB(UINT s, const BOOL* d, UINT n) {
    psDirty_.others = true;
    return setConstants(st_.pixelConstantsB, 1, s, d, n, psConstVersion_);
}
HRESULT GlDevice::GetPixelShaderConstantB(UINT s, BOOL* d, UINT n) {
    return DeviceState::getConstants(st_.pixelConstantsB, 1, s, d, n);
}

}  // namespace dp::gl

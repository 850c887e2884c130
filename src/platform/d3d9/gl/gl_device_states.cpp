// The state of the GL device as Direct3D sets and reads it: transforms,
// viewport, material, lights, clip planes, render, stage and sampler
// states, vertex input, shaders and constant registers. Setting a state only
// records it and marks what the next draw must rebuild; GL sees it there.

#include <algorithm>
#include <cstring>

#include "platform/d3d9/gl/gl_device.h"

namespace dp::gl {

namespace {

D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

}  // namespace

// --- transforms, viewport, material, lights --------------------------------------------

HRESULT GlDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
    if (!m) return D3DERR_INVALIDCALL;
    const DWORD s = state;
    if (s == D3DTS_VIEW) {
        view_ = *m;
        worldViewDirty_ = 0xF;
        clipPlaneDirty_ = true;
        bump(kGroupTransform);
        bump(kGroupLights);
        bump(kGroupClipPlane);  // the clip plane lives in camera space
    } else if (s == D3DTS_PROJECTION) {
        const bool wasOrtho = proj_._34 == 0.0f;
        proj_ = *m;
        bump(kGroupProjection);
        if (wasOrtho != (proj_._34 == 0.0f)) markFfDirty();
    } else if (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7) {
        tex_[s - D3DTS_TEXTURE0] = *m;
        bump(kGroupTexMatrix);
    } else if (s >= 256 && s < 512) {
        world_[s - 256] = *m;
        if (s < 260) {
            worldViewDirty_ |= static_cast<uint8_t>(1u << (s - 256));
            bump(kGroupTransform);
        }
    } else {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT GlDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) {
    if (!m) return D3DERR_INVALIDCALL;
    const DWORD s = state;
    if (s == D3DTS_VIEW) *m = view_;
    else if (s == D3DTS_PROJECTION) *m = proj_;
    else if (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7) *m = tex_[s - D3DTS_TEXTURE0];
    else if (s >= 256 && s < 512) *m = world_[s - 256];
    else return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT GlDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
    if (!m) return D3DERR_INVALIDCALL;
    D3DMATRIX cur;
    if (HRESULT hr = GetTransform(state, &cur); hr != D3D_OK) return hr;
    // Direct3D multiplies the new matrix on the left: M * current.
    const D3DMATRIX r = multiply(*m, cur);
    return SetTransform(state, &r);
}

void GlDevice::resetViewportToTarget() {
    GlSurface* rt = renderTargets_[0];
    viewport_ = {0, 0, rt ? rt->width : params_.BackBufferWidth, rt ? rt->height : params_.BackBufferHeight, 0.0f,
                 1.0f};
    bump(kGroupViewport);
    rasterDirty_ = true;
}

HRESULT GlDevice::SetViewport(const D3DVIEWPORT9* vp) {
    if (!vp) return D3DERR_INVALIDCALL;
    GlSurface* rt = renderTargets_[0];
    const UINT tw = rt ? rt->width : params_.BackBufferWidth, th = rt ? rt->height : params_.BackBufferHeight;
    if (vp->Width == 0 || vp->Height == 0 || vp->X > tw || vp->Y > th || vp->Width > tw - vp->X ||
        vp->Height > th - vp->Y)
        return D3DERR_INVALIDCALL;
    viewport_ = *vp;
    bump(kGroupViewport);
    rasterDirty_ = true;
    return D3D_OK;
}

HRESULT GlDevice::GetViewport(D3DVIEWPORT9* vp) {
    if (!vp) return D3DERR_INVALIDCALL;
    *vp = viewport_;
    return D3D_OK;
}

HRESULT GlDevice::SetMaterial(const D3DMATERIAL9* m) {
    if (!m) return D3DERR_INVALIDCALL;
    material_ = *m;
    bump(kGroupMaterial);
    return D3D_OK;
}

HRESULT GlDevice::GetMaterial(D3DMATERIAL9* m) {
    if (!m) return D3DERR_INVALIDCALL;
    *m = material_;
    return D3D_OK;
}

HRESULT GlDevice::SetLight(DWORD index, const D3DLIGHT9* l) {
    if (!l || l->Type < D3DLIGHT_POINT || l->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
    LightSlot& slot = lights_[index];
    const bool typeChanged = slot.light.Type != l->Type;
    slot.light = *l;
    bump(kGroupLights);
    if (slot.enabled && typeChanged) markFfDirty();
    return D3D_OK;
}

HRESULT GlDevice::GetLight(DWORD index, D3DLIGHT9* l) {
    auto it = lights_.find(index);
    if (!l || it == lights_.end()) return D3DERR_INVALIDCALL;
    *l = it->second.light;
    return D3D_OK;
}

HRESULT GlDevice::LightEnable(DWORD index, BOOL enable) {
    auto it = lights_.find(index);
    if (it == lights_.end()) {
        // Enabling a light never set gives Direct3D's default light: white,
        // directional, pointing along +z.
        LightSlot slot;
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        slot.light.Direction = {0.0f, 0.0f, 1.0f};
        it = lights_.emplace(index, slot).first;
    }
    const bool on = enable != 0;
    if (it->second.enabled == on) return D3D_OK;
    it->second.enabled = on;
    if (on) it->second.enableOrder = ++lightEnableCounter_;
    // The active set: at most eight, the earliest enabled first.
    activeLights_.clear();
    std::vector<std::pair<uint64_t, LightSlot*>> enabled;
    for (auto& [i, s] : lights_)
        if (s.enabled) enabled.push_back({s.enableOrder, &s});
    std::sort(enabled.begin(), enabled.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < enabled.size() && i < static_cast<size_t>(kMaxLights); ++i)
        activeLights_.push_back(enabled[i].second);
    bump(kGroupLights);
    markFfDirty();
    return D3D_OK;
}

HRESULT GlDevice::GetLightEnable(DWORD index, BOOL* enable) {
    auto it = lights_.find(index);
    if (!enable || it == lights_.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? 128 : 0;  // Direct3D reports 128 for TRUE here
    return D3D_OK;
}

HRESULT GlDevice::SetClipPlane(DWORD index, const float* plane) {
    if (!plane || index >= 6) return D3DERR_INVALIDCALL;
    std::copy(plane, plane + 4, clipPlanes_[index]);
    if (index == 0) {
        bump(kGroupClipPlane);
        clipPlaneDirty_ = true;
    }
    return D3D_OK;
}

HRESULT GlDevice::GetClipPlane(DWORD index, float* plane) {
    if (!plane || index >= 6) return D3DERR_INVALIDCALL;
    std::copy(clipPlanes_[index], clipPlanes_[index] + 4, plane);
    return D3D_OK;
}

// --- render, stage and sampler states -----------------------------------------------------

HRESULT GlDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= D3DRS_COUNT_LIMIT) return D3DERR_INVALIDCALL;
    if (rs_[state] == value) return D3D_OK;
    if (state == D3DRS_LASTPIXEL) flushBatch();  // held lines are drawn under the value they were given with
    rs_[state] = value;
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
    case D3DRS_CLIPPLANEENABLE:
        markFfDirty();
        rasterDirty_ = true;
        break;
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
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C: bump(kGroupPoint); break;
    default: rasterDirty_ = true; break;
    }
    return D3D_OK;
}

HRESULT GlDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || state >= D3DRS_COUNT_LIMIT) return D3DERR_INVALIDCALL;
    *value = rs_[state];
    return D3D_OK;
}

HRESULT GlDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** pp) {
    if (!pp || stage >= 16) return D3DERR_INVALIDCALL;
    *pp = textures_[stage];
    if (*pp) (*pp)->AddRef();
    return D3D_OK;
}

HRESULT GlDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= D3DDMAPSAMPLER) stage = stage - D3DDMAPSAMPLER;  // vertex samplers are not emulated
    if (stage >= 16) return D3DERR_INVALIDCALL;
    if (textures_[stage] == texture) return D3D_OK;
    GlTextureBase* store = textureBaseOf(texture);
    const GLenum oldTarget = textureStores_[stage] ? textureStores_[stage]->store.target : 0;
    const GLenum newTarget = store ? store->store.target : 0;
    if (texture) texture->AddRef();
    if (textures_[stage]) textures_[stage]->Release();
    textures_[stage] = texture;
    textureStores_[stage] = store;
    if (oldTarget != newTarget) markFfDirty();
    samplersDirty_ = true;
    return D3D_OK;
}

HRESULT GlDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= kMaxStages || type >= D3DTSS_COUNT_LIMIT) return D3DERR_INVALIDCALL;
    *value = tss_[stage][type];
    return D3D_OK;
}

HRESULT GlDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= kMaxStages || type >= D3DTSS_COUNT_LIMIT) return D3DERR_INVALIDCALL;
    if (tss_[stage][type] == value) return D3D_OK;
    tss_[stage][type] = value;
    if (type == D3DTSS_CONSTANT) bump(kGroupStageConst);
    else if (type >= D3DTSS_BUMPENVMAT00 && type <= D3DTSS_BUMPENVMAT11) {
    } else if (type == D3DTSS_BUMPENVLSCALE || type == D3DTSS_BUMPENVLOFFSET) {
    } else markFfDirty();
    return D3D_OK;
}

HRESULT GlDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (!value || sampler >= 16 || type >= D3DSAMP_COUNT_LIMIT) return D3DERR_INVALIDCALL;
    *value = samp_[sampler][type];
    return D3D_OK;
}

HRESULT GlDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= D3DDMAPSAMPLER) return D3D_OK;  // vertex texture samplers: accepted, not emulated
    if (sampler >= 16 || type >= D3DSAMP_COUNT_LIMIT) return D3DERR_INVALIDCALL;
    if (samp_[sampler][type] == value) return D3D_OK;
    samp_[sampler][type] = value;
    samplersDirty_ = true;
    return D3D_OK;
}

HRESULT GlDevice::ValidateDevice(DWORD* passes) {
    if (passes) *passes = 1;
    // A shader pair is linked now rather than at its first draw, so an
    // effect validated while loading does not stall its first frame.
    if (vs_ || ps_) {
        flushBatch();
        if (!(vs_ && ps_ ? userProgram() : mixedProgram())->program) return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT GlDevice::SetScissorRect(const RECT* r) {
    if (!r) return D3DERR_INVALIDCALL;
    scissor_ = *r;
    rasterDirty_ = true;
    return D3D_OK;
}

HRESULT GlDevice::GetScissorRect(RECT* r) {
    if (!r) return D3DERR_INVALIDCALL;
    *r = scissor_;
    return D3D_OK;
}

HRESULT GlDevice::SetSoftwareVertexProcessing(BOOL b) {
    softwareVp_ = b;
    return D3D_OK;
}

// --- vertex input and shaders ---------------------------------------------------------------

HRESULT GlDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* d) {
    auto* decl = static_cast<GlVertexDeclaration*>(d);
    if (decl == decl_) return D3D_OK;
    if (decl) decl->AddRef();
    if (decl_) decl_->Release();
    decl_ = decl;
    if (decl) fvf_ = 0;
    markFfDirty();
    return D3D_OK;
}

HRESULT GlDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9** pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    *pp = decl_;
    if (decl_) decl_->AddRef();
    return D3D_OK;
}

HRESULT GlDevice::SetFVF(DWORD fvf) {
    if (fvf == fvf_ && !decl_) return D3D_OK;
    fvf_ = fvf;
    if (decl_) {
        decl_->Release();
        decl_ = nullptr;
    }
    markFfDirty();
    return D3D_OK;
}

HRESULT GlDevice::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
}

HRESULT GlDevice::SetStreamSource(UINT n, IDirect3DVertexBuffer9* vb, UINT offset, UINT stride) {
    if (n >= 4) return D3DERR_INVALIDCALL;
    auto* b = static_cast<GlVertexBuffer*>(vb);
    if (b) b->AddRef();
    if (streams_[n].buffer) streams_[n].buffer->Release();
    streams_[n] = {b, offset, stride};
    return D3D_OK;
}

HRESULT GlDevice::GetStreamSource(UINT n, IDirect3DVertexBuffer9** pp, UINT* offset, UINT* stride) {
    if (n >= 4 || !pp || !offset || !stride) return D3DERR_INVALIDCALL;
    *pp = streams_[n].buffer;
    if (*pp) (*pp)->AddRef();
    *offset = streams_[n].offset;
    *stride = streams_[n].stride;
    return D3D_OK;
}

HRESULT GlDevice::SetIndices(IDirect3DIndexBuffer9* ib) {
    auto* b = static_cast<GlIndexBuffer*>(ib);
    if (b) b->AddRef();
    if (indices_) indices_->Release();
    indices_ = b;
    return D3D_OK;
}

HRESULT GlDevice::GetIndices(IDirect3DIndexBuffer9** pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    *pp = indices_;
    if (indices_) indices_->AddRef();
    return D3D_OK;
}

HRESULT GlDevice::SetVertexShader(IDirect3DVertexShader9* s) {
    auto* shader = static_cast<GlVertexShader*>(s);
    if (shader) shader->AddRef();
    if (vs_) vs_->Release();
    vs_ = shader;
    return D3D_OK;
}

HRESULT GlDevice::GetVertexShader(IDirect3DVertexShader9** pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    *pp = vs_;
    if (vs_) vs_->AddRef();
    return D3D_OK;
}

HRESULT GlDevice::SetPixelShader(IDirect3DPixelShader9* s) {
    auto* shader = static_cast<GlPixelShader*>(s);
    if (shader) shader->AddRef();
    if (ps_) ps_->Release();
    ps_ = shader;
    return D3D_OK;
}

HRESULT GlDevice::GetPixelShader(IDirect3DPixelShader9** pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    *pp = ps_;
    if (ps_) ps_->AddRef();
    return D3D_OK;
}

namespace {
template <class T>
HRESULT setConstants(std::vector<T>& store, UINT per, UINT start, const T* data, UINT count, uint64_t& version) {
    if (!data || static_cast<size_t>(start + count) * per > store.size()) return D3DERR_INVALIDCALL;
    std::copy(data, data + static_cast<size_t>(count) * per, store.begin() + static_cast<ptrdiff_t>(start) * per);
    ++version;
    return D3D_OK;
}
template <class T> HRESULT getConstants(const std::vector<T>& store, UINT per, UINT start, T* data, UINT count) {
    if (!data || static_cast<size_t>(start + count) * per > store.size()) return D3DERR_INVALIDCALL;
    std::copy(store.begin() + static_cast<ptrdiff_t>(start) * per,
              store.begin() + static_cast<ptrdiff_t>(start + count) * per, data);
    return D3D_OK;
}
}  // namespace

HRESULT GlDevice::SetVertexShaderConstantF(UINT s, const float* d, UINT n) {
    const HRESULT hr = setConstants(vsConstF_, 4, s, d, n, vsConstVersion_);
    if (SUCCEEDED(hr)) vsDirty_.mark(s, n);
    return hr;
}
HRESULT GlDevice::GetVertexShaderConstantF(UINT s, float* d, UINT n) { return getConstants(vsConstF_, 4, s, d, n); }
HRESULT GlDevice::SetVertexShaderConstantI(UINT s, const INT* d, UINT n) {
    vsDirty_.others = true;
    return setConstants(vsConstI_, 4, s, d, n, vsConstVersion_);
}
HRESULT GlDevice::GetVertexShaderConstantI(UINT s, INT* d, UINT n) { return getConstants(vsConstI_, 4, s, d, n); }
HRESULT GlDevice::SetVertexShaderConstantB(UINT s, const BOOL* d, UINT n) {
    vsDirty_.others = true;
    return setConstants(vsConstB_, 1, s, d, n, vsConstVersion_);
}
HRESULT GlDevice::GetVertexShaderConstantB(UINT s, BOOL* d, UINT n) { return getConstants(vsConstB_, 1, s, d, n); }
HRESULT GlDevice::SetPixelShaderConstantF(UINT s, const float* d, UINT n) {
    const HRESULT hr = setConstants(psConstF_, 4, s, d, n, psConstVersion_);
    if (SUCCEEDED(hr)) psDirty_.mark(s, n);
    return hr;
}
HRESULT GlDevice::GetPixelShaderConstantF(UINT s, float* d, UINT n) { return getConstants(psConstF_, 4, s, d, n); }
HRESULT GlDevice::SetPixelShaderConstantI(UINT s, const INT* d, UINT n) {
    psDirty_.others = true;
    return setConstants(psConstI_, 4, s, d, n, psConstVersion_);
}
HRESULT GlDevice::GetPixelShaderConstantI(UINT s, INT* d, UINT n) { return getConstants(psConstI_, 4, s, d, n); }
HRESULT GlDevice::SetPixelShaderConstantB(UINT s, const BOOL* d, UINT n) {
    psDirty_.others = true;
    return setConstants(psConstB_, 1, s, d, n, psConstVersion_);
}
HRESULT GlDevice::GetPixelShaderConstantB(UINT s, BOOL* d, UINT n) { return getConstants(psConstB_, 1, s, d, n); }

}  // namespace dp::gl

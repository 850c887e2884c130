// Fixed-function state, textures, vertex input and shader state of the
// trace device: each Set stores, each Get answers from the store.

#include <algorithm>
#include <cstring>

#include "platform/d3d9/trace/trace_device_impl.h"

namespace {

TraceValue obj(const IUnknown* p) {
    return TraceValue{p};
}
TraceValue u(DWORD v) {
    return TraceValue{v};
}
TraceValue i32(INT v) {
    return TraceValue{v};
}

HRESULT logged(TraceRecord& record, HRESULT hr) {
    record.result = hr;
    return hr;
}

bool traceTextureSampleable(IDirect3DBaseTexture9* texture) {
    D3DPOOL pool = D3DPOOL_DEFAULT;
    if (auto* t = dynamic_cast<TraceTexture*>(texture))
        pool = t->pool();
    else if (auto* c = dynamic_cast<TraceCubeTexture*>(texture))
        pool = c->pool();
    else if (auto* v = dynamic_cast<TraceVolumeTexture*>(texture))
        pool = v->pool();
    return pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED;
}

bool validTransform(DWORD t) {
    return t == D3DTS_VIEW || t == D3DTS_PROJECTION || (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) ||
           (t >= 256 && t <= 511);
}

D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[r][k] * b.m[k][c];
            out.m[r][c] = sum;
        }
    return out;
}

// Direct3D's light when LightEnable names a light that was never set: a
// white directional light shining along +z.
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
        const float len =
            l.Direction.x * l.Direction.x + l.Direction.y * l.Direction.y + l.Direction.z * l.Direction.z;
        if (len == 0.0f) return false;
    }
    if (l.Type == D3DLIGHT_SPOT && (l.Theta < 0.0f || l.Phi < l.Theta)) return false;
    return true;
}

// Copies `count` registers of `width` values each into or out of a register
// file, refusing ranges past its end.
template <class T> bool registerRange(std::vector<T>& file, UINT start, UINT count, UINT width) {
    const unsigned long long end = (static_cast<unsigned long long>(start) + count) * width;
    return end <= file.size();
}

} // namespace

// ---------------------------------------------------------------------------
HRESULT TraceDeviceImpl::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    TraceRecord& r =
        record(TraceCall::SetTransform, {u(State), pMatrix ? TraceValue{*pMatrix} : TraceValue{}});
    if (!pMatrix || !validTransform(State)) return logged(r, D3DERR_INVALIDCALL);
    state_.transforms[State] = *pMatrix;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) {
    TraceRecord& r = record(TraceCall::GetTransform, {u(State)});
    if (!pMatrix || !validTransform(State)) return logged(r, D3DERR_INVALIDCALL);
    *pMatrix = state_.transform(State);
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    TraceRecord& r =
        record(TraceCall::MultiplyTransform, {u(State), pMatrix ? TraceValue{*pMatrix} : TraceValue{}});
    if (!pMatrix || !validTransform(State)) return logged(r, D3DERR_INVALIDCALL);
    // The given matrix is applied first: current = M * current.
    state_.transforms[State] = multiply(*pMatrix, state_.transform(State));
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::SetViewport(const D3DVIEWPORT9* pViewport) {
    TraceRecord& r = record(TraceCall::SetViewport, {pViewport ? TraceValue{*pViewport} : TraceValue{}});
    if (!pViewport) return logged(r, D3DERR_INVALIDCALL);
    // The viewport must lie inside render target 0.
    if (const TraceSurface* target = asTraceSurface(state_.renderTargets[0])) {
        const unsigned long long right = static_cast<unsigned long long>(pViewport->X) + pViewport->Width;
        const unsigned long long bottom = static_cast<unsigned long long>(pViewport->Y) + pViewport->Height;
        if (right > target->desc().Width || bottom > target->desc().Height)
            return logged(r, D3DERR_INVALIDCALL);
    }
    state_.viewport = *pViewport;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetViewport(D3DVIEWPORT9* pViewport) {
    TraceRecord& r = record(TraceCall::GetViewport, {});
    if (!pViewport) return logged(r, D3DERR_INVALIDCALL);
    *pViewport = state_.viewport;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::SetMaterial(const D3DMATERIAL9* pMaterial) {
    TraceRecord& r = record(TraceCall::SetMaterial, {pMaterial ? TraceValue{*pMaterial} : TraceValue{}});
    if (!pMaterial) return logged(r, D3DERR_INVALIDCALL);
    state_.material = *pMaterial;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetMaterial(D3DMATERIAL9* pMaterial) {
    TraceRecord& r = record(TraceCall::GetMaterial, {});
    if (!pMaterial) return logged(r, D3DERR_INVALIDCALL);
    *pMaterial = state_.material;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::SetLight(DWORD Index, const D3DLIGHT9* pLight) {
    TraceRecord& r = record(TraceCall::SetLight, {u(Index), pLight ? TraceValue{*pLight} : TraceValue{}});
    if (!pLight || !validLight(*pLight)) return logged(r, D3DERR_INVALIDCALL);
    state_.lights[Index].light = *pLight;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetLight(DWORD Index, D3DLIGHT9* pLight) {
    TraceRecord& r = record(TraceCall::GetLight, {u(Index)});
    auto it = state_.lights.find(Index);
    if (!pLight || it == state_.lights.end()) return logged(r, D3DERR_INVALIDCALL);
    *pLight = it->second.light;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::LightEnable(DWORD Index, BOOL Enable) {
    TraceRecord& r = record(TraceCall::LightEnable, {u(Index), i32(Enable)});
    auto it = state_.lights.find(Index);
    if (it == state_.lights.end())
        it = state_.lights.emplace(Index, TraceLightSlot{defaultLight(), false}).first;
    it->second.enabled = Enable != FALSE;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetLightEnable(DWORD Index, BOOL* pEnable) {
    TraceRecord& r = record(TraceCall::GetLightEnable, {u(Index)});
    auto it = state_.lights.find(Index);
    if (!pEnable || it == state_.lights.end()) return logged(r, D3DERR_INVALIDCALL);
    // Direct3D reports an enabled light as 128 (nonzero), not TRUE; callers
    // must test for nonzero.
    *pEnable = it->second.enabled ? 128 : FALSE;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::SetClipPlane(DWORD Index, const float* pPlane) {
    TraceRecord& r =
        record(TraceCall::SetClipPlane,
               {u(Index), pPlane ? TraceValue{std::vector<float>(pPlane, pPlane + 4)} : TraceValue{}});
    if (!pPlane || Index >= kTraceClipPlanes) return logged(r, D3DERR_INVALIDCALL);
    std::copy(pPlane, pPlane + 4, state_.clipPlanes[Index].begin());
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetClipPlane(DWORD Index, float* pPlane) {
    TraceRecord& r = record(TraceCall::GetClipPlane, {u(Index)});
    if (!pPlane || Index >= kTraceClipPlanes) return logged(r, D3DERR_INVALIDCALL);
    std::copy(state_.clipPlanes[Index].begin(), state_.clipPlanes[Index].end(), pPlane);
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    TraceRecord& r = record(TraceCall::SetRenderState, {u(State), u(Value)});
    if (State >= D3DRS_COUNT_LIMIT) return logged(r, D3DERR_INVALIDCALL);
    state_.renderStates[State] = Value;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
    TraceRecord& r = record(TraceCall::GetRenderState, {u(State)});
    if (!pValue || State >= D3DRS_COUNT_LIMIT) return logged(r, D3DERR_INVALIDCALL);
    *pValue = state_.renderStates[State];
    return logged(r, D3D_OK);
}

// ---------------------------------------------------------------------------
HRESULT TraceDeviceImpl::GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) {
    TraceRecord& r = record(TraceCall::GetTexture, {u(Stage)});
    const int slot = traceSamplerSlot(Stage);
    if (!ppTexture || slot < 0) return logged(r, D3DERR_INVALIDCALL);
    *ppTexture = state_.textures[static_cast<DWORD>(slot)];
    if (*ppTexture) (*ppTexture)->AddRef();
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) {
    TraceRecord& r = record(TraceCall::SetTexture, {u(Stage), obj(pTexture)});
    const int slot = traceSamplerSlot(Stage);
    if (slot < 0) return logged(r, D3DERR_INVALIDCALL);
    // Textures in system memory cannot be sampled.
    if (ctx_->strictRules && !traceTextureSampleable(pTexture)) return logged(r, D3DERR_INVALIDCALL);
    rebind(state_.textures[static_cast<DWORD>(slot)], pTexture);
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) {
    TraceRecord& r = record(TraceCall::GetTextureStageState, {u(Stage), u(Type)});
    if (!pValue || Stage >= kTraceTextureStages || Type >= D3DTSS_COUNT_LIMIT)
        return logged(r, D3DERR_INVALIDCALL);
    *pValue = state_.stageStates[Stage][Type];
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
    TraceRecord& r = record(TraceCall::SetTextureStageState, {u(Stage), u(Type), u(Value)});
    if (Stage >= kTraceTextureStages || Type >= D3DTSS_COUNT_LIMIT) return logged(r, D3DERR_INVALIDCALL);
    state_.stageStates[Stage][Type] = Value;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) {
    TraceRecord& r = record(TraceCall::GetSamplerState, {u(Sampler), u(Type)});
    const int slot = traceSamplerSlot(Sampler);
    if (!pValue || slot < 0 || Type >= D3DSAMP_COUNT_LIMIT) return logged(r, D3DERR_INVALIDCALL);
    *pValue = state_.samplerStates[static_cast<DWORD>(slot)][Type];
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) {
    TraceRecord& r = record(TraceCall::SetSamplerState, {u(Sampler), u(Type), u(Value)});
    const int slot = traceSamplerSlot(Sampler);
    if (slot < 0 || Type >= D3DSAMP_COUNT_LIMIT) return logged(r, D3DERR_INVALIDCALL);
    state_.samplerStates[static_cast<DWORD>(slot)][Type] = Value;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::ValidateDevice(DWORD* pNumPasses) {
    TraceRecord& r = record(TraceCall::ValidateDevice, {});
    if (!pNumPasses) return logged(r, D3DERR_INVALIDCALL);
    *pNumPasses = 1;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::SetScissorRect(const RECT* pRect) {
    TraceRecord& r = record(TraceCall::SetScissorRect, {pRect ? TraceValue{*pRect} : TraceValue{}});
    if (!pRect) return logged(r, D3DERR_INVALIDCALL);
    state_.scissorRect = *pRect;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetScissorRect(RECT* pRect) {
    TraceRecord& r = record(TraceCall::GetScissorRect, {});
    if (!pRect) return logged(r, D3DERR_INVALIDCALL);
    *pRect = state_.scissorRect;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::SetSoftwareVertexProcessing(BOOL bSoftware) {
    TraceRecord& r = record(TraceCall::SetSoftwareVertexProcessing, {i32(bSoftware)});
    state_.softwareVertexProcessing = bSoftware ? TRUE : FALSE;
    return logged(r, D3D_OK);
}

BOOL TraceDeviceImpl::GetSoftwareVertexProcessing() {
    record(TraceCall::GetSoftwareVertexProcessing, {});
    return state_.softwareVertexProcessing;
}

// ---------------------------------------------------------------------------
HRESULT TraceDeviceImpl::SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) {
    TraceRecord& r = record(TraceCall::SetVertexDeclaration, {obj(pDecl)});
    rebind(state_.vertexDeclaration, pDecl);
    // A declaration replaces the FVF.
    state_.fvf = 0;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) {
    TraceRecord& r = record(TraceCall::GetVertexDeclaration, {});
    if (!ppDecl) return logged(r, D3DERR_INVALIDCALL);
    *ppDecl = state_.vertexDeclaration;
    if (*ppDecl) (*ppDecl)->AddRef();
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::SetFVF(DWORD FVF) {
    TraceRecord& r = record(TraceCall::SetFVF, {u(FVF)});
    // An FVF replaces the declaration.
    rebind<IDirect3DVertexDeclaration9>(state_.vertexDeclaration, nullptr);
    state_.fvf = FVF;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetFVF(DWORD* pFVF) {
    TraceRecord& r = record(TraceCall::GetFVF, {});
    if (!pFVF) return logged(r, D3DERR_INVALIDCALL);
    *pFVF = state_.fvf;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                         UINT OffsetInBytes, UINT Stride) {
    TraceRecord& r =
        record(TraceCall::SetStreamSource, {u(StreamNumber), obj(pStreamData), u(OffsetInBytes), u(Stride)});
    if (StreamNumber >= kTraceStreams || (pStreamData && !asTraceVertexBuffer(pStreamData)))
        return logged(r, D3DERR_INVALIDCALL);
    TraceStreamSource& s = state_.streams[StreamNumber];
    rebind(s.buffer, pStreamData);
    s.offset = OffsetInBytes;
    s.stride = Stride;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
                                         UINT* pOffsetInBytes, UINT* pStride) {
    TraceRecord& r = record(TraceCall::GetStreamSource, {u(StreamNumber)});
    if (StreamNumber >= kTraceStreams || !ppStreamData || !pOffsetInBytes || !pStride)
        return logged(r, D3DERR_INVALIDCALL);
    const TraceStreamSource& s = state_.streams[StreamNumber];
    *ppStreamData = s.buffer;
    if (s.buffer) s.buffer->AddRef();
    *pOffsetInBytes = s.offset;
    *pStride = s.stride;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::SetIndices(IDirect3DIndexBuffer9* pIndexData) {
    TraceRecord& r = record(TraceCall::SetIndices, {obj(pIndexData)});
    if (pIndexData && !asTraceIndexBuffer(pIndexData)) return logged(r, D3DERR_INVALIDCALL);
    rebind(state_.indices, pIndexData);
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetIndices(IDirect3DIndexBuffer9** ppIndexData) {
    TraceRecord& r = record(TraceCall::GetIndices, {});
    if (!ppIndexData) return logged(r, D3DERR_INVALIDCALL);
    *ppIndexData = state_.indices;
    if (*ppIndexData) (*ppIndexData)->AddRef();
    return logged(r, D3D_OK);
}

// ---------------------------------------------------------------------------
HRESULT TraceDeviceImpl::SetVertexShader(IDirect3DVertexShader9* pShader) {
    TraceRecord& r = record(TraceCall::SetVertexShader, {obj(pShader)});
    rebind(state_.vertexShader, pShader);
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetVertexShader(IDirect3DVertexShader9** ppShader) {
    TraceRecord& r = record(TraceCall::GetVertexShader, {});
    if (!ppShader) return logged(r, D3DERR_INVALIDCALL);
    *ppShader = state_.vertexShader;
    if (*ppShader) (*ppShader)->AddRef();
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::SetPixelShader(IDirect3DPixelShader9* pShader) {
    TraceRecord& r = record(TraceCall::SetPixelShader, {obj(pShader)});
    rebind(state_.pixelShader, pShader);
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetPixelShader(IDirect3DPixelShader9** ppShader) {
    TraceRecord& r = record(TraceCall::GetPixelShader, {});
    if (!ppShader) return logged(r, D3DERR_INVALIDCALL);
    *ppShader = state_.pixelShader;
    if (*ppShader) (*ppShader)->AddRef();
    return logged(r, D3D_OK);
}

// Shader constants: Set records the values it stores; Get reads them back.
#define DP_TRACE_CONSTANTS(SetName, GetName, Type, File, Width, RecordType)                                  \
    HRESULT TraceDeviceImpl::SetName(UINT StartRegister, const Type* pConstantData, UINT Count) {            \
        const bool fits = pConstantData && registerRange(state_.File, StartRegister, Count, Width);          \
        TraceRecord& r = record(                                                                             \
            TraceCall::SetName,                                                                              \
            {u(StartRegister),                                                                               \
             fits ? TraceValue{std::vector<RecordType>(pConstantData, pConstantData + Count * (Width))}      \
                  : TraceValue{},                                                                            \
             u(Count)});                                                                                     \
        if (!fits) return logged(r, D3DERR_INVALIDCALL);                                                     \
        std::copy(pConstantData, pConstantData + Count * (Width),                                            \
                  state_.File.begin() + static_cast<std::ptrdiff_t>(StartRegister * (Width)));               \
        return logged(r, D3D_OK);                                                                            \
    }                                                                                                        \
    HRESULT TraceDeviceImpl::GetName(UINT StartRegister, Type* pConstantData, UINT Count) {                  \
        TraceRecord& r = record(TraceCall::GetName, {u(StartRegister), u(Count)});                           \
        if (!pConstantData || !registerRange(state_.File, StartRegister, Count, Width))                      \
            return logged(r, D3DERR_INVALIDCALL);                                                            \
        const auto first = state_.File.begin() + static_cast<std::ptrdiff_t>(StartRegister * (Width));       \
        std::copy(first, first + static_cast<std::ptrdiff_t>(Count * (Width)), pConstantData);               \
        return logged(r, D3D_OK);                                                                            \
    }

DP_TRACE_CONSTANTS(SetVertexShaderConstantF, GetVertexShaderConstantF, float, vertexConstantsF, 4, float)
DP_TRACE_CONSTANTS(SetVertexShaderConstantI, GetVertexShaderConstantI, INT, vertexConstantsI, 4, INT)
DP_TRACE_CONSTANTS(SetVertexShaderConstantB, GetVertexShaderConstantB, BOOL, vertexConstantsB, 1, INT)
DP_TRACE_CONSTANTS(SetPixelShaderConstantF, GetPixelShaderConstantF, float, pixelConstantsF, 4, float)
DP_TRACE_CONSTANTS(SetPixelShaderConstantI, GetPixelShaderConstantI, INT, pixelConstantsI, 4, INT)
DP_TRACE_CONSTANTS(SetPixelShaderConstantB, GetPixelShaderConstantB, BOOL, pixelConstantsB, 1, INT)

#undef DP_TRACE_CONSTANTS

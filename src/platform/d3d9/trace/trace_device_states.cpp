// Fixed-function state, textures, vertex input and shader state of the
// trace device: each call is logged, then the shared rulebook
// (device_state.h) validates and stores, and each Get answers from it.

#include <algorithm>
#include <cstring>

#include "platform/d3d9/trace/trace_args.h"
#include "platform/d3d9/trace/trace_device_impl.h"

namespace dp {

using namespace trace_args;

namespace {

// Reads the pool of a trace texture, cube texture or volume texture and accepts only
// D3DPOOL_DEFAULT and D3DPOOL_MANAGED, so a texture in D3DPOOL_SYSTEMMEM or D3DPOOL_SCRATCH fails.
// Anything that is none of the three trace types keeps the initial D3DPOOL_DEFAULT and passes.
// That includes null, since dynamic_cast of a null pointer yields null, which lets
// SetTexture(stage, nullptr) unbind under the strict rules.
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

} // namespace

// ---------------------------------------------------------------------------
HRESULT TraceDeviceImpl::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    // Every Set method follows this order: the record is appended before the state is touched, so
    // a call that state_ rejects is still recorded with its failing HRESULT. A non-null structure
    // pointer is copied into the record by value. A null pointer is logged as an empty TraceValue
    // and still handed to state_, which decides what null means. Set calls on state_ return an
    // object whose result field carries the HRESULT, while Get calls return the HRESULT directly.
    TraceRecord& r =
        record(TraceCall::SetTransform, {u(State), pMatrix ? TraceValue{*pMatrix} : TraceValue{}});
    return logged(r, state_.setTransform(State, pMatrix).result);
}

// Only the state index is recorded; the output pointer is not, and whatever state_ writes through
// it is not copied into the record.
HRESULT TraceDeviceImpl::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) {
    TraceRecord& r = record(TraceCall::GetTransform, {u(State)});
    return logged(r, state_.getTransform(State, pMatrix));
}

// The record holds the matrix the caller passed, not the product that state_ stores, so rebuilding
// the resulting transform from the log needs the earlier SetTransform records as well.
HRESULT TraceDeviceImpl::MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    TraceRecord& r =
        record(TraceCall::MultiplyTransform, {u(State), pMatrix ? TraceValue{*pMatrix} : TraceValue{}});
    return logged(r, state_.multiplyTransform(State, pMatrix).result);
}

// The bounds are chosen before validation: the size of render target 0 when it resolves to a trace
// surface, otherwise the back buffer size from the presentation parameters. For example, with no
// trace surface in slot 0 and an 800 by 600 back buffer, state_ checks the viewport against 800 by
// 600.
HRESULT TraceDeviceImpl::SetViewport(const D3DVIEWPORT9* pViewport) {
    TraceRecord& r = record(TraceCall::SetViewport, {pViewport ? TraceValue{*pViewport} : TraceValue{}});
    // The viewport must lie inside render target 0.
    const TraceSurface* target = asTraceSurface(state_.renderTargets[0]);
    const UINT width = target ? target->desc().Width : params_.BackBufferWidth;
    const UINT height = target ? target->desc().Height : params_.BackBufferHeight;
    return logged(r, state_.setViewport(pViewport, width, height).result);
}

HRESULT TraceDeviceImpl::GetViewport(D3DVIEWPORT9* pViewport) {
    TraceRecord& r = record(TraceCall::GetViewport, {});
    return logged(r, state_.getViewport(pViewport));
}

HRESULT TraceDeviceImpl::SetMaterial(const D3DMATERIAL9* pMaterial) {
    TraceRecord& r = record(TraceCall::SetMaterial, {pMaterial ? TraceValue{*pMaterial} : TraceValue{}});
    return logged(r, state_.setMaterial(pMaterial).result);
}

HRESULT TraceDeviceImpl::GetMaterial(D3DMATERIAL9* pMaterial) {
    TraceRecord& r = record(TraceCall::GetMaterial, {});
    return logged(r, state_.getMaterial(pMaterial));
}

HRESULT TraceDeviceImpl::SetLight(DWORD Index, const D3DLIGHT9* pLight) {
    TraceRecord& r = record(TraceCall::SetLight, {u(Index), pLight ? TraceValue{*pLight} : TraceValue{}});
    return logged(r, state_.setLight(Index, pLight).result);
}

HRESULT TraceDeviceImpl::GetLight(DWORD Index, D3DLIGHT9* pLight) {
    TraceRecord& r = record(TraceCall::GetLight, {u(Index)});
    return logged(r, state_.getLight(Index, pLight));
}

// Enable is recorded as a signed value because BOOL is a signed int; TraceRecord::u can still read
// it back, reinterpreted as a DWORD.
HRESULT TraceDeviceImpl::LightEnable(DWORD Index, BOOL Enable) {
    TraceRecord& r = record(TraceCall::LightEnable, {u(Index), i32(Enable)});
    return logged(r, state_.lightEnable(Index, Enable).result);
}

HRESULT TraceDeviceImpl::GetLightEnable(DWORD Index, BOOL* pEnable) {
    TraceRecord& r = record(TraceCall::GetLightEnable, {u(Index)});
    return logged(r, state_.getLightEnable(Index, pEnable));
}

// Exactly four floats, the plane coefficients, are copied from a non-null pPlane and logged as a
// vector, so dumps show them as a list.
HRESULT TraceDeviceImpl::SetClipPlane(DWORD Index, const float* pPlane) {
    TraceRecord& r =
        record(TraceCall::SetClipPlane,
               {u(Index), pPlane ? TraceValue{std::vector<float>(pPlane, pPlane + 4)} : TraceValue{}});
    return logged(r, state_.setClipPlane(Index, pPlane).result);
}

HRESULT TraceDeviceImpl::GetClipPlane(DWORD Index, float* pPlane) {
    TraceRecord& r = record(TraceCall::GetClipPlane, {u(Index)});
    return logged(r, state_.getClipPlane(Index, pPlane));
}

// Values are logged as raw DWORDs, so a render state that carries a float shows its bit pattern in
// dumps.
HRESULT TraceDeviceImpl::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    TraceRecord& r = record(TraceCall::SetRenderState, {u(State), u(Value)});
    return logged(r, state_.setRenderState(State, Value).result);
}

HRESULT TraceDeviceImpl::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
    TraceRecord& r = record(TraceCall::GetRenderState, {u(State)});
    return logged(r, state_.getRenderState(State, pValue));
}

// ---------------------------------------------------------------------------
HRESULT TraceDeviceImpl::GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) {
    TraceRecord& r = record(TraceCall::GetTexture, {u(Stage)});
    return logged(r, state_.getTexture(Stage, ppTexture));
}

// The sampling check runs only for stages that samplerSlot maps to a sampler (a result of zero or
// more), and only when the context asks for strict rules; otherwise the binding goes straight to
// state_. A refused call returns before state_ is called, so the stage keeps its previous texture.
HRESULT TraceDeviceImpl::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) {
    TraceRecord& r = record(TraceCall::SetTexture, {u(Stage), obj(pTexture)});
    // Textures in system memory cannot be sampled (checked under the strict
    // rules only; the GL device does not check it).
    if (dp::samplerSlot(Stage) >= 0 && ctx_->strictRules && !traceTextureSampleable(pTexture))
        return logged(r, D3DERR_INVALIDCALL);
    return logged(r, state_.setTexture(Stage, pTexture).result);
}

HRESULT TraceDeviceImpl::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) {
    TraceRecord& r = record(TraceCall::GetTextureStageState, {u(Stage), u(Type)});
    return logged(r, state_.getStageState(Stage, Type, pValue));
}

HRESULT TraceDeviceImpl::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
    TraceRecord& r = record(TraceCall::SetTextureStageState, {u(Stage), u(Type), u(Value)});
    return logged(r, state_.setStageState(Stage, Type, Value).result);
}

HRESULT TraceDeviceImpl::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) {
    TraceRecord& r = record(TraceCall::GetSamplerState, {u(Sampler), u(Type)});
    return logged(r, state_.getSamplerState(Sampler, Type, pValue));
}

HRESULT TraceDeviceImpl::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) {
    TraceRecord& r = record(TraceCall::SetSamplerState, {u(Sampler), u(Type), u(Value)});
    return logged(r, state_.setSamplerState(Sampler, Type, Value).result);
}

// Answers without looking at the stored state: any non-null pNumPasses gets one pass and D3D_OK,
// and a null pointer gives D3DERR_INVALIDCALL.
HRESULT TraceDeviceImpl::ValidateDevice(DWORD* pNumPasses) {
    TraceRecord& r = record(TraceCall::ValidateDevice, {});
    if (!pNumPasses) return logged(r, D3DERR_INVALIDCALL);
    *pNumPasses = 1;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::SetScissorRect(const RECT* pRect) {
    TraceRecord& r = record(TraceCall::SetScissorRect, {pRect ? TraceValue{*pRect} : TraceValue{}});
    return logged(r, state_.setScissorRect(pRect).result);
}

HRESULT TraceDeviceImpl::GetScissorRect(RECT* pRect) {
    TraceRecord& r = record(TraceCall::GetScissorRect, {});
    return logged(r, state_.getScissorRect(pRect));
}

HRESULT TraceDeviceImpl::SetSoftwareVertexProcessing(BOOL bSoftware) {
    TraceRecord& r = record(TraceCall::SetSoftwareVertexProcessing, {i32(bSoftware)});
    return logged(r, state_.setSoftwareVertexProcessing(bSoftware).result);
}

// Returns a BOOL rather than an HRESULT, so the value is read straight from the stored state and
// the record keeps its default result.
BOOL TraceDeviceImpl::GetSoftwareVertexProcessing() {
    record(TraceCall::GetSoftwareVertexProcessing, {});
    return state_.softwareVertexProcessing;
}

// ---------------------------------------------------------------------------
HRESULT TraceDeviceImpl::SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) {
    TraceRecord& r = record(TraceCall::SetVertexDeclaration, {obj(pDecl)});
    return logged(r, state_.setVertexDeclaration(pDecl).result);
}

HRESULT TraceDeviceImpl::GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) {
    TraceRecord& r = record(TraceCall::GetVertexDeclaration, {});
    return logged(r, state_.getVertexDeclaration(ppDecl));
}

HRESULT TraceDeviceImpl::SetFVF(DWORD FVF) {
    TraceRecord& r = record(TraceCall::SetFVF, {u(FVF)});
    return logged(r, state_.setFVF(FVF).result);
}

HRESULT TraceDeviceImpl::GetFVF(DWORD* pFVF) {
    TraceRecord& r = record(TraceCall::GetFVF, {});
    return logged(r, state_.getFVF(pFVF));
}

// A non-null buffer must resolve through asTraceVertexBuffer, so a vertex buffer of any other type
// is refused before state_ sees it. A null buffer goes on to state_, which handles the unbinding.
// All four arguments are recorded even for a refused call.
HRESULT TraceDeviceImpl::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                         UINT OffsetInBytes, UINT Stride) {
    TraceRecord& r =
        record(TraceCall::SetStreamSource, {u(StreamNumber), obj(pStreamData), u(OffsetInBytes), u(Stride)});
    if (pStreamData && !asTraceVertexBuffer(pStreamData)) return logged(r, D3DERR_INVALIDCALL);
    return logged(r, state_.setStreamSource(StreamNumber, pStreamData, OffsetInBytes, Stride).result);
}

HRESULT TraceDeviceImpl::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
                                         UINT* pOffsetInBytes, UINT* pStride) {
    TraceRecord& r = record(TraceCall::GetStreamSource, {u(StreamNumber)});
    return logged(r, state_.getStreamSource(StreamNumber, ppStreamData, pOffsetInBytes, pStride));
}

// Same rule as SetStreamSource: only a trace index buffer or null reaches state_.
HRESULT TraceDeviceImpl::SetIndices(IDirect3DIndexBuffer9* pIndexData) {
    TraceRecord& r = record(TraceCall::SetIndices, {obj(pIndexData)});
    if (pIndexData && !asTraceIndexBuffer(pIndexData)) return logged(r, D3DERR_INVALIDCALL);
    return logged(r, state_.setIndices(pIndexData).result);
}

HRESULT TraceDeviceImpl::GetIndices(IDirect3DIndexBuffer9** ppIndexData) {
    TraceRecord& r = record(TraceCall::GetIndices, {});
    return logged(r, state_.getIndices(ppIndexData));
}

// ---------------------------------------------------------------------------
HRESULT TraceDeviceImpl::SetVertexShader(IDirect3DVertexShader9* pShader) {
    TraceRecord& r = record(TraceCall::SetVertexShader, {obj(pShader)});
    return logged(r, state_.setVertexShader(pShader).result);
}

HRESULT TraceDeviceImpl::GetVertexShader(IDirect3DVertexShader9** ppShader) {
    TraceRecord& r = record(TraceCall::GetVertexShader, {});
    return logged(r, state_.getVertexShader(ppShader));
}

HRESULT TraceDeviceImpl::SetPixelShader(IDirect3DPixelShader9* pShader) {
    TraceRecord& r = record(TraceCall::SetPixelShader, {obj(pShader)});
    return logged(r, state_.setPixelShader(pShader).result);
}

HRESULT TraceDeviceImpl::GetPixelShader(IDirect3DPixelShader9** ppShader) {
    TraceRecord& r = record(TraceCall::GetPixelShader, {});
    return logged(r, state_.getPixelShader(ppShader));
}

// Shader constants: Set records the values it stores; Get reads them back.
#define DP_TRACE_CONSTANTS(SetName, GetName, Type, File, Width, RecordType)                                  \
    HRESULT TraceDeviceImpl::SetName(UINT StartRegister, const Type* pConstantData, UINT Count) {            \
        const bool fits =                                                                                    \
            pConstantData && dp::DeviceState::registersFit(state_.File, StartRegister, Count, Width);        \
        TraceRecord& r = record(                                                                             \
            TraceCall::SetName,                                                                              \
            {u(StartRegister),                                                                               \
             fits ? TraceValue{std::vector<RecordType>(pConstantData, pConstantData + Count * (Width))}      \
                  : TraceValue{},                                                                            \
             u(Count)});                                                                                     \
        return logged(r, dp::DeviceState::setConstants(state_.File, Width, StartRegister, pConstantData, Count) \
                             .result);                                                                       \
    }                                                                                                        \
    HRESULT TraceDeviceImpl::GetName(UINT StartRegister, Type* pConstantData, UINT Count) {                  \
        TraceRecord& r = record(TraceCall::GetName, {u(StartRegister), u(Count)});                           \
        return logged(r, dp::DeviceState::getConstants(state_.File, Width, StartRegister, pConstantData, Count)); \
    }

// Each expansion defines a Set and Get pair over one register file of state_, with Width values
// per register: four for float and integer registers, one for boolean ones. Set copies Count times
// Width values into the record only when pConstantData is non-null and registersFit accepts the
// range. Otherwise the data argument is logged as null, so a range the register file refuses is
// never copied. For example, StartRegister 10 with Count 2 of float constants copies 8 floats.
// Boolean constants are logged as INT vectors, the signed list type a TraceValue can hold.
DP_TRACE_CONSTANTS(SetVertexShaderConstantF, GetVertexShaderConstantF, float, vertexConstantsF, 4, float)
DP_TRACE_CONSTANTS(SetVertexShaderConstantI, GetVertexShaderConstantI, INT, vertexConstantsI, 4, INT)
DP_TRACE_CONSTANTS(SetVertexShaderConstantB, GetVertexShaderConstantB, BOOL, vertexConstantsB, 1, INT)
DP_TRACE_CONSTANTS(SetPixelShaderConstantF, GetPixelShaderConstantF, float, pixelConstantsF, 4, float)
DP_TRACE_CONSTANTS(SetPixelShaderConstantI, GetPixelShaderConstantI, INT, pixelConstantsI, 4, INT)
DP_TRACE_CONSTANTS(SetPixelShaderConstantB, GetPixelShaderConstantB, BOOL, pixelConstantsB, 1, INT)

#undef DP_TRACE_CONSTANTS

}  // namespace dp

/*
 * Declares the concrete trace device, which overrides every IDirect3DDevice9 method and appends a
 * record for each call to the log in the shared TraceContext. That context also carries the
 * live-resource count and the strict-rules and pitch-padding switches. The device's own state sits
 * in state_, a TraceDeviceState that the Get* calls read and that draw records copy through
 * snapshot(). Draws are allowed or refused by drawAllowed(), which combines state_.inScene with
 * the strict flag. Calls that replace a bound object go through rebind, so the device's reference
 * moves with the binding. buildSwapChain runs at creation and at Reset, and swapChainOk_ keeps
 * whether it succeeded.
 */
#pragma once
// The trace device's implementation class, shared by the files that
// implement its groups of calls.

#include <memory>

#include "platform/d3d9/trace/trace_context.h"
#include "platform/d3d9/trace/trace_device.h"
#include "platform/d3d9/trace/trace_resources.h"

namespace dp {

// Starts with one reference, since refs_ is initialised to 1. AddRef and Release move that count,
// so the object's lifetime follows the count and not any C++ scope.
class TraceDeviceImpl final : public TraceDevice {
public:
    // `creator` is kept in creator_ with a reference held, and it may be null. Pass the present
    // parameters in their final form, because params_ is copied from them.
    TraceDeviceImpl(const D3DPRESENT_PARAMETERS& parameters, IDirect3D9* creator);
    ~TraceDeviceImpl() override;
    // Copying is deleted because the device holds references to its back buffer, depth buffer and
    // bound objects. A copy would hold the same raw pointers and release them a second time.
    TraceDeviceImpl(const TraceDeviceImpl&) = delete;
    TraceDeviceImpl& operator=(const TraceDeviceImpl&) = delete;

    // TraceDevice
    TraceLog& log() override { return ctx_->log; }
    const TraceDeviceState& state() const override { return state_; }
    // Returned as a mutable reference to caps_, so a field a test changes shows up in every later
    // GetDeviceCaps result.
    D3DCAPS9& caps() override { return caps_; }
    const D3DPRESENT_PARAMETERS& presentParameters() const override { return params_; }
    // Read from ctx_ and not from a device field, so it reflects whatever the shared context has
    // counted.
    long liveResourceCount() const override { return ctx_->liveResources; }
    ULONG refCount() const override { return refs_; }
    IDirect3DSurface9* backBuffer() const override { return backBuffer_; }
    IDirect3DSurface9* autoDepthStencil() const override { return autoDepth_; }
    // Both switches are stored in ctx_, the same object that log() and liveResourceCount() read,
    // rather than on the device.
    void setStrictRules(bool strict) override { ctx_->strictRules = strict; }
    void setPitchPadding(UINT bytes) override { ctx_->pitchPadding = bytes; }
    // Only stored here; cooperativeLevel_ keeps the value until the next call, and it starts at
    // D3D_OK.
    void setCooperativeLevel(HRESULT result) override { cooperativeLevel_ = result; }
    // The value stays in force for every later CreateVertexBuffer call until a test sets D3D_OK
    // again, not just for the next call.
    void setCreateVertexBufferResult(HRESULT result) override { createVertexBufferResult_ = result; }
    UINT presentCount() const override { return presentCount_; }
    // False when the back buffer or depth buffer could not be allocated.
    bool swapChainOk() const { return swapChainOk_; }

    // IUnknown
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;

    // IDirect3DDevice9
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9** ppD3D9) override;
    HRESULT GetDeviceCaps(D3DCAPS9* pCaps) override;
    HRESULT GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override;
    // The cursor flag lives in cursorShown_, which starts TRUE.
    BOOL ShowCursor(BOOL bShow) override;
    // Per buildSwapChain's comment, Reset makes the back buffer and automatic depth buffer again
    // and sets every state back to its default.
    HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const RGNDATA* pDirtyRegion) override;
    HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                          IDirect3DSurface9** ppBackBuffer) override;
    void SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP* pRamp) override;
    void GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) override;

    // Each object made by these calls counts toward liveResourceCount() until it is released,
    // while the device's own back buffer and depth buffer never do.
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override;
    HRESULT CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage,
                                D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9** ppVolumeTexture,
                                HANDLE* pSharedHandle) override;
    HRESULT CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) override;
    // Fails with createVertexBufferResult_ whenever a test has set that to something other than
    // D3D_OK.
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) override;
    HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override;
    HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                               DWORD MultisampleQuality, BOOL Lockable, IDirect3DSurface9** ppSurface,
                               HANDLE* pSharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                      D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, BOOL Discard,
                                      IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                        IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements,
                                    IDirect3DVertexDeclaration9** ppDecl) override;
    HRESULT CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader) override;
    HRESULT CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader) override;

    // With strict rules on, these copy calls follow the pool and lock rules that setStrictRules
    // describes.
    HRESULT UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                          IDirect3DSurface9* pDestinationSurface, const POINT* pDestPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* pSourceTexture,
                          IDirect3DBaseTexture9* pDestinationTexture) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override;
    HRESULT StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                        IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                        D3DTEXTUREFILTERTYPE Filter) override;
    HRESULT ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) override;

    HRESULT SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override;
    HRESULT GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override;

    // drawAllowed() reads state_.inScene, so with strict rules on, a draw outside a
    // BeginScene/EndScene pair fails even though its record is still written.
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                  DWORD Stencil) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL9* pMaterial) override;
    HRESULT SetLight(DWORD Index, const D3DLIGHT9* pLight) override;
    HRESULT GetLight(DWORD Index, D3DLIGHT9* pLight) override;
    HRESULT LightEnable(DWORD Index, BOOL Enable) override;
    HRESULT GetLightEnable(DWORD Index, BOOL* pEnable) override;
    HRESULT SetClipPlane(DWORD Index, const float* pPlane) override;
    HRESULT GetClipPlane(DWORD Index, float* pPlane) override;
    // The Get* calls answer from state_, which starts with Direct3D's defaults after
    // buildSwapChain.
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override;
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override;
    HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
    HRESULT ValidateDevice(DWORD* pNumPasses) override;
    HRESULT SetScissorRect(const RECT* pRect) override;
    HRESULT GetScissorRect(RECT* pRect) override;
    HRESULT SetSoftwareVertexProcessing(BOOL bSoftware) override;
    BOOL GetSoftwareVertexProcessing() override;

    // The draw calls take stream 0, state_.fvf and, for indexed draws, state_.indices from state_.
    // They copy the data they read into the record.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
                                 UINT NumVertices, UINT startIndex, UINT primCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                            const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertices,
                                   UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                   const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override;

    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override;
    // The FVF set here is copied into the fvf field of every draw record.
    HRESULT SetFVF(DWORD FVF) override;
    HRESULT GetFVF(DWORD* pFVF) override;
    // The draws read only stream 0. The user-pointer draws clear its buffer, offset and stride
    // after a successful draw.
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                            UINT Stride) override;
    HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* pOffsetInBytes,
                            UINT* pStride) override;
    // After a successful DrawIndexedPrimitiveUP this binding is cleared, so indexed buffer draws
    // need SetIndices again.
    HRESULT SetIndices(IDirect3DIndexBuffer9* pIndexData) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** ppIndexData) override;

    HRESULT SetVertexShader(IDirect3DVertexShader9* pShader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** ppShader) override;
    HRESULT SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData,
                                     UINT Vector4fCount) override;
    HRESULT GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override;
    HRESULT SetVertexShaderConstantI(UINT StartRegister, const INT* pConstantData,
                                     UINT Vector4iCount) override;
    HRESULT GetVertexShaderConstantI(UINT StartRegister, INT* pConstantData, UINT Vector4iCount) override;
    HRESULT SetVertexShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) override;
    HRESULT GetVertexShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* pShader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** ppShader) override;
    HRESULT SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData,
                                    UINT Vector4fCount) override;
    HRESULT GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override;
    HRESULT SetPixelShaderConstantI(UINT StartRegister, const INT* pConstantData,
                                    UINT Vector4iCount) override;
    HRESULT GetPixelShaderConstantI(UINT StartRegister, INT* pConstantData, UINT Vector4iCount) override;
    HRESULT SetPixelShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) override;
    HRESULT GetPixelShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) override;

private:
    // The draw calls append before they validate, so rejected calls still appear in the log with
    // their arguments.
    TraceRecord& record(TraceCall call, std::vector<TraceValue> args) {
        return ctx_->log.append(call, std::move(args));
    }
    // Makes the back buffer and automatic depth buffer and sets every state
    // to its default (creation and Reset).
    bool buildSwapChain();
    void releaseBindings();
    void resetStates();
    // Replaces a bound object, moving the device's reference.
    template <class T> static void rebind(T*& slot, T* object) { dp::DeviceState::rebind(slot, object); }
    // When the log has draw snapshots turned off this returns null, so records carry no state.
    // Otherwise each draw copies the whole TraceDeviceState.
    std::shared_ptr<const TraceDeviceState> snapshot() const {
        return ctx_->log.drawSnapshots() ? std::make_shared<const TraceDeviceState>(state_) : nullptr;
    }
    // With strict rules off, draws succeed outside a scene too.
    bool drawAllowed() const { return state_.inScene || !ctx_->strictRules; }
    // Takes the same rectangle list and colour that Clear receives.
    HRESULT clearTarget(DWORD count, const D3DRECT* rects, D3DCOLOR colour);

    // Holds the log, the live-resource count and the rule switches. Being a shared_ptr, it stays
    // alive as long as any holder keeps it, not only as long as the device.
    std::shared_ptr<TraceContext> ctx_;
    // The caller that creates the device receives it already holding this first reference.
    ULONG refs_ = 1;
    IDirect3D9* creator_; // reference held; may be null
    D3DPRESENT_PARAMETERS params_;
    D3DCAPS9 caps_{};
    // Everything that the Get* calls, state() and draw snapshots read.
    TraceDeviceState state_;
    // The back buffer and the depth buffer below are not counted by liveResourceCount(), unlike
    // surfaces made through the Create calls.
    TraceSurface* backBuffer_ = nullptr; // owned (one reference)
    TraceSurface* autoDepth_ = nullptr;  // owned (one reference)
    // D3D_OK until a test sets a lost or not-reset result.
    HRESULT cooperativeLevel_ = D3D_OK;
    HRESULT createVertexBufferResult_ = D3D_OK;
    UINT presentCount_ = 0;
    BOOL cursorShown_ = TRUE;
    // Starts false.
    bool swapChainOk_ = false;
    // Value-initialised, so every ramp entry is zero until a ramp is stored.
    D3DGAMMARAMP gamma_{};
};

}  // namespace dp

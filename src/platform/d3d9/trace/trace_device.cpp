/*
 * TraceDeviceImpl is a Direct3D 9 device that draws nothing but records each call. Every method
 * first adds an entry to the shared TraceContext log through record(), runs its rule checks, then
 * stores the result in that entry through logged() and returns it. Pipeline state lives in state_.
 * The device owns a back buffer and an optional automatic depth surface, which buildSwapChain
 * creates and binds at construction and again on Reset. The free functions build devices from
 * present parameters and let tests read back surface pixels, buffer bytes and reference counts.
 */
#include <algorithm>

#include "platform/d3d9/trace/trace_args.h"
#include "platform/d3d9/trace/trace_device_impl.h"

namespace dp {

using namespace trace_args;

// The constructor creates the shared context, points it at this device and takes a reference on
// the creator. It fills the same defaults Reset uses, sets an identity gamma ramp, then builds the
// swap chain. A failed build is kept in swapChainOk_ and does not abort construction.
TraceDeviceImpl::TraceDeviceImpl(const D3DPRESENT_PARAMETERS& parameters, IDirect3D9* creator)
    : ctx_(std::make_shared<TraceContext>()), creator_(creator), params_(parameters),
      caps_(dp::deviceCaps()) {
    // Resources reach the device through the context. The destructor sets this pointer back to
    // null so resources that outlive the device can tell.
    ctx_->device = this;
    if (creator_) creator_->AddRef();
    if (params_.BackBufferWidth == 0 || params_.BackBufferHeight == 0) {
        params_.BackBufferWidth = 800;
        params_.BackBufferHeight = 600;
    }
    if (params_.BackBufferFormat == D3DFMT_UNKNOWN) params_.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (params_.BackBufferCount == 0) params_.BackBufferCount = 1;
    // The ramp is an identity map: i * 257 spreads 0..255 over the full WORD range, so 255 becomes
    // 65535.
    for (WORD i = 0; i < 256; ++i)
        gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = static_cast<WORD>(i * 257);
    swapChainOk_ = buildSwapChain();
}

// Bindings are dropped before the device's own surface references are released. The context's
// device pointer is cleared before the creator is let go.
TraceDeviceImpl::~TraceDeviceImpl() {
    releaseBindings();
    if (backBuffer_) backBuffer_->Release();
    if (autoDepth_) autoDepth_->Release();
    ctx_->device = nullptr;
    if (creator_) creator_->Release();
}

// A Release with no references left returns 0 and does nothing else, so the object is never
// deleted twice.
ULONG TraceDeviceImpl::Release() {
    if (refs_ == 0) return 0;
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

bool TraceDeviceImpl::buildSwapChain() {
    // The back buffer can be locked only when the caller set D3DPRESENTFLAG_LOCKABLE_BACKBUFFER.
    const bool lockable = (params_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    const D3DSURFACE_DESC bb{params_.BackBufferFormat, D3DRTYPE_SURFACE,        D3DUSAGE_RENDERTARGET,
                             D3DPOOL_DEFAULT,          params_.MultiSampleType, params_.MultiSampleQuality,
                             params_.BackBufferWidth,  params_.BackBufferHeight};
    backBuffer_ = new TraceSurface(ctx_, bb, lockable, nullptr, false);
    bool ok = backBuffer_->allocate(0);
    if (params_.EnableAutoDepthStencil) {
        const D3DFORMAT format =
            params_.AutoDepthStencilFormat == D3DFMT_UNKNOWN ? D3DFMT_D16 : params_.AutoDepthStencilFormat;
        const D3DSURFACE_DESC ds{format,
                                 D3DRTYPE_SURFACE,
                                 D3DUSAGE_DEPTHSTENCIL,
                                 D3DPOOL_DEFAULT,
                                 params_.MultiSampleType,
                                 params_.MultiSampleQuality,
                                 params_.BackBufferWidth,
                                 params_.BackBufferHeight};
        autoDepth_ = new TraceSurface(
            ctx_, ds, format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D32F_LOCKABLE, nullptr, false);
        // allocate is evaluated before ok. The depth surface is therefore still allocated when the
        // back buffer failed, and both failures fold into one result.
        ok = autoDepth_->allocate(0) && ok;
    }
    // Default states are restored whether or not allocation succeeded, so the new surfaces are
    // always bound.
    resetStates();
    return ok;
}

void TraceDeviceImpl::resetStates() {
    // The defaults take the back-buffer size and whether a depth surface exists. After that,
    // render target 0 and the depth slot point at the device's own surfaces.
    state_.setDefaults(params_.BackBufferWidth, params_.BackBufferHeight, autoDepth_ != nullptr);
    rebind<IDirect3DSurface9>(state_.renderTargets[0], backBuffer_);
    rebind<IDirect3DSurface9>(state_.depthStencil, autoDepth_);
}

void TraceDeviceImpl::releaseBindings() {
    // The state's own bindings are released first. Then every render-target slot and the depth
    // slot are emptied.
    state_.releaseBindings();
    for (auto& rt : state_.renderTargets)
        rebind<IDirect3DSurface9>(rt, nullptr);
    rebind<IDirect3DSurface9>(state_.depthStencil, nullptr);
}

// ---------------------------------------------------------------------------
HRESULT TraceDeviceImpl::TestCooperativeLevel() {
    // This stays D3DERR_DEVICENOTRESET after a failed Reset until a later Reset succeeds.
    return logged(record(TraceCall::TestCooperativeLevel, {}), cooperativeLevel_);
}

UINT TraceDeviceImpl::GetAvailableTextureMem() {
    record(TraceCall::GetAvailableTextureMem, {});
    // A fixed 256 MiB, the same figure as kTraceMaxResourceBytes, whatever has been allocated.
    return 256u << 20;
}

HRESULT TraceDeviceImpl::EvictManagedResources() {
    return logged(record(TraceCall::EvictManagedResources, {}), D3D_OK);
}

HRESULT TraceDeviceImpl::GetDirect3D(IDirect3D9** ppD3D9) {
    TraceRecord& r = record(TraceCall::GetDirect3D, {});
    // A device made by createTraceDevice has no creator, so on such a device this call always
    // fails.
    if (!ppD3D9 || !creator_) return logged(r, D3DERR_INVALIDCALL);
    *ppD3D9 = creator_;
    creator_->AddRef();
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetDeviceCaps(D3DCAPS9* pCaps) {
    TraceRecord& r = record(TraceCall::GetDeviceCaps, {});
    if (!pCaps) return logged(r, D3DERR_INVALIDCALL);
    *pCaps = caps_;
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) {
    TraceRecord& r = record(TraceCall::GetDisplayMode, {u(iSwapChain)});
    if (!pMode || iSwapChain != 0) return logged(r, D3DERR_INVALIDCALL);
    // A display mode has no alpha, so an A8R8G8B8 back buffer reports X8R8G8B8. Other formats are
    // reported as they are.
    const D3DFORMAT format =
        params_.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : params_.BackBufferFormat;
    *pMode = D3DDISPLAYMODE{
        params_.BackBufferWidth, params_.BackBufferHeight,
        params_.Windowed ? 60u
                         : (params_.FullScreen_RefreshRateInHz ? params_.FullScreen_RefreshRateInHz : 60u),
        format};
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) {
    TraceRecord& r = record(TraceCall::GetCreationParameters, {});
    if (!pParameters) return logged(r, D3DERR_INVALIDCALL);
    *pParameters = D3DDEVICE_CREATION_PARAMETERS{D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, params_.hDeviceWindow,
                                                 D3DCREATE_HARDWARE_VERTEXPROCESSING};
    return logged(r, D3D_OK);
}

BOOL TraceDeviceImpl::ShowCursor(BOOL bShow) {
    record(TraceCall::ShowCursor, {i32(bShow)});
    // Returns the previous setting. Nothing on screen changes.
    const BOOL old = cursorShown_;
    cursorShown_ = bShow;
    return old;
}

HRESULT TraceDeviceImpl::Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) {
    TraceRecord& r = record(TraceCall::Reset, {});
    if (!pPresentationParameters) return logged(r, D3DERR_INVALIDCALL);
    // Direct3D refuses to reset while resources in D3DPOOL_DEFAULT are alive.
    if (ctx_->strictRules && ctx_->liveDefaultPoolResources > 0) return logged(r, D3DERR_INVALIDCALL);
    // The old chain is torn down and unbound before the new parameters are read.
    releaseBindings();
    if (backBuffer_) backBuffer_->Release();
    if (autoDepth_) autoDepth_->Release();
    backBuffer_ = nullptr;
    autoDepth_ = nullptr;
    // The same defaults as in the constructor are applied. They are written back into the caller's
    // struct, so a width of 0 comes back as 800 with a height of 600.
    params_ = *pPresentationParameters;
    if (params_.BackBufferWidth == 0 || params_.BackBufferHeight == 0) {
        params_.BackBufferWidth = 800;
        params_.BackBufferHeight = 600;
    }
    if (params_.BackBufferFormat == D3DFMT_UNKNOWN) params_.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (params_.BackBufferCount == 0) params_.BackBufferCount = 1;
    *pPresentationParameters = params_;
    swapChainOk_ = buildSwapChain();
    // A failed reset leaves the device waiting for another one, as Direct3D does.
    cooperativeLevel_ = swapChainOk_ ? D3D_OK : D3DERR_DEVICENOTRESET;
    // A failed reset returns D3DERR_OUTOFVIDEOMEMORY, and TestCooperativeLevel then reports
    // D3DERR_DEVICENOTRESET.
    return logged(r, swapChainOk_ ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY);
}

HRESULT TraceDeviceImpl::Present(const RECT* pSourceRect, const RECT* pDestRect, HWND, const RGNDATA*) {
    TraceRecord& r = record(TraceCall::Present, {rectArg(pSourceRect), rectArg(pDestRect)});
    // Inside a scene, Present is refused under strict rules and is not counted.
    if (state_.inScene && ctx_->strictRules) return logged(r, D3DERR_INVALIDCALL);
    ++presentCount_;
    // Presents made while waiting for a reset are still counted, but they return
    // D3DERR_DEVICELOST.
    return logged(r, cooperativeLevel_ == D3D_OK ? D3D_OK : D3DERR_DEVICELOST);
}

HRESULT TraceDeviceImpl::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                                       IDirect3DSurface9** ppBackBuffer) {
    TraceRecord& r = record(TraceCall::GetBackBuffer, {u(iSwapChain), u(iBackBuffer), u(Type)});
    // Only swap chain 0 exists. The index is checked against BackBufferCount, while Type is only
    // logged.
    if (!ppBackBuffer || iSwapChain != 0 || iBackBuffer >= params_.BackBufferCount)
        return logged(r, D3DERR_INVALIDCALL);
    // Every back buffer of the chain is the same memory here.
    *ppBackBuffer = backBuffer_;
    backBuffer_->AddRef();
    return logged(r, D3D_OK);
}

void TraceDeviceImpl::SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP* pRamp) {
    record(TraceCall::SetGammaRamp, {u(iSwapChain), u(Flags)});
    // A null ramp is ignored. The swap chain index and flags are only logged.
    if (pRamp) gamma_ = *pRamp;
}

void TraceDeviceImpl::GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) {
    record(TraceCall::GetGammaRamp, {u(iSwapChain)});
    if (pRamp) *pRamp = gamma_;
}

// ---------------------------------------------------------------------------
HRESULT TraceDeviceImpl::SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) {
    TraceRecord& r = record(TraceCall::SetRenderTarget, {u(RenderTargetIndex), obj(pRenderTarget)});
    // Slot 0 can never be emptied. Slots above it accept null to unbind.
    if (RenderTargetIndex >= dp::kRenderTargets || (RenderTargetIndex == 0 && !pRenderTarget))
        return logged(r, D3DERR_INVALIDCALL);
    TraceSurface* surface = asTraceSurface(pRenderTarget);
    // Only trace surfaces created with render-target usage are accepted, and any other object is
    // refused.
    if (pRenderTarget && (!surface || !(surface->desc().Usage & D3DUSAGE_RENDERTARGET)))
        return logged(r, D3DERR_INVALIDCALL);
    rebind(state_.renderTargets[RenderTargetIndex], pRenderTarget);
    // surface is non-null here, because a null target for slot 0 was refused above.
    if (RenderTargetIndex == 0) {
        // Setting render target 0 resets the viewport and scissor rectangle
        // to the whole target.
        const D3DSURFACE_DESC& d = surface->desc();
        // A 1024x768 target gives the viewport 0,0,1024,768 with depth 0..1 and the scissor
        // rectangle 0,0,1024,768.
        state_.viewport = D3DVIEWPORT9{0, 0, d.Width, d.Height, 0.0f, 1.0f};
        state_.scissorRect = RECT{0, 0, static_cast<LONG>(d.Width), static_cast<LONG>(d.Height)};
    }
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) {
    TraceRecord& r = record(TraceCall::GetRenderTarget, {u(RenderTargetIndex)});
    if (!ppRenderTarget || RenderTargetIndex >= dp::kRenderTargets) return logged(r, D3DERR_INVALIDCALL);
    *ppRenderTarget = state_.renderTargets[RenderTargetIndex];
    // An empty slot returns D3DERR_NOTFOUND with the out pointer set to null.
    if (!*ppRenderTarget) return logged(r, D3DERR_NOTFOUND);
    (*ppRenderTarget)->AddRef();
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) {
    TraceRecord& r = record(TraceCall::SetDepthStencilSurface, {obj(pNewZStencil)});
    TraceSurface* surface = asTraceSurface(pNewZStencil);
    // Null is accepted and leaves no depth surface bound. Any other surface needs depth-stencil
    // usage.
    if (pNewZStencil && (!surface || !(surface->desc().Usage & D3DUSAGE_DEPTHSTENCIL)))
        return logged(r, D3DERR_INVALIDCALL);
    rebind(state_.depthStencil, pNewZStencil);
    return logged(r, D3D_OK);
}

HRESULT TraceDeviceImpl::GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) {
    TraceRecord& r = record(TraceCall::GetDepthStencilSurface, {});
    if (!ppZStencilSurface) return logged(r, D3DERR_INVALIDCALL);
    *ppZStencilSurface = state_.depthStencil;
    if (!*ppZStencilSurface) return logged(r, D3DERR_NOTFOUND);
    (*ppZStencilSurface)->AddRef();
    return logged(r, D3D_OK);
}

// ---------------------------------------------------------------------------
HRESULT TraceDeviceImpl::BeginScene() {
    TraceRecord& r = record(TraceCall::BeginScene, {});
    // Scene nesting rules and their error codes come from state_.
    return logged(r, state_.beginScene());
}

HRESULT TraceDeviceImpl::EndScene() {
    TraceRecord& r = record(TraceCall::EndScene, {});
    return logged(r, state_.endScene());
}

HRESULT TraceDeviceImpl::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                               DWORD Stencil) {
    std::vector<D3DRECT> rects;
    // At most 4096 rectangles are copied. The log and the fill both use this copy, so any
    // rectangles past 4096 are neither logged nor cleared.
    if (pRects) rects.assign(pRects, pRects + std::min<DWORD>(Count, 4096));
    TraceRecord& r = record(TraceCall::Clear,
                            {u(Count), TraceValue{rects}, u(Flags), u(Color), TraceValue{Z}, u(Stencil)});
    // A count without rectangles is an error; rectangles with a count of 0
    // are ignored and the whole viewport is cleared.
    if (Count != 0 && !pRects) return logged(r, D3DERR_INVALIDCALL);
    // Clearing depth or stencil needs a bound depth surface. Only the colour part writes memory.
    if ((Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !state_.depthStencil)
        return logged(r, D3DERR_INVALIDCALL);
    if (Flags & D3DCLEAR_TARGET) clearTarget(static_cast<DWORD>(rects.size()), rects.data(), Color);
    return logged(r, D3D_OK);
}

// The colour clear writes the render target's memory, limited to the
// viewport and the rectangles, so copies of it can be checked.
HRESULT TraceDeviceImpl::clearTarget(DWORD count, const D3DRECT* rects, D3DCOLOR colour) {
    // Only render target 0 is filled. A target that is not a trace surface leaves memory
    // untouched.
    TraceSurface* target = asTraceSurface(state_.renderTargets[0]);
    if (!target) return D3DERR_INVALIDCALL;
    // The viewport becomes a rectangle with exclusive right and bottom edges.
    const RECT viewport{static_cast<LONG>(state_.viewport.X), static_cast<LONG>(state_.viewport.Y),
                        static_cast<LONG>(state_.viewport.X + state_.viewport.Width),
                        static_cast<LONG>(state_.viewport.Y + state_.viewport.Height)};
    if (count == 0) {
        traceFillRect(target->pixels(), viewport, colour);
        return D3D_OK;
    }
    for (DWORD k = 0; k < count; ++k) {
        // Each rectangle is clipped to the viewport. For example, -10,-10,50,50 in a 100x100
        // viewport fills 0,0,50,50.
        const RECT clipped{
            std::max<LONG>(rects[k].x1, viewport.left), std::max<LONG>(rects[k].y1, viewport.top),
            std::min<LONG>(rects[k].x2, viewport.right), std::min<LONG>(rects[k].y2, viewport.bottom)};
        traceFillRect(target->pixels(), clipped, colour);
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------
TraceDevice* createTraceDevice(const D3DPRESENT_PARAMETERS& parameters) {
    // No creator is passed, so GetDirect3D fails on devices made here.
    auto* device = new TraceDeviceImpl(parameters, nullptr);
    // A device whose surfaces could not be allocated is released and never handed out.
    if (!device->swapChainOk()) {
        device->Release();
        return nullptr;
    }
    return device;
}

TraceDevice* createTraceDevice(int width, int height, D3DFORMAT backBufferFormat) {
    D3DPRESENT_PARAMETERS p{};
    // A size that is not positive becomes 0. The constructor then replaces both dimensions with
    // 800x600, so -1 by 480 yields 800x600.
    p.BackBufferWidth = width > 0 ? static_cast<UINT>(width) : 0;
    p.BackBufferHeight = height > 0 ? static_cast<UINT>(height) : 0;
    p.BackBufferFormat = backBufferFormat;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    // Devices made from a size always get a D16 automatic depth surface.
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    return createTraceDevice(p);
}

// ---------------------------------------------------------------------------
const TracePixels* tracePixels(IDirect3DSurface9* surface) {
    const TraceSurface* s = asTraceSurface(surface);
    return s ? &s->pixels() : nullptr;
}

const TracePixels* tracePixels(IDirect3DTexture9* texture, UINT level) {
    // Objects that are not trace textures give null, as do levels for which level() returns null.
    const auto* t = dynamic_cast<TraceTexture*>(texture);
    const TraceSurface* s = t ? t->level(level) : nullptr;
    return s ? &s->pixels() : nullptr;
}

const TracePixels* tracePixels(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level) {
    const auto* t = dynamic_cast<TraceCubeTexture*>(texture);
    const TraceSurface* s = t ? t->face(face, level) : nullptr;
    return s ? &s->pixels() : nullptr;
}

const TracePixels* tracePixels(IDirect3DVolumeTexture9* texture, UINT level) {
    const auto* t = dynamic_cast<TraceVolumeTexture*>(texture);
    const TraceVolume* v = t ? t->level(level) : nullptr;
    return v ? &v->pixels() : nullptr;
}

const std::vector<std::uint8_t>* traceBufferBytes(IDirect3DVertexBuffer9* buffer) {
    const TraceVertexBuffer* b = asTraceVertexBuffer(buffer);
    return b ? &b->bytes() : nullptr;
}

const std::vector<std::uint8_t>* traceBufferBytes(IDirect3DIndexBuffer9* buffer) {
    const TraceIndexBuffer* b = asTraceIndexBuffer(buffer);
    return b ? &b->bytes() : nullptr;
}

// Reads the count without changing it. AddRef returns the raised count, Release undoes it, and one
// is subtracted. An object holding 2 references makes AddRef return 3, so this reports 2.
ULONG traceRefCount(IUnknown* object) {
    if (!object) return 0;
    const ULONG count = object->AddRef();
    object->Release();
    return count - 1;
}

}  // namespace dp

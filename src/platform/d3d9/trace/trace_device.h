#pragma once
// The trace backend: a Direct3D 9 device that draws nothing. It keeps the
// full device state (with Direct3D's defaults), answers Get* calls from it,
// keeps every resource in CPU memory so locks work, counts references, and
// records every call with its arguments in a log that tests read.
//
//   TraceDevice* device = createTraceDevice(640, 480, D3DFMT_X8R8G8B8);
//   runtime.device = device;
//   ... code under test ...
//   for (const TraceRecord* r : device->log().filter(TraceCall::SetRenderState))
//       ... r->u(0) is the state, r->u(1) the value ...
//   device->Release();

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/trace/trace_log.h"
#include "platform/d3d9/trace/trace_pixels.h"
#include "platform/d3d9/trace/trace_state.h"

namespace dp {

class TraceDevice : public IDirect3DDevice9 {
public:
    // Every call made on the device and on the resources it created.
    virtual TraceLog& log() = 0;
    // The current state, read without adding a log record.
    virtual const TraceDeviceState& state() const = 0;
    // What GetDeviceCaps reports; tests may change fields.
    virtual D3DCAPS9& caps() = 0;
    virtual const D3DPRESENT_PARAMETERS& presentParameters() const = 0;
    // Objects made through this device (textures, surfaces, buffers,
    // declarations, shaders) that have not been released yet. The back
    // buffer and the automatic depth buffer are not counted.
    virtual long liveResourceCount() const = 0;
    virtual ULONG refCount() const = 0;
    // The device's own back buffer and automatic depth buffer (no reference
    // added; null when there is none).
    virtual IDirect3DSurface9* backBuffer() const = 0;
    virtual IDirect3DSurface9* autoDepthStencil() const = 0;
    // Direct3D's rules on which resources may be locked (not render targets,
    // not non-dynamic D3DPOOL_DEFAULT textures, not unlockable surfaces) and
    // copied (StretchRect, UpdateSurface, UpdateTexture pool rules), and that
    // draws happen between BeginScene and EndScene. On by default.
    virtual void setStrictRules(bool strict) = 0;
    // Extra bytes at the end of each row of surfaces created from now on, so
    // tests can catch code that assumes rows are width * bytes-per-pixel apart.
    virtual void setPitchPadding(UINT bytes) = 0;
    // Makes TestCooperativeLevel report this (D3D_OK, D3DERR_DEVICELOST,
    // D3DERR_DEVICENOTRESET).
    virtual void setCooperativeLevel(HRESULT result) = 0;
    // Makes CreateVertexBuffer fail with this result, as a device out of
    // video memory would (D3D_OK to succeed again).
    virtual void setCreateVertexBufferResult(HRESULT result) = 0;
    virtual UINT presentCount() const = 0;
};

// A device with a back buffer of that size and format and an automatic D16
// depth buffer, windowed. Returns with one reference; Release it when done.
// Null when the buffers cannot be made (unknown format, absurd size).
TraceDevice* createTraceDevice(int width, int height, D3DFORMAT backBufferFormat = D3DFMT_X8R8G8B8);
// The same from full present parameters (a zero width or height becomes 800 x 600).
TraceDevice* createTraceDevice(const D3DPRESENT_PARAMETERS& parameters);

// A trace IDirect3D9 whose CreateDevice makes trace devices. It reports one
// adapter with a fixed list of 60 Hz modes for X8R8G8B8 and R5G6B5.
class TraceDirect3D9 : public IDirect3D9 {
public:
    // Calls made on this object.
    virtual TraceLog& log() = 0;
    // Makes CreateDevice fail with this result (D3D_OK to succeed again):
    // every call, or only calls whose behaviour flags include one of
    // `onlyWithFlags` (e.g. D3DCREATE_HARDWARE_VERTEXPROCESSING, so that the
    // software-processing retry succeeds).
    virtual void setCreateDeviceResult(HRESULT result, DWORD onlyWithFlags = 0) = 0;
    // The device the last successful CreateDevice returned (no reference added).
    virtual TraceDevice* lastDevice() const = 0;
};

TraceDirect3D9* createTraceDirect3D9();

// Read access to the CPU memory behind trace resources, without a log record
// and regardless of the lock rules (null for objects of other backends).
const TracePixels* tracePixels(IDirect3DSurface9* surface);
const TracePixels* tracePixels(IDirect3DTexture9* texture, UINT level);
const TracePixels* tracePixels(IDirect3DCubeTexture9* texture, D3DCUBEMAP_FACES face, UINT level);
const TracePixels* tracePixels(IDirect3DVolumeTexture9* texture, UINT level);
const std::vector<std::uint8_t>* traceBufferBytes(IDirect3DVertexBuffer9* buffer);
const std::vector<std::uint8_t>* traceBufferBytes(IDirect3DIndexBuffer9* buffer);
// The reference count of any trace object (0 for others). A texture level
// reports its texture's count.
ULONG traceRefCount(IUnknown* object);

}  // namespace dp

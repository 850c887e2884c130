/*
 * Provides the OpenGL backend's IDirect3D9, which has a single adapter, a fixed list of display
 * modes, format and multisample checks, and capabilities from the shared table. CreateDevice turns
 * the present parameters into context options, opens a context through GlContext::create, then
 * hands it to a new GlDevice and runs its init. A failure at either step is stored in a
 * process-wide string that lastDeviceError and createGlDevice return; success clears it. The free
 * helpers downcast an IDirect3DDevice9 to GlDevice for back-buffer reads and statistics, and
 * return false for any other device.
 */
#include "platform/d3d9/gl/gl_direct3d.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/resource_rules.h"

namespace dp::gl {

namespace {
// The last creation error of this process, for the application's message.
std::string& lastError() {
    // This function-local static is built on the first call and shared by every device creation in
    // the process.
    static std::string error;  // only diagnostics; no state that tests share
    return error;
}

// These seven modes are reported for both X8R8G8B8 and R5G6B5.
constexpr struct {
    UINT w, h;
} kModes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1600, 900}, {1920, 1080}};
}  // namespace

std::string lastDeviceError() { return lastError(); }

UINT GlDirect3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    // Any other adapter or format reports zero modes, so EnumAdapterModes rejects every index for
    // it.
    if (adapter != 0 || (format != D3DFMT_X8R8G8B8 && format != D3DFMT_R5G6B5)) return 0;
    return static_cast<UINT>(std::size(kModes));
}

HRESULT GlDirect3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) {
    if (!out || mode >= GetAdapterModeCount(adapter, format)) return D3DERR_INVALIDCALL;
    out->Width = kModes[mode].w;
    out->Height = kModes[mode].h;
    out->RefreshRate = 60;
    out->Format = format;
    return D3D_OK;
}

HRESULT GlDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) {
    if (!out || adapter != 0) return D3DERR_INVALIDCALL;
    // 1920x1080 at 60 Hz is returned unless SDL video is initialised and the desktop mode query
    // succeeds. A refresh rate of 0 from SDL keeps 60.
    out->Width = 1920;
    out->Height = 1080;
    out->RefreshRate = 60;
    out->Format = D3DFMT_X8R8G8B8;
    SDL_DisplayMode dm;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &dm) == 0) {
        out->Width = static_cast<UINT>(dm.w);
        out->Height = static_cast<UINT>(dm.h);
        if (dm.refresh_rate > 0) out->RefreshRate = static_cast<UINT>(dm.refresh_rate);
    }
    return D3D_OK;
}

HRESULT GlDirect3D::CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE, D3DFORMAT format) {
    return checkDeviceFormat(usage, format);
}

HRESULT GlDirect3D::CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE type,
                                               DWORD* quality) {
    // quality is set to 1 even when the type is rejected, and only D3DMULTISAMPLE_NONE is
    // accepted.
    if (quality) *quality = 1;
    return type == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

void fillGlCaps(D3DCAPS9* c, const ContextCaps& gl) { *c = deviceCaps(gl.maxAnisotropy); }

HRESULT GlDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE, D3DCAPS9* caps) {
    if (!caps || adapter != 0) return D3DERR_INVALIDCALL;
    ContextCaps gl;
    // No context is queried here, so the reported anisotropy is fixed at 16.
    gl.maxAnisotropy = 16.0f;
    fillGlCaps(caps, gl);
    return D3D_OK;
}

HRESULT GlDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE, HWND focus, DWORD behavior, D3DPRESENT_PARAMETERS* params,
                                 IDirect3DDevice9** out) {
    if (!params || !out || adapter != 0) return D3DERR_INVALIDCALL;
    *out = nullptr;
    GlDeviceOptions options = options_;
    // hDeviceWindow takes precedence over the focus window. The handle is reinterpreted as an
    // SDL_Window pointer, so it must be one.
    HWND window = params->hDeviceWindow ? params->hDeviceWindow : focus;
    if (window) options.window = reinterpret_cast<SDL_Window*>(window);
    ContextOptions co;
    // A back-buffer size of 0 falls back to 800x600.
    co.width = static_cast<int>(params->BackBufferWidth ? params->BackBufferWidth : 800);
    co.height = static_cast<int>(params->BackBufferHeight ? params->BackBufferHeight : 600);
    co.headless = options.headless;
    co.fullscreen = !params->Windowed;
    // Any interval other than immediate turns vsync on.
    co.vsync = params->PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE;
    co.title = options.title;
    co.window = options.window;
    std::string error;
    auto context = GlContext::create(co, &error);
    if (!context) {
        lastError() = error;
        std::fprintf(stderr, "OpenGL device: %s\n", error.c_str());
        return D3DERR_NOTAVAILABLE;
    }
    auto* device = new GlDevice(this, std::move(context), *params, focus, behavior);
    if (!device->init(&error)) {
        // A device that fails init is released through its reference count rather than deleted
        // directly.
        device->Release();
        lastError() = error;
        std::fprintf(stderr, "OpenGL device: %s\n", error.c_str());
        return D3DERR_NOTAVAILABLE;
    }
    lastError().clear();
    *out = device;
    return D3D_OK;
}

HRESULT createGlDevice(const D3DPRESENT_PARAMETERS& params, const GlDeviceOptions& options, IDirect3DDevice9** device,
                       std::string* error) {
    IDirect3D9* d3d = Direct3DCreate9GL(D3D_SDK_VERSION, options);
    D3DPRESENT_PARAMETERS p = params;
    HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                   device);
    d3d->Release();  // the device keeps its own reference
    // error receives the empty string on success and the stored creation error on failure.
    if (error) *error = hr == D3D_OK ? std::string() : lastError();
    return hr;
}

bool readBackBuffer(IDirect3DDevice9* device, std::vector<uint8_t>& rgba, int* width, int* height) {
    auto* gl = dynamic_cast<GlDevice*>(device);
    // dynamic_cast yields null for non-GL devices, which then report false.
    return gl && gl->readBackBuffer(rgba, width, height);
}

bool startBackBufferRead(IDirect3DDevice9* device) {
    auto* gl = dynamic_cast<GlDevice*>(device);
    return gl && gl->startBackBufferRead();
}

bool finishBackBufferRead(IDirect3DDevice9* device, std::vector<uint8_t>& rgba, int* width, int* height) {
    auto* gl = dynamic_cast<GlDevice*>(device);
    return gl && gl->finishBackBufferRead(rgba, width, height);
}

bool deviceStats(IDirect3DDevice9* device, GlDeviceStats* stats) {
    auto* gl = dynamic_cast<GlDevice*>(device);
    if (!gl || !stats) return false;
    *stats = gl->stats();
    return true;
}

}  // namespace dp::gl

IDirect3D9* Direct3DCreate9GL(UINT SDKVersion, const dp::gl::GlDeviceOptions& options) {
    (void)SDKVersion;
    return new dp::gl::GlDirect3D(options);
}

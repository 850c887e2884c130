/*
 * Declares GlDirect3D, the reference-counted IDirect3D9 of the OpenGL backend, which keeps the
 * GlDeviceOptions it was made with. CreateDevice copies those options for each device it creates.
 */
#pragma once
// IDirect3D9 of the OpenGL backend: adapter queries and device creation.

#include <string>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/gl_context.h"
#include "platform/d3d9/gl/gl_device_api.h"
#include "platform/d3d9/gl/gl_resources.h"

namespace dp::gl {

class GlDirect3D final : public RefCounted<IDirect3D9> {
public:
    explicit GlDirect3D(GlDeviceOptions options) : options_(std::move(options)) {}
    // Exactly one adapter is reported. The other methods reject or ignore every index but 0.
    UINT GetAdapterCount() override { return 1; }
    UINT GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) override;
    HRESULT EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode) override;
    HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override;
    // Every device type and format pair is accepted without checking.
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override { return D3D_OK; }
    HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                              D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE type,
                                       DWORD* quality) override;
    // Every depth-stencil and target format pair is reported as matching.
    HRESULT CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) override;
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                         D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice9** ppReturnedDeviceInterface) override;

private:
    // These are defaults only: CreateDevice copies them and may replace the window with one from
    // the present parameters.
    GlDeviceOptions options_;
};

// The capabilities the GL device reports: the shared table (dp::deviceCaps)
// with the context's anisotropy.
void fillGlCaps(D3DCAPS9* caps, const ContextCaps& gl);

}  // namespace dp::gl

/*
 * Builds Direct3D 9 present parameters from the setup choices, turns HRESULTs into report text,
 * and creates the device with one retry. The parameters from makePresentParameters go by non-const
 * reference into createDeviceWithFallback. A failed result is described by directXErrorDescription
 * and wrapped by deviceCreationFailureText.
 */
#include "app/device_setup.h"

#include <cstdio>

namespace dp {

D3DPRESENT_PARAMETERS makePresentParameters(const SetupOptions& options, HWND window) {
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = static_cast<UINT>(options.width);
    params.BackBufferHeight = static_cast<UINT>(options.height);
    // Any depth other than 32, including 16 and 0, gives R5G6B5.
    params.BackBufferFormat = options.bitsPerPixel == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
    params.BackBufferCount = 0;
    params.MultiSampleType = D3DMULTISAMPLE_NONE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = options.fullScreen ? FALSE : TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D16;
    params.FullScreen_RefreshRateInHz = 0;
    params.PresentationInterval = options.vSync ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
    return params;
}

std::string directXErrorDescription(HRESULT result) {
    struct Entry {
        HRESULT code;
        const char* text;
    };
    static const Entry kTable[] = {
        {D3DERR_NOTAVAILABLE, "This device does not support the queried technique."},
        {D3DERR_INVALIDCALL, "Invalid call"},
        {D3DERR_OUTOFVIDEOMEMORY, "Out of video memory"},
        {D3DERR_INVALIDDEVICE, "Invalid device"},
        {D3DERR_DRIVERINTERNALERROR, "Driver internal error"},
        {D3DERR_DEVICELOST, "Device lost"},
        {D3DERR_DEVICENOTRESET, "Device not reset"},
        {D3DERR_NOTFOUND, "Not found"},
        {D3DERR_WRONGTEXTUREFORMAT, "Wrong texture format"},
        {E_OUTOFMEMORY, "Ran out of memory"},
        {E_FAIL, "An undetermined error occurred inside the Direct3D subsystem."},
        {E_NOTIMPL, "Not implemented"},
    };
    // Linear search over the table; an unmatched code falls through to the hexadecimal text.
    for (const Entry& entry : kTable)
        if (entry.code == result)
            return entry.text;
    char text[64];
    // Casting to unsigned prints negative HRESULTs as eight hex digits rather than with a minus
    // sign.
    std::snprintf(text, sizeof text, "Unknown error 0x%08X", static_cast<unsigned>(result));
    return text;
}

std::string deviceCreationFailureText(const std::string& description) {
    return "Failed to create DirectX device:\n" + description + "\n";
}

HRESULT createDeviceWithFallback(IDirect3D9* d3d, HWND window, D3DPRESENT_PARAMETERS& params,
                                 IDirect3DDevice9** device) {
    *device = nullptr;
    HRESULT result = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                       D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, device);
    // Success needs both a succeeding result and a non-null device.
    if (SUCCEEDED(result) && *device)
        return result;
    *device = nullptr;
    result = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                               &params, device);
    // On failure the caller always gets a null device together with the software attempt's result.
    if (FAILED(result))
        *device = nullptr;
    return result;
}

} // namespace dp

#pragma once
// From the setup choices to a device: the present parameters, and the text
// a failed device creation is reported with.

#include "platform/d3d9/d3d9.h"
#include "platform/os/setup_options.h"

#include <string>

namespace dp {

// Back buffer of the chosen size, X8R8G8B8 at 32 bits else R5G6B5, one
// buffer, no multisampling, DISCARD, windowed unless full screen, automatic
// D16 depth buffer, default refresh rate, DEFAULT interval with vertical
// sync else IMMEDIATE. Every other field is zero.
D3DPRESENT_PARAMETERS makePresentParameters(const SetupOptions& options, HWND window);

// The description of a Direct3D error code, as the error lookup gives it.
std::string directXErrorDescription(HRESULT result);

// "Failed to create DirectX device:\n<description>\n"
std::string deviceCreationFailureText(const std::string& description);

// Creates the device on adapter 0 (HAL) with hardware vertex processing,
// then once more with software vertex processing. Returns the last result.
HRESULT createDeviceWithFallback(IDirect3D9* d3d, HWND window, D3DPRESENT_PARAMETERS& params,
                                 IDirect3DDevice9** device);

} // namespace dp

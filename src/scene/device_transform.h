#pragma once
// Setting and reading the device's transforms with D3DX matrices (a
// D3DXMATRIX is a D3DMATRIX). No device, nothing happens: the timeline and
// the script functions both run without one in tests.

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"

namespace dp {

inline void setDeviceTransform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE which, const D3DXMATRIX& m) {
    if (device)
        device->SetTransform(which, &m);
}

// Reads a transform; leaves `m` unchanged when there is no device.
inline void getDeviceTransform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE which, D3DXMATRIX& m) {
    if (device)
        device->GetTransform(which, &m);
}

} // namespace dp

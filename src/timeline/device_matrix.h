#pragma once
// Moving D3DX matrices in and out of the device's transforms. Both types are
// sixteen floats row by row.

#include <cstring>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"

namespace dp {

inline void setDeviceTransform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE which, const D3DXMATRIX& m) {
    if (!device)
        return;
    D3DMATRIX d;
    static_assert(sizeof d == sizeof m);
    std::memcpy(&d, &m, sizeof d);
    device->SetTransform(which, &d);
}

// Reads a transform; leaves `m` unchanged when there is no device.
inline void getDeviceTransform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE which, D3DXMATRIX& m) {
    if (!device)
        return;
    D3DMATRIX d;
    std::memcpy(&d, &m, sizeof d);
    device->GetTransform(which, &d);
    std::memcpy(&m, &d, sizeof d);
}

} // namespace dp

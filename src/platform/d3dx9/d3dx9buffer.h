#pragma once
// ID3DXBuffer: a reference-counted block of bytes (compiler messages,
// compiled code, mesh adjacency).

#include "platform/d3d9/windows_types.h"

struct ID3DXBuffer : IUnknown {
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
using LPD3DXBUFFER = ID3DXBuffer*;

// A zero-filled buffer of `size` bytes with a reference count of 1.
HRESULT D3DXCreateBuffer(DWORD size, LPD3DXBUFFER* buffer);

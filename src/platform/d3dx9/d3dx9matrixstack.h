#pragma once
// ID3DXMatrixStack: a reference-counted stack of matrices whose top is the
// current matrix. A new stack holds one identity matrix. The operations
// without "Local" combine on the right (top = top * M, about the world
// axes); the "Local" ones on the left (top = M * top, about the local axes).
// Pop never removes the last matrix.

#include "platform/d3d9/windows_types.h"
#include "platform/d3dx9/d3dx9math.h"

struct ID3DXMatrixStack : IUnknown {
    virtual HRESULT Pop() = 0;
    virtual HRESULT Push() = 0; // duplicates the top
    virtual HRESULT LoadIdentity() = 0;
    virtual HRESULT LoadMatrix(const D3DXMATRIX* m) = 0;
    virtual HRESULT MultMatrix(const D3DXMATRIX* m) = 0;
    virtual HRESULT MultMatrixLocal(const D3DXMATRIX* m) = 0;
    virtual HRESULT RotateAxis(const D3DXVECTOR3* v, float angle) = 0;
    virtual HRESULT RotateAxisLocal(const D3DXVECTOR3* v, float angle) = 0;
    virtual HRESULT RotateYawPitchRoll(float yaw, float pitch, float roll) = 0;
    virtual HRESULT RotateYawPitchRollLocal(float yaw, float pitch, float roll) = 0;
    virtual HRESULT Scale(float x, float y, float z) = 0;
    virtual HRESULT ScaleLocal(float x, float y, float z) = 0;
    virtual HRESULT Translate(float x, float y, float z) = 0;
    virtual HRESULT TranslateLocal(float x, float y, float z) = 0;
    // The top matrix; stays valid until that level is popped.
    virtual D3DXMATRIX* GetTop() = 0;
};
using LPD3DXMATRIXSTACK = ID3DXMatrixStack*;

// A new stack with a reference count of 1. flags must be 0.
HRESULT D3DXCreateMatrixStack(DWORD flags, LPD3DXMATRIXSTACK* stack);

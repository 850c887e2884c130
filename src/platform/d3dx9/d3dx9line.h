#pragma once
// D3DX's screen-space line object: strips of 2D points drawn as textured
// triangles through the device (so every backend and the trace log see
// them). Each segment is a quad `width` pixels wide, flush at its points;
// antialiasing adds a one-pixel alpha feather round every edge; a pattern
// other than all ones masks pixels along the strip (bit k = k-th pixel,
// repeating every 32 x scale pixels).
//
//   ID3DXLine* line = nullptr;
//   D3DXCreateLine(device, &line);
//   line->SetWidth(4);
//   line->Begin();
//   line->Draw(points, 2, 0xFFFF0000);
//   line->End();          // every state Begin changed is back
//   line->Release();

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"

struct ID3DXLine : IUnknown {
    // The device the line draws on, with a reference added.
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // Saves and sets the device state lines draw with. Twice: D3DERR_INVALIDCALL.
    virtual HRESULT Begin() = 0;
    // One strip of `count` screen points in one colour. Outside Begin/End it
    // begins and ends by itself.
    virtual HRESULT Draw(const D3DXVECTOR2* vertices, DWORD count, D3DCOLOR colour) = 0;
    virtual HRESULT SetPattern(DWORD pattern) = 0;
    virtual DWORD GetPattern() = 0;
    virtual HRESULT SetPatternScale(float scale) = 0;
    virtual float GetPatternScale() = 0;
    virtual HRESULT SetWidth(float width) = 0;
    virtual float GetWidth() = 0;
    virtual HRESULT SetAntialias(BOOL antialias) = 0;
    virtual BOOL GetAntialias() = 0;
    // Kept and reported only; lines always draw as triangles here.
    virtual HRESULT SetGLLines(BOOL glLines) = 0;
    virtual BOOL GetGLLines() = 0;
    // Restores the state Begin saved. Without Begin: D3DERR_INVALIDCALL.
    virtual HRESULT End() = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;

protected:
    ~ID3DXLine() = default;
};
using LPD3DXLINE = ID3DXLine*;

// A line object with width 1, no antialiasing, a solid pattern (0xFFFFFFFF)
// and pattern scale 1. A null device or output: D3DERR_INVALIDCALL.
HRESULT D3DXCreateLine(IDirect3DDevice9* device, ID3DXLine** line);

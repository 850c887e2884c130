#pragma once
// ID3DXEffect: an effect file compiled for the device. Parameters are found
// by exact name or by semantic (without regard to case) and set by value;
// values reach the device only at BeginPass and CommitChanges. Begin saves
// the states the technique's passes touch (unless the D3DXFX_DONOTSAVE*
// flags say otherwise) and End restores them.

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9mesh.h" // ID3DXBuffer
#include "platform/d3dx9/d3dx9math.h"

#include <string>

using D3DXHANDLE = const char*;

struct D3DXMACRO {
    const char* Name;
    const char* Definition;
};
struct ID3DXInclude;
struct ID3DXEffectPool;
using LPD3DXINCLUDE = ID3DXInclude*;
using LPD3DXEFFECTPOOL = ID3DXEffectPool*;

constexpr DWORD D3DXFX_DONOTSAVESTATE = 1u << 0;
constexpr DWORD D3DXFX_DONOTSAVESHADERSTATE = 1u << 1;
constexpr DWORD D3DXFX_DONOTSAVESAMPLERSTATE = 1u << 2;

constexpr DWORD D3DXSHADER_DEBUG = 1u << 0;

struct ID3DXEffect : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;

    // Parameters: parent must be null (top-level parameters only).
    virtual D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) = 0;
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) = 0;
    virtual D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, const char* semantic) = 0;
    virtual HRESULT SetBool(D3DXHANDLE parameter, BOOL value) = 0;
    virtual HRESULT SetInt(D3DXHANDLE parameter, INT value) = 0;
    virtual HRESULT SetFloat(D3DXHANDLE parameter, FLOAT value) = 0;
    virtual HRESULT SetFloatArray(D3DXHANDLE parameter, const FLOAT* values, UINT count) = 0;
    virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* value) = 0;
    virtual HRESULT SetVectorArray(D3DXHANDLE parameter, const D3DXVECTOR4* values, UINT count) = 0;
    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* value) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetFloat(D3DXHANDLE parameter, FLOAT* value) = 0;
    virtual HRESULT GetFloatArray(D3DXHANDLE parameter, FLOAT* values, UINT count) = 0;
    virtual HRESULT GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* value) = 0;
    virtual HRESULT GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) = 0;

    // Techniques.
    virtual D3DXHANDLE GetTechnique(UINT index) = 0;
    virtual D3DXHANDLE GetTechniqueByName(const char* name) = 0;
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;
    virtual HRESULT ValidateTechnique(D3DXHANDLE technique) = 0;

    // Drawing.
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT BeginPass(UINT pass) = 0;
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;
};
using LPD3DXEFFECT = ID3DXEffect*;

// Compiles an effect from its text. Macros, include handler and pool are
// not supported (must be null); on failure *errors (when asked for) holds the
// compiler's messages as a NUL-terminated text.
HRESULT D3DXCreateEffect(LPDIRECT3DDEVICE9 device, const void* data, UINT length, const D3DXMACRO* defines,
                         LPD3DXINCLUDE include, DWORD flags, LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect,
                         LPD3DXBUFFER* errors);

namespace dp {
namespace fx {
class ShaderCache;
}
// As D3DXCreateEffect, with the resource name the messages carry. With a
// cache, shaders compiled before (in this run, or on disk) are not compiled
// again and identical shaders share one device object.
HRESULT createEffect(IDirect3DDevice9* device, const void* data, size_t length, const std::string& name,
                     ID3DXEffect** effect, std::string* errors, fx::ShaderCache* cache = nullptr);
} // namespace dp

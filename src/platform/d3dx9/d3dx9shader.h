#pragma once
// D3DX shader compiling and texture shaders. A compiled shader is our GLSL
// blob (glsl_shader_blob.h); for a tx_ profile the blob is followed by the
// function's parameter defaults, which a texture shader made from it puts
// in its constants at SetDefaults (any other compile's by the end token). D3DXFillTextureTX runs the function at
// every texel centre of every level, on the GPU as a pixel shader.

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9effect.h" // D3DXMACRO, LPD3DXINCLUDE
#include "platform/d3dx9/d3dx9mesh.h"   // ID3DXBuffer

#include <string>
#include <vector>

struct ID3DXConstantTable;
using LPD3DXCONSTANTTABLE = ID3DXConstantTable*;

struct ID3DXTextureShader : IUnknown {
    // Sets the function's parameters to their declared defaults (until
    // then they are zero).
    virtual HRESULT SetDefaults() = 0;
};
using LPD3DXTEXTURESHADER = ID3DXTextureShader*;

// Compiles `functionName` of an HLSL file for `profile` (vs_*, ps_*, tx_1_0).
// Macros, include handler and constant table are not supported (null).
// On failure *errorMsgs (when asked for) holds the messages, NUL-terminated.
HRESULT D3DXCompileShaderFromFileW(LPCWSTR srcFile, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                                   const char* functionName, const char* profile, DWORD flags,
                                   LPD3DXBUFFER* shader, LPD3DXBUFFER* errorMsgs, LPD3DXCONSTANTTABLE* constantTable);
// A texture shader from a tx_ compile's buffer.
HRESULT D3DXCreateTextureShader(const DWORD* function, LPD3DXTEXTURESHADER* textureShader);
// Fills every level of an A8R8G8B8 or X8R8G8B8 texture: each texel gets
// round(255 * clamp(value, 0, 1)) of the function at POSITION = ((x + 0.5) / w,
// (y + 0.5) / h), PSIZE = (1 / w, 1 / h) of its level.
HRESULT D3DXFillTextureTX(LPDIRECT3DTEXTURE9 texture, LPD3DXTEXTURESHADER textureShader);

namespace dp {
namespace fx {
class ShaderCache;
}
// D3DXCompileShaderFromFileW with a UTF-8 path, a cache (may be null) and
// the messages as text. The path is resolved as the player's loose files
// are (either separator, any letter case); D3DERR_NOTFOUND when no file
// matches.
HRESULT compileShaderFromFile(const std::string& path, const std::string& function, const std::string& profile,
                              std::vector<DWORD>& shader, std::string& errors, fx::ShaderCache* cache);
} // namespace dp

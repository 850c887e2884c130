#pragma once
// The shader blob that both backends accept from CreateVertexShader and
// CreatePixelShader in place of Direct3D byte code: what our effect compiler
// produces. Layout, in DWORDs: kGlslShaderTag, the byte length of the GLSL
// source, then the source text padded to whole DWORDs (no terminator).
// Readers must take the length from the header and never scan for the
// Direct3D end token: GLSL text may contain any bytes.
//
// The GLSL contract (what the GL backend links):
//  - GLSL 330 core. Vertex inputs at the AttribLocation numbers of the
//    fixed-function generator: POSITION 0, BLENDWEIGHT 1, BLENDINDICES 2,
//    NORMAL 3, PSIZE/BINORMAL 4, COLOR0 5, COLOR1 6, TEXCOORD0..7 at 7..14,
//    TANGENT 15.
//  - The vertex shader writes gl_Position in Direct3D's clip space.
//  - Varyings under the fixed-function names, all vec4: vDiffuse, vSpecular,
//    vTex0..vTex7, vFogCoord.
//  - Constant registers: uniform vec4 dp_VSConst[256] / dp_PSConst[224].
//  - Samplers dp_Sampler0..15 read the textures of stages 0..15.
//  - The fragment output is `out vec4 fragColor`.

#include "platform/d3d9/d3d9.h"

#include <cstddef>
#include <string>
#include <vector>

namespace dp {

constexpr DWORD kGlslShaderTag = 0x4C534C47; // "GLSL"
// Largest source a reader accepts (a bound on what a damaged blob may claim).
constexpr DWORD kGlslShaderMaxBytes = 16u << 20;

std::vector<DWORD> makeGlslShaderBlob(const std::string& source);

// True when `function` starts a GLSL blob; `words` gets its whole length in
// DWORDs and `source` (when given) its text.
bool readGlslShaderBlob(const DWORD* function, std::size_t& words, std::string* source = nullptr);

} // namespace dp

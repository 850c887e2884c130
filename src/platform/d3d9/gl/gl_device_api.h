#pragma once
// Entry points of the OpenGL backend for the rest of the player: creating
// the Direct3D object and device on a window or headless, and reading the
// back buffer back into memory (screenshots, capture, golden images).
//
// This header includes no OpenGL or SDL header.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

struct SDL_Window;

namespace dp::gl {

struct GlDeviceOptions {
    // SDL's offscreen video driver (Mesa llvmpipe), no window shown.
    bool headless = false;
    // Draw into this window instead of making one (not owned). When null the
    // device makes its own window, sized as the back buffer; full screen
    // (desktop mode) when the presentation parameters say Windowed = FALSE.
    SDL_Window* window = nullptr;
    std::string title = "demoplayer";
};

}  // namespace dp::gl

// The Direct3D object of the OpenGL backend. CreateDevice on it makes a GL
// device; the options say headless or windowed. hFocusWindow (or the
// parameters' hDeviceWindow) may carry an SDL_Window* cast to HWND, which
// overrides options.window.
IDirect3D9* Direct3DCreate9GL(UINT SDKVersion, const dp::gl::GlDeviceOptions& options = {});

namespace dp::gl {

// Makes a device in one call. On failure returns an error HRESULT and,
// when `error` is given, a sentence naming what is missing (for example
// "cannot create an OpenGL 3.3 core context ...").
HRESULT createGlDevice(const D3DPRESENT_PARAMETERS& params, const GlDeviceOptions& options,
                       IDirect3DDevice9** device, std::string* error = nullptr);

// The last error sentence of a failed device creation through any path
// (CreateDevice on the Direct3D object included); empty after a success.
std::string lastDeviceError();

// Reads the device's back buffer (what the last Present showed, or what has
// been drawn since) into `rgba`: width * height * 4 bytes, R, G, B, A per
// pixel, top row first. False when the device is not a GL device.
bool readBackBuffer(IDirect3DDevice9* device, std::vector<uint8_t>& rgba, int* width, int* height);

// Statistics for the benchmark and the notes.
struct GlDeviceStats {
    uint64_t programLookups = 0;    // fixed-function program requests at draw time
    uint64_t programCompiles = 0;   // of which needed a new program
    uint64_t glStateCalls = 0;      // GL state calls the state cache let through
    uint64_t glStateSkipped = 0;    // redundant ones it swallowed
    uint64_t glCalls = 0;           // every GL call the device made (estimate kept by the device)
    uint64_t draws = 0;             // Direct3D draw calls
    uint64_t glDraws = 0;           // GL draw calls they became (draws from memory are batched)
};
bool deviceStats(IDirect3DDevice9* device, GlDeviceStats* stats);

// Programmable pipeline: shaders from GLSL (what an effect produces).
// CreateVertexShader and CreatePixelShader accept, instead of Direct3D byte
// code, a blob that starts with kGlslShaderTag, then the byte length of the
// source, then the GLSL source text (no terminator needed). The contract:
//  - GLSL 330 core. Vertex inputs at the locations of AttribLocation in
//    ff_shader_gen.h: POSITION 0, BLENDWEIGHT 1, BLENDINDICES 2, NORMAL 3,
//    PSIZE/BINORMAL 4, COLOR0 5, COLOR1 6, TEXCOORD0..7 at 7..14, TANGENT 15.
//  - The vertex shader writes gl_Position in Direct3D's clip space; the
//    device wraps its main to flip y, shift by half a pixel and remap depth.
//  - Constant registers: uniform vec4 dp_VSConst[256], ivec4 dp_VSConstI[16],
//    int dp_VSConstB[16] (Set/GetVertexShaderConstant*), and dp_PSConst[224],
//    dp_PSConstI[16], dp_PSConstB[16] for the pixel shader.
//  - Samplers: dp_Sampler0..dp_Sampler15 read the textures of stages 0..15
//    with their sampler states.
//  - The fragment output is `out vec4 fragColor`.
//  - Render states, textures and samplers are set on the device as usual,
//    through the same state cache as the fixed-function pipeline. Both a
//    vertex and a pixel shader must be set; with only one the fixed-function
//    pipeline draws.
constexpr DWORD kGlslShaderTag = 0x4C534C47;  // "GLSL"
std::vector<DWORD> makeGlslShaderBlob(const std::string& source);

}  // namespace dp::gl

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
#include "platform/d3d9/glsl_shader_blob.h"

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

// The same read-back in two steps, so that copying a frame out overlaps the
// drawing of the next one: startBackBufferRead queues a copy of the back
// buffer as it is now into a pixel buffer object (at most two are queued);
// finishBackBufferRead delivers the oldest queued copy in readBackBuffer's
// form, waiting for the GL if it is not done yet. Drawing after the start
// does not change the copy. False when the device is not a GL device, two
// copies are already queued (start) or none is (finish); a GL error during
// either also gives false, and the copy is gone.
bool startBackBufferRead(IDirect3DDevice9* device);
bool finishBackBufferRead(IDirect3DDevice9* device, std::vector<uint8_t>& rgba, int* width, int* height);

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

// Programmable pipeline: CreateVertexShader and CreatePixelShader accept the
// GLSL blobs of platform/d3d9/glsl_shader_blob.h (the contract is there).
// Render states, textures and samplers are set on the device as usual,
// through the same state cache as the fixed-function pipeline. Both a vertex
// and a pixel shader must be set; with only one the fixed-function pipeline
// draws.
using dp::kGlslShaderTag;
using dp::makeGlslShaderBlob;

}  // namespace dp::gl

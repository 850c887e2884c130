// generateProceduralTextureFromFile: a texture-shader function of a loose
// file, through the D3DX calls made for it: compiled for tx_1_0, made a
// texture shader, its parameters set to their defaults, and drawn into a
// managed texture of the size (D3DXFillTextureTX).
#include "core/runtime.h"
#include "graphics/effects.h"
#include "graphics/resource_handles.h"
#include "platform/d3dx9/d3dx9shader.h"
#include "platform/d3dx9/d3dx9tex.h"

#include <cstdio>
#include <vector>

namespace dp {
namespace {

// Each failure path calls this once and then returns the empty handle, so the caller only sees an
// empty texture and stderr holds the reason.
void fail(const std::string& file, const std::string& function, const std::string& why) {
    std::fprintf(stderr, "demoplayer: texture shader \"%s\" function \"%s\": %s\n", file.c_str(), function.c_str(),
                 why.c_str());
}

} // namespace

TextureHandle generateProceduralTextureFromFile(Runtime& rt, const std::string& file, const std::string& function,
                                                int width, int height) {
    TextureHandle handle;
    IDirect3DDevice9* device = rt.device;
    if (!device)
        return handle;
    // Zeroed first: a maximum left at zero is read as 4096 below.
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    const int maxW = caps.MaxTextureWidth ? int(caps.MaxTextureWidth) : 4096;
    const int maxH = caps.MaxTextureHeight ? int(caps.MaxTextureHeight) : 4096;
    // With a maximum width of 2048, a 4096 x 256 request fails here, as does any width or height
    // of 0 or less.
    if (width <= 0 || height <= 0 || width > maxW || height > maxH) {
        fail(file, function, "size " + std::to_string(width) + " x " + std::to_string(height) + " outside 1.." +
                                 std::to_string(maxW) + " x 1.." + std::to_string(maxH));
        return handle;
    }
    std::vector<DWORD> code;
    std::string errors;
    const HRESULT compiled =
        compileShaderFromFile(file, function, "tx_1_0", code, errors, &rt.get<EffectState>().shaders);
    // Tested before FAILED so that a missing file gets its own message rather than a compile
    // error.
    if (compiled == D3DERR_NOTFOUND) {
        fail(file, function, "no such file in the working directory");
        return handle;
    }
    if (FAILED(compiled)) {
        // Only the first line of the compiler's messages is printed; if there is no newline, find
        // gives npos and substr keeps the whole text.
        fail(file, function, "does not compile: " + errors.substr(0, errors.find('\n')));
        return handle;
    }
    ID3DXTextureShader* shader = nullptr;
    if (FAILED(D3DXCreateTextureShader(code.data(), &shader)) || !shader) {
        fail(file, function, "not a texture shader");
        return handle;
    }
    // The shader's parameters get their declared defaults here; nothing else sets them before the
    // fill.
    shader->SetDefaults();
    IDirect3DTexture9* texture = nullptr;
    // One mip level, no usage flags, A8R8G8B8 in the managed pool.
    if (FAILED(D3DXCreateTexture(device, UINT(width), UINT(height), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                 &texture)) || !texture) {
        shader->Release();
        fail(file, function, "no texture of that size");
        return handle;
    }
    const HRESULT filled = D3DXFillTextureTX(texture, shader);
    // The shader is released before the result is checked, so both outcomes share one release.
    shader->Release();
    if (FAILED(filled)) {
        texture->Release();
        fail(file, function, "the device could not draw it");
        return handle;
    }
    // On success the texture is not released here; bindCreated gets it together with the handle.
    bindCreated(rt, handle, texture);
    return handle;
}

} // namespace dp

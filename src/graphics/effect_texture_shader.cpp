// generateProceduralTextureFromFile: a texture-shader function of a loose
// file, compiled by the effect compiler as a pixel shader and drawn once over
// a render target of the texture's size; the texels are read back into a
// managed texture. Each texel gets round(255 * clamp(value, 0, 1)) of the
// function at POSITION = ((x + 0.5) / w, (y + 0.5) / h), PSIZE = (1 / w, 1 / h).
#include "core/runtime.h"
#include "graphics/effects.h"
#include "graphics/resource_handles.h"
#include "platform/d3d9/glsl_shader_blob.h"
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/fx_compiler.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace dp {
namespace {

// Positions the quad in clip space and passes the texel coordinates on.
const char* const kFillVertexShader = R"(#version 330
layout(location = 0) in vec3 dp_position;
layout(location = 7) in vec2 dp_texel;
layout(location = 8) in vec2 dp_size;
out vec4 vDiffuse; out vec4 vSpecular; out vec4 vTex0; out vec4 vTex1; out vec4 vTex2; out vec4 vTex3;
out vec4 vTex4; out vec4 vTex5; out vec4 vTex6; out vec4 vTex7; out vec4 vFogCoord;
void main() {
    gl_Position = vec4(dp_position, 1.0);
    vTex0 = vec4(dp_texel, 0.0, 1.0);
    vTex1 = vec4(dp_size, 0.0, 1.0);
    vDiffuse = vec4(1.0); vSpecular = vec4(0.0); vTex2 = vTex3 = vTex4 = vTex5 = vTex6 = vTex7 = vFogCoord = vec4(0.0);
}
)";

struct FillVertex {
    float x, y, z;
    float u, v;
    float du, dv;
};

bool readLooseFile(const std::string& name, std::string& out) {
    // Data sets written on Windows use backslashes.
    std::string path = name;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

void fail(const std::string& file, const std::string& function, const std::string& why) {
    std::fprintf(stderr, "demoplayer: texture shader \"%s\" function \"%s\": %s\n", file.c_str(), function.c_str(),
                 why.c_str());
}

// Draws the shader into `target` (a render-target surface of w x h); the
// device's state is put back afterwards.
bool drawFill(IDirect3DDevice9* device, IUnknown* vs, IUnknown* ps, IDirect3DSurface9* target, int w, int h,
              const std::vector<float>& constants) {
    IDirect3DSurface9* oldTarget = nullptr;
    device->GetRenderTarget(0, &oldTarget);
    D3DVIEWPORT9 oldViewport{};
    device->GetViewport(&oldViewport);
    IDirect3DVertexShader9* oldVs = nullptr;
    IDirect3DPixelShader9* oldPs = nullptr;
    device->GetVertexShader(&oldVs);
    device->GetPixelShader(&oldPs);
    DWORD oldFvf = 0;
    device->GetFVF(&oldFvf);
    const D3DRENDERSTATETYPE states[] = {D3DRS_ZENABLE, D3DRS_CULLMODE, D3DRS_ALPHABLENDENABLE, D3DRS_ALPHATESTENABLE,
                                         D3DRS_FOGENABLE, D3DRS_ZWRITEENABLE, D3DRS_STENCILENABLE,
                                         D3DRS_COLORWRITEENABLE, D3DRS_SCISSORTESTENABLE, D3DRS_CLIPPLANEENABLE};
    DWORD old[std::size(states)];
    for (size_t i = 0; i < std::size(states); ++i)
        device->GetRenderState(states[i], &old[i]);

    // The function's parameters at their declared defaults.
    const UINT registers = UINT(constants.size() / 4);
    std::vector<float> oldConstants(constants.size());
    if (registers) {
        device->GetPixelShaderConstantF(0, oldConstants.data(), registers);
        device->SetPixelShaderConstantF(0, constants.data(), registers);
    }
    device->SetRenderTarget(0, target);
    const D3DVIEWPORT9 viewport{0, 0, DWORD(w), DWORD(h), 0.0f, 1.0f};
    device->SetViewport(&viewport);
    const DWORD values[] = {FALSE, D3DCULL_NONE, FALSE, FALSE, FALSE, FALSE, FALSE, 0xF, FALSE, 0};
    for (size_t i = 0; i < std::size(states); ++i)
        device->SetRenderState(states[i], values[i]);
    device->SetVertexShader(static_cast<IDirect3DVertexShader9*>(vs));
    device->SetPixelShader(static_cast<IDirect3DPixelShader9*>(ps));
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX2);
    // Direct3D samples a pixel at its integer coordinate: texture coordinates
    // shifted by half a texel put every texel centre at (x + 0.5) / w.
    const float du = 1.0f / float(w), dv = 1.0f / float(h);
    const float u0 = 0.5f * du, v0 = 0.5f * dv;
    const FillVertex quad[4] = {{-1, 1, 0, u0, v0, du, dv},
                                {1, 1, 0, u0 + 1, v0, du, dv},
                                {-1, -1, 0, u0, v0 + 1, du, dv},
                                {1, -1, 0, u0 + 1, v0 + 1, du, dv}};
    const bool inScene = SUCCEEDED(device->BeginScene());
    const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(FillVertex));
    if (inScene)
        device->EndScene();

    if (registers)
        device->SetPixelShaderConstantF(0, oldConstants.data(), registers);
    device->SetRenderTarget(0, oldTarget);
    device->SetViewport(&oldViewport);
    for (size_t i = 0; i < std::size(states); ++i)
        device->SetRenderState(states[i], old[i]);
    device->SetVertexShader(oldVs);
    device->SetPixelShader(oldPs);
    device->SetFVF(oldFvf);
    for (IUnknown* o : {static_cast<IUnknown*>(oldTarget), static_cast<IUnknown*>(oldVs), static_cast<IUnknown*>(oldPs)})
        if (o)
            o->Release();
    return SUCCEEDED(hr);
}

// Copies the render target's texels into level 0 of `texture`.
bool readBack(IDirect3DDevice9* device, IDirect3DSurface9* target, IDirect3DTexture9* texture, int w, int h) {
    IDirect3DSurface9* copy = nullptr;
    if (FAILED(device->CreateOffscreenPlainSurface(UINT(w), UINT(h), D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr)))
        return false;
    bool ok = SUCCEEDED(device->GetRenderTargetData(target, copy));
    D3DLOCKED_RECT from{}, to{};
    if (ok && SUCCEEDED(copy->LockRect(&from, nullptr, D3DLOCK_READONLY))) {
        if (SUCCEEDED(texture->LockRect(0, &to, nullptr, 0))) {
            for (int y = 0; y < h; ++y)
                std::memcpy(static_cast<char*>(to.pBits) + y * to.Pitch,
                            static_cast<const char*>(from.pBits) + y * from.Pitch, size_t(w) * 4);
            texture->UnlockRect(0);
        } else {
            ok = false;
        }
        copy->UnlockRect();
    } else {
        ok = false;
    }
    copy->Release();
    return ok;
}

} // namespace

TextureHandle generateProceduralTextureFromFile(Runtime& rt, const std::string& file, const std::string& function,
                                                int width, int height) {
    TextureHandle handle;
    IDirect3DDevice9* device = rt.device;
    if (!device)
        return handle;
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    const int maxW = caps.MaxTextureWidth ? int(caps.MaxTextureWidth) : 4096;
    const int maxH = caps.MaxTextureHeight ? int(caps.MaxTextureHeight) : 4096;
    if (width <= 0 || height <= 0 || width > maxW || height > maxH) {
        fail(file, function, "size " + std::to_string(width) + " x " + std::to_string(height) + " outside 1.." +
                                 std::to_string(maxW) + " x 1.." + std::to_string(maxH));
        return handle;
    }
    std::string source;
    if (!readLooseFile(file, source)) {
        fail(file, function, "no such file in the working directory");
        return handle;
    }
    const fx::CompiledShader ps = fx::compileFunction(source, function, "tx_1_0", file, &rt.get<EffectState>().shaders);
    if (!ps.ok) {
        std::string first = ps.errors.substr(0, ps.errors.find('\n'));
        fail(file, function, "does not compile: " + first);
        return handle;
    }
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(D3DXCreateTexture(device, UINT(width), UINT(height), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                 &texture)) || !texture) {
        fail(file, function, "no texture of that size");
        return handle;
    }
    IDirect3DTexture9* target = nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* pso = nullptr;
    const std::vector<DWORD> vsBlob = makeGlslShaderBlob(kFillVertexShader);
    const std::vector<DWORD> psBlob = makeGlslShaderBlob(ps.glsl);
    bool ok = SUCCEEDED(device->CreateTexture(UINT(width), UINT(height), 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                              D3DPOOL_DEFAULT, &target, nullptr)) &&
              SUCCEEDED(target->GetSurfaceLevel(0, &surface)) &&
              SUCCEEDED(device->CreateVertexShader(vsBlob.data(), &vs)) &&
              SUCCEEDED(device->CreatePixelShader(psBlob.data(), &pso));
    ok = ok && drawFill(device, vs, pso, surface, width, height, ps.defaultRegisters) &&
         readBack(device, surface, texture, width, height);
    for (IUnknown* o : {static_cast<IUnknown*>(surface), static_cast<IUnknown*>(target), static_cast<IUnknown*>(vs),
                        static_cast<IUnknown*>(pso)})
        if (o)
            o->Release();
    if (!ok) {
        texture->Release();
        fail(file, function, "the device could not draw it");
        return handle;
    }
    bindCreated(rt, handle, texture);
    return handle;
}

} // namespace dp

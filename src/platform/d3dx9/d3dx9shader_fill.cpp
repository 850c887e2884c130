// D3DXFillTextureTX: the texture shader's function as a pixel shader drawn
// once per level over a render target of the level's size, the texels read
// back into the texture. Direct3D samples a pixel at its integer coordinate,
// so texture coordinates shifted by half a texel put every texel centre at
// (x + 0.5) / w.
#include "platform/d3dx9/d3dx9shader.h"

#include "platform/d3d9/glsl_shader_blob.h"

#include <cstring>
#include <vector>

namespace dp {
// Defined next to the texture shader class: copies out the GLSL and the current constants, and
// returns false for any ID3DXTextureShader not made by D3DXCreateTextureShader. This is how
// D3DXFillTextureTX rejects other objects.
bool textureShaderParts(ID3DXTextureShader* shader, std::string& glsl, std::vector<float>& constants);
}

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

// Laid out as D3DFVF_XYZ | D3DFVF_TEX2: three position floats, then two pairs of texture
// coordinates, 28 bytes in all. kFillVertexShader reads the pairs as dp_texel and dp_size, and
// they reach the function as vTex0 and vTex1.
struct FillVertex {
    float x, y, z;
    float u, v;
    float du, dv;
};

// Draws the shader into `target` (a render-target surface of w x h); the
// device's state is put back afterwards.
bool drawFill(IDirect3DDevice9* device, IUnknown* vs, IUnknown* ps, IDirect3DSurface9* target, int w, int h,
              const std::vector<float>& constants) {
    // Each Get call below adds a reference. Everything captured here is set back after the draw,
    // and the references are released in the loop at the end.
    IDirect3DSurface9* oldTarget = nullptr;
    device->GetRenderTarget(0, &oldTarget);
    // No depth buffer while filling: the device's is the back buffer's size,
    // and drawing is cut to the smallest attachment, so rows and columns of
    // a texture larger than the back buffer would stay unfilled.
    IDirect3DSurface9* oldDepth = nullptr;
    device->GetDepthStencilSurface(&oldDepth);
    // Saved because setting a render target resets the viewport to that target's size, which would
    // leave the caller with the fill target's viewport.
    D3DVIEWPORT9 oldViewport{};
    device->GetViewport(&oldViewport);
    IDirect3DVertexShader9* oldVs = nullptr;
    IDirect3DPixelShader9* oldPs = nullptr;
    device->GetVertexShader(&oldVs);
    device->GetPixelShader(&oldPs);
    DWORD oldFvf = 0;
    // Saved because SetFVF below replaces the caller's vertex format.
    device->GetFVF(&oldFvf);
    // Every render state the draw changes. The values at the SetRenderState loop must stay in this
    // same order and length, and so must the saved copies in old.
    const D3DRENDERSTATETYPE states[] = {D3DRS_ZENABLE, D3DRS_CULLMODE, D3DRS_ALPHABLENDENABLE, D3DRS_ALPHATESTENABLE,
                                         D3DRS_FOGENABLE, D3DRS_ZWRITEENABLE, D3DRS_STENCILENABLE,
                                         D3DRS_COLORWRITEENABLE, D3DRS_SCISSORTESTENABLE, D3DRS_CLIPPLANEENABLE};
    DWORD old[std::size(states)];
    for (size_t i = 0; i < std::size(states); ++i)
        device->GetRenderState(states[i], &old[i]);

    // The function's parameters at their declared defaults.
    const UINT registers = UINT(constants.size() / 4);
    // Only whole registers are saved and uploaded. For example, 8 floats give registers 0 and 1.
    std::vector<float> oldConstants(constants.size());
    // With no defaults the caller's constants are left untouched, and no zero-count calls are
    // made.
    if (registers) {
        // The caller's values in the same registers are read first so they can be put back after
        // the draw.
        device->GetPixelShaderConstantF(0, oldConstants.data(), registers);
        device->SetPixelShaderConstantF(0, constants.data(), registers);
    }
    device->SetRenderTarget(0, target);
    device->SetDepthStencilSurface(nullptr);
    // Covers the whole w x h target, so the quad's clip-space corners land on its edges.
    const D3DVIEWPORT9 viewport{0, 0, DWORD(w), DWORD(h), 0.0f, 1.0f};
    device->SetViewport(&viewport);
    // Depth test off, culling off so the quad's winding does not matter, no blending, alpha test,
    // fog, depth write or stencil, all four channels written (0xF), no scissor and no clip planes.
    // Every target pixel then gets the shader's output unchanged.
    const DWORD values[] = {FALSE, D3DCULL_NONE, FALSE, FALSE, FALSE, FALSE, FALSE, 0xF, FALSE, 0};
    for (size_t i = 0; i < std::size(states); ++i)
        device->SetRenderState(states[i], values[i]);
    device->SetVertexShader(static_cast<IDirect3DVertexShader9*>(vs));
    device->SetPixelShader(static_cast<IDirect3DPixelShader9*>(ps));
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX2);
    // Worked example with w = 4: du = 0.25 and u0 = 0.125. The quad spans u from 0.125 to 1.125,
    // so pixel x samples u = 0.125 + 0.25·x = (x + 0.5) / 4, and the texel size reaches the shader
    // as dp_size.
    const float du = 1.0f / float(w), dv = 1.0f / float(h);
    const float u0 = 0.5f * du, v0 = 0.5f * dv;
    // Top-left, top-right, bottom-left, bottom-right as a two-triangle strip. Clip-space y = +1 is
    // the top, so v grows with the row index, as y does in the texture.
    const FillVertex quad[4] = {{-1, 1, 0, u0, v0, du, dv},
                                {1, 1, 0, u0 + 1, v0, du, dv},
                                {-1, -1, 0, u0, v0 + 1, du, dv},
                                {1, -1, 0, u0 + 1, v0 + 1, du, dv}};
    // BeginScene fails when the caller is already inside a scene. The draw then goes ahead anyway,
    // and the caller's scene is not ended here.
    const bool inScene = SUCCEEDED(device->BeginScene());
    // Only this result decides success. The device state below is restored whether or not the draw
    // worked.
    const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(FillVertex));
    if (inScene)
        device->EndScene();

    if (registers)
        device->SetPixelShaderConstantF(0, oldConstants.data(), registers);
    device->SetRenderTarget(0, oldTarget);
    device->SetDepthStencilSurface(oldDepth);
    device->SetViewport(&oldViewport);
    for (size_t i = 0; i < std::size(states); ++i)
        device->SetRenderState(states[i], old[i]);
    device->SetVertexShader(oldVs);
    device->SetPixelShader(oldPs);
    device->SetFVF(oldFvf);
    // Releases the references the Get calls added. A slot that held nothing, such as no depth
    // buffer or no bound shader, is skipped.
    for (IUnknown* o : {static_cast<IUnknown*>(oldTarget), static_cast<IUnknown*>(oldDepth),
                        static_cast<IUnknown*>(oldVs), static_cast<IUnknown*>(oldPs)})
        if (o)
            o->Release();
    return SUCCEEDED(hr);
}

// Copies the render target's texels into level 0 of `texture`.
bool readBack(IDirect3DDevice9* device, IDirect3DSurface9* target, IDirect3DTexture9* texture, DWORD level, int w,
              int h) {
    // GetRenderTargetData copies a default-pool render target only into a system-memory surface of
    // the same size and format, so the copy matches the A8R8G8B8 target made by the caller.
    IDirect3DSurface9* copy = nullptr;
    if (FAILED(device->CreateOffscreenPlainSurface(UINT(w), UINT(h), D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr)))
        return false;
    bool ok = SUCCEEDED(device->GetRenderTargetData(target, copy));
    D3DLOCKED_RECT from{}, to{};
    if (ok && SUCCEEDED(copy->LockRect(&from, nullptr, D3DLOCK_READONLY))) {
        if (SUCCEEDED(texture->LockRect(level, &to, nullptr, 0))) {
            // Copied row by row because the two surfaces' pitches can differ. Each row is w·4
            // bytes, since both accepted formats use four bytes per texel; an X8R8G8B8 level
            // receives the alpha byte as well.
            for (int y = 0; y < h; ++y)
                std::memcpy(static_cast<char*>(to.pBits) + y * to.Pitch,
                            static_cast<const char*>(from.pBits) + y * from.Pitch, size_t(w) * 4);
            texture->UnlockRect(level);
        } else {
            // On each failure path the locks already taken are still undone and the copy is still
            // released.
            ok = false;
        }
        copy->UnlockRect();
    } else {
        ok = false;
    }
    copy->Release();
    return ok;
}

// Sets the pointer to null after releasing it, so a null pointer, such as a shader that was never
// created, is passed over.
template <class T> void release(T*& p) {
    if (p)
        p->Release();
    p = nullptr;
}

} // namespace

HRESULT D3DXFillTextureTX(LPDIRECT3DTEXTURE9 texture, LPD3DXTEXTURESHADER textureShader) {
    std::string glsl;
    std::vector<float> constants;
    // Accepts only shaders made by D3DXCreateTextureShader; any other object fails before the
    // device is touched.
    if (!texture || !textureShader || !dp::textureShaderParts(textureShader, glsl, constants))
        return D3DERR_INVALIDCALL;
    IDirect3DDevice9* device = nullptr;
    // GetDevice adds a reference, which is dropped at the end.
    if (FAILED(texture->GetDevice(&device)) || !device)
        return D3DERR_INVALIDCALL;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    const std::vector<DWORD> vsBlob = dp::makeGlslShaderBlob(kFillVertexShader);
    const std::vector<DWORD> psBlob = dp::makeGlslShaderBlob(glsl);
    // If either shader fails to compile, the level loop never runs, and the result is
    // D3DERR_INVALIDCALL.
    HRESULT hr = SUCCEEDED(device->CreateVertexShader(vsBlob.data(), &vs)) &&
                         SUCCEEDED(device->CreatePixelShader(psBlob.data(), &ps))
                     ? D3D_OK
                     : D3DERR_INVALIDCALL;
    // Stops at the first failing level. Levels already filled keep their new texels.
    for (DWORD level = 0; SUCCEEDED(hr) && level < texture->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(level, &desc);
        // Each level is checked on its own, since readBack copies four bytes per texel.
        if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) {
            hr = D3DERR_INVALIDCALL;
            break;
        }
        const int w = int(desc.Width), h = int(desc.Height);
        IDirect3DTexture9* target = nullptr;
        IDirect3DSurface9* surface = nullptr;
        // A new A8R8G8B8 render target of the level's size, made for each level. The chain
        // short-circuits, so a failed step skips the steps after it, and the release calls below
        // still run.
        const bool ok = SUCCEEDED(device->CreateTexture(UINT(w), UINT(h), 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                                        D3DPOOL_DEFAULT, &target, nullptr)) &&
                        SUCCEEDED(target->GetSurfaceLevel(0, &surface)) &&
                        drawFill(device, vs, ps, surface, w, h, constants) &&
                        readBack(device, surface, texture, level, w, h);
        release(surface);
        release(target);
        if (!ok)
            hr = D3DERR_INVALIDCALL;
    }
    release(vs);
    release(ps);
    device->Release();
    return hr;
}

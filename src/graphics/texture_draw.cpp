// Sampler settings, stage bindings, rendering into a texture, the screen
// overlays, copies and size queries.
#include "core/runtime.h"
#include "graphics/colour_bytes.h"
#include "graphics/texture_ops.h"
#include "graphics/vertex_formats.h"
#include "script/script_host.h"

#include <cmath>

namespace dp {
namespace {

// Releases a COM pointer when the scope ends.
template <class T> struct Held {
    // Filled through &p by a Get call and released once when the scope ends; copying is deleted so
    // the reference cannot be released twice.
    T* p = nullptr;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (p)
            p->Release();
    }
};

// Position plus one texture coordinate, matching D3DFVF_XYZ | D3DFVF_TEX1. The static_assert keeps
// sizeof in step with the stride handed to DrawPrimitiveUP.
struct ClipVertex {
    float x, y, z, u, v;
};
static_assert(sizeof(ClipVertex) == 20);

template <class Vertex>
void drawQuad(IDirect3DDevice9* device, IDirect3DTexture9* texture, DWORD fvf, const Vertex (&quad)[4]) {
    // Depth writes are off for the quad and set to TRUE afterwards, whatever they were before. The
    // texture and FVF stay bound after the call.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetTexture(0, texture);
    device->SetFVF(fvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

} // namespace

// On any failure the outputs are left untouched, so callers preset them; renderOverlay starts them
// at 0.
void getRenderTargetSize(Runtime& rt, int32_t& width, int32_t& height) {
    if (!rt.device)
        return;
    Held<IDirect3DSurface9> target;
    D3DSURFACE_DESC desc{};
    if (FAILED(rt.device->GetRenderTarget(0, &target.p)) || !target.p || FAILED(target.p->GetDesc(&desc)))
        return;
    width = int32_t(desc.Width);
    height = int32_t(desc.Height);
}

void setSamplerFilter(Runtime& rt, int32_t sampler, int32_t kind) {
    if (!rt.device)
        return;
    const DWORD s = DWORD(sampler);
    // kind 2 gives anisotropic, 1 or -1 gives linear, and every other value gives point. The same
    // filter serves magnification, minification and mip selection.
    const DWORD filter = kind == 2 ? D3DTEXF_ANISOTROPIC : (kind == 1 || kind == -1) ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    rt.device->SetSamplerState(s, D3DSAMP_MAGFILTER, filter);
    rt.device->SetSamplerState(s, D3DSAMP_MINFILTER, filter);
    rt.device->SetSamplerState(s, D3DSAMP_MIPFILTER, filter);
    if (kind == 2)
        rt.device->SetSamplerState(s, D3DSAMP_MAXANISOTROPY, 7);
}

void setSamplerRepeatStyle(Runtime& rt, int32_t sampler, int32_t mode) {
    if (!rt.device)
        return;
    // Mode 0 becomes 1 (D3DTADDRESS_WRAP). Any other value passes through as the Direct3D address
    // mode number, e.g. 3 is clamp.
    const DWORD address = mode == 0 ? 1u : DWORD(mode);
    rt.device->SetSamplerState(DWORD(sampler), D3DSAMP_ADDRESSU, address);
    rt.device->SetSamplerState(DWORD(sampler), D3DSAMP_ADDRESSV, address);
}

void setCurrentTexture(Runtime& rt, const TextureHandle& texture, int32_t stage) {
    // An empty handle leaves whatever the stage already had bound; only removeCurrentTexture
    // unbinds.
    if (rt.device && texture.object)
        rt.device->SetTexture(DWORD(stage), texture.object);
}

void removeCurrentTexture(Runtime& rt, int32_t stage) {
    if (rt.device)
        rt.device->SetTexture(DWORD(stage), nullptr);
}

// Alpha is forced to 255, and red, green and blue, each passed through lowByteOf, fill bits 16, 8
// and 0.
uint32_t renderToTextureClearColour(const D3DXCOLOR& colour) {
    return 0xFF000000u | (lowByteOf(colour.r) << 16) | (lowByteOf(colour.g) << 8) | lowByteOf(colour.b);
}

void renderToTexture(Runtime& rt, const TextureHandle& texture, const std::string& scriplet,
                     const std::string& function, const D3DXCOLOR& colour) {
    IDirect3DDevice9* device = rt.device;
    if (!device || !texture.object)
        return;
    Held<IDirect3DSurface9> surface, previous;
    if (FAILED(texture.object->GetSurfaceLevel(0, &surface.p)) || !surface.p)
        return;
    // Saved before the switch so it can be restored at the end. If none could be read, the texture
    // surface remains the render target after the call.
    device->GetRenderTarget(0, &previous.p);
    if (FAILED(device->SetRenderTarget(0, surface.p)))
        return;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, renderToTextureClearColour(colour), 1.0f, 0);
    // Called inside a scene (from render), BeginScene fails; the scene then
    // is the caller's and must not be ended here.
    const bool began = SUCCEEDED(device->BeginScene());
    // The named scriplet function does the drawing into the texture. Without a script host, only
    // the clear colour remains.
    if (rt.scriptHost)
        callScripletFunction(*rt.scriptHost, function, scriplet);
    if (began)
        device->EndScene();
    if (previous.p)
        device->SetRenderTarget(0, previous.p);
}

void renderOverlay(Runtime& rt, const TextureHandle& texture, int32_t x, int32_t y) {
    if (!rt.device || !texture.object)
        return;
    int32_t w = 0, h = 0;
    getRenderTargetSize(rt, w, h);
    // The quad takes the current render target's size, not the texture's. A 1280 x 720 target
    // drawn at (100, 50) spans 100..1380 by 50..770 and is clipped at the screen edge.
    const float l = float(x), t = float(y), r = float(x + w), b = float(y + h);
    const PretransformedVertex quad[4] = {
        {l, t, 0, 1, 0, 0}, {r, t, 0, 1, 1, 0}, {l, b, 0, 1, 0, 1}, {r, b, 0, 1, 1, 1}};
    drawQuad(rt.device, texture.object, kPretransformedVertexFvf, quad);
}

void renderOverlayForVertexShader(Runtime& rt, const TextureHandle& texture) {
    if (!rt.device || !texture.object)
        return;
    // Corners are given directly in -1..1 clip coordinates, with the top-left (-1, 1) mapped to uv
    // (0, 0).
    const ClipVertex quad[4] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
    drawQuad(rt.device, texture.object, D3DFVF_XYZ | D3DFVF_TEX1, quad);
}

void renderScaledOverlay(Runtime& rt, const TextureHandle& texture, float cx, float cy, float sx, float sy) {
    if (!rt.device || !texture.object)
        return;
    const int32_t ws = rt.screenWidth, hs = rt.screenHeight;
    // cx and cy are offsets from the screen centre and sx and sy full sizes, all as fractions of
    // the screen. On 800 x 600, (0, 0, 0.5, 0.5) gives X 400, Y 300, a 200, b 150, so the quad
    // spans 200..600 by 150..450. ws / 2 is integer division.
    const float X = cx * float(ws) + float(ws / 2), Y = cy * float(hs) + float(hs / 2);
    const float a = sx * float(ws) / 2, b = sy * float(hs) / 2;
    const PretransformedVertex quad[4] = {{X - a, Y - b, 0, 1, 0, 0},
                                          {X + a, Y - b, 0, 1, 1, 0},
                                          {X - a, Y + b, 0, 1, 0, 1},
                                          {X + a, Y + b, 0, 1, 1, 1}};
    drawQuad(rt.device, texture.object, kPretransformedVertexFvf, quad);
}

void copyFromBackBuffer(Runtime& rt, const TextureHandle& texture) {
    if (!rt.device || !texture.object)
        return;
    Held<IDirect3DSurface9> source, destination;
    if (FAILED(rt.device->GetRenderTarget(0, &source.p)) || !source.p)
        return;
    if (FAILED(texture.object->GetSurfaceLevel(0, &destination.p)) || !destination.p)
        return;
    // The whole render target is scaled with linear filtering into level 0 of the texture.
    rt.device->StretchRect(source.p, nullptr, destination.p, nullptr, D3DTEXF_LINEAR);
}

void copyTexture(Runtime& rt, const TextureHandle& source, const TextureHandle& destination) {
    if (!rt.device || !source.object || !destination.object)
        return;
    Held<IDirect3DSurface9> from, to;
    if (FAILED(source.object->GetSurfaceLevel(0, &from.p)) || !from.p)
        return;
    if (FAILED(destination.object->GetSurfaceLevel(0, &to.p)) || !to.p)
        return;
    // All of level 0 is copied. Direct3D's UpdateSurface accepts a system-memory source and a
    // default-pool destination.
    rt.device->UpdateSurface(from.p, nullptr, to.p, nullptr);
}

// Width and height keep their prior values when the handle is empty or the level query fails.
void getTextureSize(const TextureHandle& texture, int32_t& width, int32_t& height) {
    D3DSURFACE_DESC desc{};
    if (!texture.object || FAILED(texture.object->GetLevelDesc(0, &desc)))
        return;
    width = int32_t(desc.Width);
    height = int32_t(desc.Height);
}

} // namespace dp

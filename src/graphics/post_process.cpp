/*
 * Builds a 17-quad blur once and replays it every frame. createBlur writes each quad's shifted,
 * screen-sized corners into one write-only vertex buffer and copies the table's weights and target
 * switches into a PostProcessData that executePostProcess later reads. executePostProcess checks
 * everything first and then copies the current render target into the first texture. It then draws
 * each quad with alpha blending, taking the alpha from the texture factor and switching between
 * the two textures' level-zero surfaces as the schedule says. Sampler states are saved and
 * restored by hand, tracked states are pushed and popped, and the found target is restored with a
 * new scene begun.
 */
#include "graphics/post_process.h"

#include "core/runtime.h"
#include "graphics/resource_handles.h"
#include "graphics/texture_ops.h"
#include "graphics/texture_state.h"
#include "scriptapi/render_presets.h"
#include "scriptapi/render_state_ops.h"
#include "scene/state_tracker.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace dp {

namespace {

// One row of the blur: the copy's shift in steps of d1 or d2, its weight and
// the render-target switch made before it is drawn.
struct BlurRow {
    // With d1 = 10 and d2 = 15, the row {2, 0, 0, 0} moves its copy 20 pixels right, and the row
    // {0, 0, 0, -1} moves it 15 pixels up.
    int32_t dx1, dx2, dy1, dy2; // shift = dx1 * d1 + dx2 * d2 (likewise y)
    // Scaled by the strength and turned into the alpha byte of the texture factor before this quad
    // is drawn.
    float weight;
    int32_t targetSwitch;
};

// Quads 0-2 go from the first texture into the cleared second, 3-4 back,
// 5-8 forth, 9-10 back, 11-14 forth, 15-16 back: the result ends in the
// first texture.
constexpr BlurRow blurRows[17] = {
    {0, 0, 0, 0, 0.3f, 0},   {1, 0, 0, 0, 0.6f, 0},   {-1, 0, 0, 0, 0.6f, 0},  {2, 0, 0, 0, 0.45f, -1},
    {-2, 0, 0, 0, 0.45f, 0}, {0, 1, 0, 0, 0.6f, -2},  {0, -1, 0, 0, 0.6f, 0},  {0, 2, 0, 0, 0.45f, -2},
    {0, -2, 0, 0, 0.45f, 0}, {0, 0, 1, 0, 0.6f, -1},  {0, 0, -1, 0, 0.6f, 0},  {0, 0, 2, 0, 0.45f, -2},
    {0, 0, -2, 0, 0.45f, 0}, {0, 0, 0, 1, 0.6f, -2},  {0, 0, 0, -1, 0.6f, 0},  {0, 0, 0, 2, 0.45f, -1},
    {0, 0, 0, -2, 0.45f, 0},
};
// Must match the row count of blurRows; it sizes the vertex buffer and is stored as quadCount.
constexpr int32_t blurQuads = 17;
constexpr DWORD blurFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Deleter for the surfaces fetched below, so each reference from GetSurfaceLevel or
// GetRenderTarget is released on every return path.
struct Releaser {
    void operator()(IUnknown* p) const {
        if (p)
            p->Release();
    }
};
using Surface = std::unique_ptr<IDirect3DSurface9, Releaser>;

// A failed level query counts as not a render target, so such a texture is rejected before any
// device call.
bool isRenderTarget(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc{};
    return SUCCEEDED(texture->GetLevelDesc(0, &desc)) && (desc.Usage & D3DUSAGE_RENDERTARGET);
}

// Carries the reference GetSurfaceLevel adds; empty on failure.
Surface levelZero(IDirect3DTexture9* texture) {
    IDirect3DSurface9* s = nullptr;
    if (FAILED(texture->GetSurfaceLevel(0, &s)))
        return nullptr;
    return Surface(s);
}

// The flag lives in the record, so each blur prints at most one message however many frames call
// it with bad arguments.
void reportOnce(PostProcessData& data, const char* why) {
    if (data.reportedBadArguments)
        return;
    data.reportedBadArguments = true;
    std::fprintf(stderr, "demoplayer: executePostProcess: %s; nothing drawn\n", why);
}

} // namespace

PostProcessData::~PostProcessData() {
    if (vertexBuffer)
        vertexBuffer->Release();
}

PostProcessHandle createBlur(Runtime& rt, int32_t width, int32_t height, double spread) {
    PostProcessHandle handle;
    IDirect3DDevice9* device = rt.device;
    IDirect3DVertexBuffer9* buffer = nullptr;
    // 17 quads of 4 vertices at 28 bytes each: 1904 bytes.
    const UINT bytes = blurQuads * 4 * sizeof(BlurVertex);
    if (!device || FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, blurFvf, D3DPOOL_DEFAULT, &buffer,
                                                     nullptr)) ||
        !buffer) {
        std::fprintf(stderr, "demoplayer: createBlur(%d, %d): cannot make its vertex buffer\n", width, height);
        return handle;
    }
    void* locked = nullptr;
    if (FAILED(buffer->Lock(0, 0, &locked, 0)) || !locked) {
        std::fprintf(stderr, "demoplayer: createBlur(%d, %d): cannot fill its vertex buffer\n", width, height);
        buffer->Release();
        return handle;
    }
    // Both steps come from the width, for vertical shifts too.
    const double d1 = double(width) / 128.0 * spread * 2.0;
    // For width 640 and spread 1: d1 = 640 / 128 * 2 = 10 pixels and d2 = 15.
    const double d2 = double(width) / 128.0 * spread * 3.0;
    auto* out = static_cast<BlurVertex*>(locked);
    // Vertices go top-left, top-right, bottom-left, bottom-right, so one four-vertex strip of two
    // triangles covers each quad; that is why primitiveCount is 2.
    for (const BlurRow& row : blurRows) {
        const double sx = row.dx1 * d1 + row.dx2 * d2, sy = row.dy1 * d1 + row.dy2 * d2;
        // Each quad is the whole picture offset by (sx, sy): with d1 = 10, the row {-2, 0, 0, 0}
        // gives l = -20 and r = width - 20, while u and v still span 0 to 1.
        const float l = float(sx), r = float(double(width) + sx), t = float(sy), b = float(double(height) + sy);
        *out++ = {l, t, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f};
        *out++ = {r, t, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 0.0f};
        *out++ = {l, b, 0.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 1.0f};
        *out++ = {r, b, 0.0f, 1.0f, 0xFFFFFFFFu, 1.0f, 1.0f};
    }
    buffer->Unlock();

    // Nothing can fail from here on; the record takes over the buffer's single reference.
    auto* data = new PostProcessData;
    data->vertexBuffer = buffer;
    // Copied row by row so executePostProcess works only from the record, never from the table.
    for (const BlurRow& row : blurRows) {
        data->weights.push_back(row.weight);
        data->targetSwitches.push_back(row.targetSwitch);
    }
    data->fvf = blurFvf;
    data->primitiveType = D3DPT_TRIANGLESTRIP;
    data->primitiveCount = 2;
    data->quadCount = blurQuads;
    data->quadBytes = 4 * sizeof(BlurVertex);
    data->stride = sizeof(BlurVertex);
    data->sharedTarget = getCommonRenderTarget(rt, -1, 0, width, height);
    // A fresh count cell with ownership, so the last handle to go destroys the record and releases
    // the buffer; on the failure paths above this is never reached and the handle stays empty.
    bindCreated(rt, handle, data);
    return handle;
}

void executePostProcess(Runtime& rt, PostProcessData& data, const TextureHandle& first, const TextureHandle& second,
                        float strength) {
    IDirect3DDevice9* device = rt.device;
    IDirect3DTexture9* a = first.object;
    IDirect3DTexture9* b = second.object;
    // Everything is checked before the first call that changes the device.
    if (!device || !data.vertexBuffer)
        return reportOnce(data, "the blur has no vertex buffer");
    if (!a || !b)
        return reportOnce(data, "a texture is empty");
    if (a == b)
        return reportOnce(data, "both textures are the same (it would read what it draws)");
    if (!isRenderTarget(a) || !isRenderTarget(b))
        return reportOnce(data, "a texture is not a render target");
    // No more quads are drawn than there are weights: a record with quadCount 17 but 10 weights
    // draws 10.
    const int32_t quads = std::min<int32_t>(data.quadCount, int32_t(data.weights.size()));
    // Every drawn quad needs a switch entry, so the loop never indexes past targetSwitches.
    if (int32_t(data.targetSwitches.size()) < quads)
        return reportOnce(data, "the blur's schedule is incomplete");
    Surface sa = levelZero(a), sb = levelZero(b);
    IDirect3DSurface9* previous = nullptr;
    if (!sa || !sb || FAILED(device->GetRenderTarget(0, &previous)) || !previous)
        return reportOnce(data, "a surface or the current render target cannot be had");
    // Takes GetRenderTarget's reference, released only after this target has been set back.
    Surface r(previous);

    device->EndScene();
    // The second texture becomes the target before the copy, so the first is free to receive
    // StretchRect and to be sampled by the first quads.
    device->SetRenderTarget(0, sb.get());
    device->BeginScene();
    // The picture so far, from the screen-sized corner of the current target.
    // A target smaller than the screen makes the device refuse the copy and
    // the first texture keeps its old picture, as on Direct3D.
    const RECT screen{0, 0, rt.screenWidth, rt.screenHeight};
    device->StretchRect(r.get(), &screen, sa.get(), nullptr, D3DTEXF_LINEAR);

    // Texture, vertex layout and stream are set once; only the bound texture changes at each
    // switch.
    device->SetTexture(0, a);
    device->SetFVF(data.fvf);
    device->SetStreamSource(0, data.vertexBuffer, 0, data.stride);

    // Pushed so the tracked blend, texture-factor and stage settings below are undone by the pops
    // at the end.
    pushRenderState(rt);
    pushTextureStageState(rt, 0);
    setTrackedRenderState(rt, D3DRS_ALPHABLENDENABLE, TRUE);
    setTrackedRenderState(rt, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    setTrackedRenderState(rt, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // ALPHAOP selects TFACTOR, so each quad's source alpha is the factor's alpha byte, and
    // SRCALPHA/INVSRCALPHA blending mixes it over what is already in the target.
    setTrackedStageState(rt, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    setTrackedStageState(rt, 0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    setTrackedStageState(rt, 0, D3DTSS_RESULTARG, D3DTA_CURRENT);

    // Sampler states are not covered by the push and pop, so they are read here and written back
    // after the loop.
    DWORD magFilter = 0, minFilter = 0, addressU = 0, addressV = 0;
    device->GetSamplerState(0, D3DSAMP_MAGFILTER, &magFilter);
    device->GetSamplerState(0, D3DSAMP_MINFILTER, &minFilter);
    device->GetSamplerState(0, D3DSAMP_ADDRESSU, &addressU);
    device->GetSamplerState(0, D3DSAMP_ADDRESSV, &addressV);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    // Clamping keeps linear filtering at the picture's edges from mixing in texels of the opposite
    // edge.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);

    // Clears the second texture to transparent black; with the blur table, the first quad blends
    // at 0.3 times strength over it.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0);
    setTrackedRenderState(rt, D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    // Set directly on the device, outside the tracked push and pop, and set to TRUE again after
    // the loop.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);

    // Records which texture received the last quad, so a final copy is made only when that was the
    // second.
    bool resultInFirst = false;
    for (int32_t i = 0; i < quads; ++i) {
        const int32_t change = data.targetSwitches[size_t(i)];
        if (change == -1) {
            device->EndScene();
            device->SetRenderTarget(0, sa.get());
            device->BeginScene();
            device->SetTexture(0, b);
            resultInFirst = true;
        } else if (change == -2) {
            device->EndScene();
            device->SetRenderTarget(0, sb.get());
            device->BeginScene();
            device->SetTexture(0, a);
            resultInFirst = false;
        }
        // The low 8 bits of weight * k * 255 truncated, in the alpha byte.
        const uint32_t alpha = colorChannelByte(data.weights[size_t(i)] * strength);
        // Only the alpha byte carries the weight: weight 0.3 and strength 1 give 76, a factor of
        // 0x4C000000.
        setTrackedRenderState(rt, D3DRS_TEXTUREFACTOR, alpha << 24);
        // Quad i starts at vertex 4 * i in the shared buffer.
        device->DrawPrimitive(data.primitiveType, UINT(4 * i), data.primitiveCount);
    }

    device->SetSamplerState(0, D3DSAMP_MAGFILTER, magFilter);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, minFilter);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, addressU);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, addressV);

    device->EndScene();
    // With the blur table, the last switch is -1 at quad 15, so the result is already in the first
    // texture and this copy is skipped.
    if (!resultInFirst)
        device->StretchRect(sb.get(), nullptr, sa.get(), nullptr, D3DTEXF_NONE);

    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // Back to the target found on entry, then a scene is begun, as the caller expects.
    device->SetRenderTarget(0, r.get());
    device->BeginScene();
    // Leaves stage 0 without a texture rather than whichever of the two was bound last.
    device->SetTexture(0, nullptr);
    sa.reset();
    sb.reset();
    r.reset();

    // Popped in the reverse order of the pushes.
    popTextureStageState(rt, 0);
    popRenderState(rt);
}

} // namespace dp

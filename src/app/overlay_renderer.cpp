/*
 * Replays Dear ImGui draw data through the fixed-function Direct3D 9 pipeline. createFontTexture()
 * must first copy the font atlas into a managed texture and register it as the atlas's texture id.
 * After that, draw() converts each draw list's vertices, sets the scissor and texture per command
 * and issues indexed triangle lists. A SavedStates object records every render, texture-stage and
 * sampler state, the texture, FVF, scissor, viewport and shaders that draw() changes, and writes
 * them back when draw() returns.
 */
#include "app/overlay_renderer.h"

#include <imgui.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace dp {
namespace {

// Field order follows the FVF below: position with reciprocal w, diffuse colour, then one texture
// coordinate pair.
struct OverlayVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kOverlayFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Any state draw() sets must appear in one of these lists, or it carries over into the demo's next
// frame.
constexpr std::array<D3DRENDERSTATETYPE, 14> kRenderStates = {
    D3DRS_CULLMODE,     D3DRS_LIGHTING,      D3DRS_ZENABLE,         D3DRS_ZWRITEENABLE,
    D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,  D3DRS_DESTBLEND,       D3DRS_BLENDOP,
    D3DRS_ALPHATESTENABLE, D3DRS_FOGENABLE,  D3DRS_SCISSORTESTENABLE, D3DRS_FILLMODE,
    D3DRS_SHADEMODE,    D3DRS_CLIPPLANEENABLE,
};
constexpr std::array<D3DTEXTURESTAGESTATETYPE, 7> kStageStates = {
    D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP,
    D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_TEXCOORDINDEX,
};
constexpr std::array<D3DSAMPLERSTATETYPE, 5> kSamplerStates = {
    D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER, D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV,
};

// What the overlay changes, read before and written back after.
class SavedStates {
public:
    // Reads each listed state into the matching array slot, so the lists and the arrays stay in
    // step by index.
    explicit SavedStates(IDirect3DDevice9* device) : device_(device) {
        for (size_t i = 0; i < kRenderStates.size(); ++i)
            device->GetRenderState(kRenderStates[i], &render_[i]);
        // Stage 1 is saved too because draw() disables it.
        for (DWORD stage = 0; stage < 2; ++stage)
            for (size_t i = 0; i < kStageStates.size(); ++i)
                device->GetTextureStageState(stage, kStageStates[i], &stages_[stage][i]);
        for (size_t i = 0; i < kSamplerStates.size(); ++i)
            device->GetSamplerState(0, kSamplerStates[i], &samplers_[i]);
        device->GetTexture(0, &texture_);
        device->GetFVF(&fvf_);
        device->GetScissorRect(&scissor_);
        device->GetViewport(&viewport_);
        device->GetVertexShader(&vertexShader_);
        device->GetPixelShader(&pixelShader_);
    }
    // Restoring happens in the destructor, so it runs on every return path of draw() once this
    // object exists.
    ~SavedStates() {
        for (size_t i = 0; i < kRenderStates.size(); ++i)
            device_->SetRenderState(kRenderStates[i], render_[i]);
        for (DWORD stage = 0; stage < 2; ++stage)
            for (size_t i = 0; i < kStageStates.size(); ++i)
                device_->SetTextureStageState(stage, kStageStates[i], stages_[stage][i]);
        for (size_t i = 0; i < kSamplerStates.size(); ++i)
            device_->SetSamplerState(0, kSamplerStates[i], samplers_[i]);
        device_->SetTexture(0, texture_);
        device_->SetFVF(fvf_);
        device_->SetScissorRect(&scissor_);
        device_->SetViewport(&viewport_);
        device_->SetVertexShader(vertexShader_);
        device_->SetPixelShader(pixelShader_);
        // The Get calls added references.
        if (texture_)
            texture_->Release();
        if (vertexShader_)
            vertexShader_->Release();
        if (pixelShader_)
            pixelShader_->Release();
    }
    SavedStates(const SavedStates&) = delete;
    SavedStates& operator=(const SavedStates&) = delete;

private:
    IDirect3DDevice9* device_;
    std::array<DWORD, kRenderStates.size()> render_{};
    std::array<std::array<DWORD, kStageStates.size()>, 2> stages_{};
    std::array<DWORD, kSamplerStates.size()> samplers_{};
    IDirect3DBaseTexture9* texture_ = nullptr;
    DWORD fvf_ = 0;
    RECT scissor_{};
    D3DVIEWPORT9 viewport_{};
    IDirect3DVertexShader9* vertexShader_ = nullptr;
    IDirect3DPixelShader9* pixelShader_ = nullptr;
};

// ImGui packs colours R in the low byte (ABGR as a number); D3DCOLOR is ARGB.
D3DCOLOR toD3DColour(ImU32 c) {
    // For 0xFF332211 (alpha FF, blue 33, green 22, red 11), the alpha and green bytes stay and red
    // and blue swap, giving 0xFF112233.
    return (c & 0xFF00FF00u) | ((c & 0x000000FFu) << 16) | ((c & 0x00FF0000u) >> 16);
}

} // namespace

OverlayRenderer::~OverlayRenderer() {
    // Releases the reference that CreateTexture returned.
    if (font_)
        font_->Release();
}

bool OverlayRenderer::createFontTexture(IDirect3DDevice9* device) {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // The atlas becomes one mip level of an A8R8G8B8 texture in the managed pool.
    if (!pixels || FAILED(device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, 0,
                                                D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &font_, nullptr)))
        return false;
    D3DLOCKED_RECT locked{};
    // A texture that cannot be locked is released, so font_ never holds an unfilled atlas.
    if (FAILED(font_->LockRect(0, &locked, nullptr, 0))) {
        font_->Release();
        font_ = nullptr;
        return false;
    }
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by the locked pitch, which may exceed width * 4, while the atlas rows
        // are tightly packed.
        auto* row = static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
        const unsigned char* from = pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            // A8R8G8B8 in memory: B, G, R, A.
            row[x * 4 + 0] = from[x * 4 + 2];
            row[x * 4 + 1] = from[x * 4 + 1];
            row[x * 4 + 2] = from[x * 4 + 0];
            row[x * 4 + 3] = from[x * 4 + 3];
        }
    }
    font_->UnlockRect(0);
    // Draw commands then carry this pointer as TextureId, which draw() binds.
    ImGui::GetIO().Fonts->SetTexID(static_cast<ImTextureID>(font_));
    return true;
}

void OverlayRenderer::draw(IDirect3DDevice9* device, ImDrawData* data) {
    // Nothing is drawn and no state is saved without a font texture, without lists, or with a
    // zero-sized display.
    if (!font_ || !data || data->CmdListsCount == 0 || data->DisplaySize.x <= 0.0f || data->DisplaySize.y <= 0.0f)
        return;
    // Declared before any Set call, so the values it reads are the demo's; its destructor runs
    // after EndScene at the end of the function.
    SavedStates saved(device);
    D3DVIEWPORT9 viewport{0, 0, static_cast<DWORD>(data->DisplaySize.x), static_cast<DWORD>(data->DisplaySize.y),
                          0.0f, 1.0f};
    // The viewport covers the display size from the origin; ImGui's DisplayPos is subtracted from
    // the vertices instead.
    device->SetViewport(&viewport);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetFVF(kOverlayFvf);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    // Scissoring is on, so each command's clip rectangle limits its triangles.
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);

    device->BeginScene();
    // One vector is reused for every list and resized to that list's vertex count.
    std::vector<OverlayVertex> vertices;
    const ImVec2 origin = data->DisplayPos;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        vertices.resize(static_cast<size_t>(list->VtxBuffer.Size));
        for (int i = 0; i < list->VtxBuffer.Size; ++i) {
            const ImDrawVert& from = list->VtxBuffer[i];
            // Pixel centres sit on whole coordinates here, at .5 in ImGui.
            vertices[static_cast<size_t>(i)] = {from.pos.x - origin.x - 0.5f, from.pos.y - origin.y - 0.5f, 0.0f,
                                                1.0f, toD3DColour(from.col), from.uv.x, from.uv.y};
        }
        for (const ImDrawCmd& command : list->CmdBuffer) {
            // Commands with a user callback are skipped, not called, as are empty ones.
            if (command.UserCallback || command.ElemCount == 0)
                continue;
            // Clip rectangles come in display coordinates and are made relative to DisplayPos like
            // the vertices; empty or inverted ones are skipped.
            RECT clip{static_cast<LONG>(command.ClipRect.x - origin.x), static_cast<LONG>(command.ClipRect.y - origin.y),
                      static_cast<LONG>(command.ClipRect.z - origin.x), static_cast<LONG>(command.ClipRect.w - origin.y)};
            if (clip.right <= clip.left || clip.bottom <= clip.top)
                continue;
            device->SetScissorRect(&clip);
            device->SetTexture(0, static_cast<IDirect3DTexture9*>(command.TextureId));
            // Vertices start at VtxOffset, so the count is what remains of the list after it.
            // ElemCount indices make ElemCount / 3 triangles, read from IdxOffset in 16- or 32-bit
            // format according to the size of ImDrawIdx.
            device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0,
                                           static_cast<UINT>(list->VtxBuffer.Size) - command.VtxOffset,
                                           command.ElemCount / 3, list->IdxBuffer.Data + command.IdxOffset,
                                           sizeof(ImDrawIdx) == 2 ? D3DFMT_INDEX16 : D3DFMT_INDEX32,
                                           vertices.data() + command.VtxOffset, sizeof(OverlayVertex));
        }
    }
    device->EndScene();
}

} // namespace dp

/*
 * Draws loading progress with the device directly. init() reads the render target's size and loads
 * the two pictures. Each draw() clears to a grey set by the fraction, then covers the whole target
 * with the loader and the left part with the bar.
 */
#include "app/loading_screen.h"

#include "platform/os/key_state.h"

namespace dp {

void LoadingScreen::init(const TextureLoader& loadTexture) {
    IDirect3DSurface9* target = nullptr;
    // GetRenderTarget adds a reference, hence the Release; on any failure the size stays 0.
    if (SUCCEEDED(device_->GetRenderTarget(0, &target)) && target) {
        D3DSURFACE_DESC desc{};
        if (SUCCEEDED(target->GetDesc(&desc))) {
            backBufferWidth_ = static_cast<int>(desc.Width);
            backBufferHeight_ = static_cast<int>(desc.Height);
        }
        target->Release();
    }
    if (loadTexture) {
        loadTexture("loader.jpg", loaderTexture_);
        loadTexture("loader_bar.jpg", loaderBarTexture_);
    }
}

D3DCOLOR LoadingScreen::clearColour(float f) {
    // f = 0 gives 255 (white), f = 0.5 gives 127, and f = 1 gives 0 (black).
    int grey = static_cast<int>(255.0f * (1.0f - f));
    return D3DCOLOR_ARGB(255, grey & 0xFF, grey & 0xFF, grey & 0xFF);
}

void LoadingScreen::quad(float w, int width, int height, ScreenVertex out[4]) {
    // The u coordinate runs to w just as the right edge does, so the bar is cropped: w = 0.5 on an
    // 800-wide screen ends at x = 400 with u = 0.5.
    float right = static_cast<float>(width) * w;
    float bottom = static_cast<float>(height);
    out[0] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    out[1] = {right, 0.0f, 0.0f, 1.0f, w, 0.0f};
    out[2] = {0.0f, bottom, 0.0f, 1.0f, 0.0f, 1.0f};
    out[3] = {right, bottom, 0.0f, 1.0f, w, 1.0f};
}

void LoadingScreen::drawTexture(const TextureHandle& texture, float widthFraction) {
    if (!texture)
        return;
    device_->SetTexture(0, texture.get());
    ScreenVertex vertices[4];
    quad(widthFraction, backBufferWidth_, backBufferHeight_, vertices);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetFVF(kScreenVertexFvf);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(ScreenVertex));
    device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // ZENABLE stays off; start-up turns it on again after loading.
}

bool LoadingScreen::draw(float f) {
    // Checked before BeginScene, so a cancelled frame leaves nothing half drawn or presented.
    if (keys_.escapeDown())
        return false;
    device_->BeginScene();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColour(f), 1.0f, 0);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    drawTexture(loaderTexture_, 1.0f);
    drawTexture(loaderBarTexture_, f);
    device_->EndScene();
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    return true;
}

} // namespace dp

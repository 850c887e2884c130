#pragma once
// Draws Dear ImGui's draw lists through the Direct3D 9 device (pre-transformed
// textured triangles, one scissor rectangle per command), so the overlay
// works on any backend the player runs on. Every state it touches is read
// first and put back after, so the demo's next frame finds the device as
// its own frame left it.

#include "platform/d3d9/d3d9.h"

struct ImDrawData;

namespace dp {

class OverlayRenderer {
public:
    OverlayRenderer() = default;
    ~OverlayRenderer();
    OverlayRenderer(const OverlayRenderer&) = delete;
    OverlayRenderer& operator=(const OverlayRenderer&) = delete;

    // Uploads the current ImGui context's font atlas; false when the
    // device refuses the texture (nothing is drawn then).
    bool createFontTexture(IDirect3DDevice9* device);
    // Draws inside its own BeginScene/EndScene.
    void draw(IDirect3DDevice9* device, ImDrawData* data);

private:
    IDirect3DTexture9* font_ = nullptr;
};

} // namespace dp

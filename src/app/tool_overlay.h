#pragma once
// Maker mode's overlay (Dear ImGui): demo time and frame time with a graph
// of the last frames, the timeline's tracks as bars on a time ruler (active
// scenes lit and named), a cursor to drag for scrubbing, loop marks, the
// last script log and error lines, the reload status and the key help.
// Drawn on top of the finished frame; it never reaches screenshots or
// capture, which have their copy before.

#include "app/overlay_renderer.h"
#include "app/tool_controls.h"
#include "platform/os/tool_input.h"

#include <optional>

struct ImGuiContext;

namespace dp {

class Demo;
struct ToolStatus;

class ToolOverlay {
public:
    ToolOverlay();
    ~ToolOverlay();
    ToolOverlay(const ToolOverlay&) = delete;
    ToolOverlay& operator=(const ToolOverlay&) = delete;

    // Builds and draws one overlay frame of `width` x `height` pixels.
    // Returns the time the scrub cursor is dragged to, if it is.
    std::optional<float> draw(IDirect3DDevice9* device, int width, int height, const PointerState& pointer,
                              float deltaSeconds, const Demo& demo, const ToolControls& controls,
                              const ToolStatus& status);

private:
    ImGuiContext* context_ = nullptr;
    OverlayRenderer renderer_;
    bool fontReady_ = false;
    bool fontFailed_ = false;
};

} // namespace dp

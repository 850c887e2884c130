/*
 * Draws the maker overlay with Dear ImGui in a context of its own. draw makes that context current
 * and feeds ImGuiIO the display size, frame delta and pointer. It then builds a bottom panel with
 * times, state tags, active scene names, the timeline, a frame-time plot, messages and log lines,
 * plus an optional key-help window. After that it renders through OverlayRenderer and puts back
 * whatever context was current before. drawTimeline reports a cursor time only while the timeline
 * is held, and draw hands that time back for the session to seek to. The font texture is made on
 * the first draw; if that fails, every later draw returns nothing.
 */
#include "app/tool_overlay.h"

#include "app/tool_session.h"
#include "timeline/demo.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace dp {
namespace {

constexpr ImU32 kLitScene = IM_COL32(255, 186, 64, 255);
constexpr ImU32 kIdleScene = IM_COL32(82, 88, 116, 255);
constexpr ImU32 kOtherEntry = IM_COL32(52, 70, 88, 255);
constexpr ImU32 kRuler = IM_COL32(180, 180, 190, 255);
constexpr ImU32 kCursor = IM_COL32(255, 64, 64, 255);
constexpr ImU32 kLoop = IM_COL32(80, 220, 120, 255);
constexpr ImU32 kLitText = IM_COL32(20, 20, 20, 255);
constexpr ImU32 kIdleText = IM_COL32(225, 225, 235, 255);
constexpr float kTrackHeight = 15.0f;
constexpr float kRulerHeight = 16.0f;
// Tracks past the eighth get no bar, though activeSceneNames still lists their scenes.
constexpr size_t kShownTracks = 8;

bool activeAt(const TimelineEntry& entry, float time) {
    // Both ends are inclusive, and an end of -1 keeps the entry active at any time after its
    // start.
    return entry.start <= time && (entry.end >= time || entry.end == -1.0f);
}

// A tick step that leaves at least `minPixels` between labels.
float tickStep(float span, float width, float minPixels) {
    static const float steps[] = {0.1f, 0.25f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 15.0f, 30.0f, 60.0f, 120.0f, 300.0f};
    // Takes the smallest step whose on-screen spacing reaches minPixels. With span 62.4 s, width
    // 800 and 56 px: 2 s gives 25.6 px and 5 s gives 64.1 px, so the result is 5.
    for (float step : steps)
        if (step / span * width >= minPixels)
            return step;
    return 600.0f;
}

// The tracks on a ruler, with the cursor; returns the time the cursor is
// dragged to.
std::optional<float> drawTimeline(const Demo& demo, const ToolControls& controls, float now) {
    size_t tracks = std::min(demo.tracks.size(), kShownTracks);
    const float width = ImGui::GetContentRegionAvail().x;
    const float height = kRulerHeight + static_cast<float>(tracks) * kTrackHeight + 4.0f;
    // A region this narrow draws nothing and reserves no space, so no drag can start.
    if (width < 10.0f)
        return std::nullopt;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // The invisible button covers the whole ruler and track area, so a press anywhere on it starts
    // a drag. IsItemActive stays true while the button is held.
    ImGui::InvisibleButton("##timeline", ImVec2(width, height));
    const bool dragging = ImGui::IsItemActive();
    ImDrawList* draw = ImGui::GetWindowDrawList();

    // The 1 s floor keeps the span above zero for an empty timeline. The extra 4 % keeps the last
    // end and the cursor off the right edge: an end of 60 s gives a span of 62.4 s.
    const float span = std::max({controls.timeline().end, now, 1.0f}) * 1.04f;
    // Times below 0 or beyond the span are pinned to the left or right edge.
    auto xOf = [&](float t) { return origin.x + std::clamp(t / span, 0.0f, 1.0f) * width; };

    // Ruler.
    draw->AddRectFilled(origin, ImVec2(origin.x + width, origin.y + height), IM_COL32(16, 16, 24, 200));
    float step = tickStep(span, width, 56.0f);
    for (float t = 0.0f; t <= span; t += step) {
        float x = xOf(t);
        draw->AddLine(ImVec2(x, origin.y), ImVec2(x, origin.y + 5.0f), kRuler);
        char label[32];
        // Steps under a second get two decimals, so 0.25 s ticks read 0.25, 0.50 and so on rather
        // than repeating whole numbers.
        std::snprintf(label, sizeof label, step < 1.0f ? "%.2f" : "%.0f", static_cast<double>(t));
        draw->AddText(ImVec2(x + 2.0f, origin.y + 1.0f), kRuler, label);
    }

    // Loop range.
    if (controls.loopStart() || controls.loopEnd()) {
        float top = origin.y + kRulerHeight, bottom = origin.y + height;
        // The green band appears only while looping with both marks set. Each mark that exists
        // gets its line, so a lone start mark still shows.
        if (controls.looping() && controls.loopStart() && controls.loopEnd())
            draw->AddRectFilled(ImVec2(xOf(*controls.loopStart()), top), ImVec2(xOf(*controls.loopEnd()), bottom),
                                IM_COL32(80, 220, 120, 40));
        for (std::optional<float> mark : {controls.loopStart(), controls.loopEnd()})
            if (mark)
                draw->AddLine(ImVec2(xOf(*mark), top), ImVec2(xOf(*mark), bottom), kLoop, 2.0f);
    }

    // Tracks: scenes as bars, lit while active, named inside.
    for (size_t t = 0; t < tracks; ++t) {
        float top = origin.y + kRulerHeight + static_cast<float>(t) * kTrackHeight;
        for (const TimelineEntry& entry : demo.tracks[t].entries) {
            float start = std::max(entry.start, 0.0f);
            // An entry with no end (-1) runs to the edge of the span. The 2 px minimum width keeps
            // very short entries visible.
            float end = entry.end == -1.0f ? span : entry.end;
            float x0 = xOf(start), x1 = std::max(xOf(end), x0 + 2.0f);
            bool lit = entry.isScene() && activeAt(entry, now);
            ImU32 fill = !entry.isScene() ? kOtherEntry : lit ? kLitScene : kIdleScene;
            ImVec2 a(x0, top + 1.0f), b(x1 - 1.0f, top + kTrackHeight - 1.0f);
            draw->AddRectFilled(a, b, fill, 2.0f);
            // A scene that did not compile gets a red outline around its bar.
            if (!entry.compiled && entry.isScene())
                draw->AddRect(a, b, kCursor, 2.0f);
            // The clip rectangle keeps a long name inside its own bar.
            draw->PushClipRect(a, b, true);
            draw->AddText(ImVec2(x0 + 3.0f, top + 1.0f), lit ? kLitText : kIdleText, entry.name.c_str());
            draw->PopClipRect();
        }
    }

    // The cursor.
    float x = xOf(now);
    draw->AddLine(ImVec2(x, origin.y), ImVec2(x, origin.y + height), kCursor, 2.0f);
    draw->AddTriangleFilled(ImVec2(x - 5.0f, origin.y), ImVec2(x + 5.0f, origin.y), ImVec2(x, origin.y + 7.0f), kCursor);

    if (dragging) {
        float mouse = ImGui::GetIO().MousePos.x;
        // The mouse position becomes a fraction of the width, times the span. With width 800, span
        // 62.4 and the mouse 200 px in, the result is 0.25 × 62.4 = 15.6 s.
        return std::clamp((mouse - origin.x) / width, 0.0f, 1.0f) * span;
    }
    return std::nullopt;
}

// Unlike the bars, this covers every track and leaves out scenes that are not compiled or not
// enabled.
std::string activeSceneNames(const Demo& demo, float now) {
    std::string names;
    for (const Track& track : demo.tracks)
        for (const TimelineEntry& entry : track.entries)
            if (entry.isScene() && entry.compiled && entry.enabled && activeAt(entry, now))
                names += (names.empty() ? "" : ", ") + entry.name;
    return names.empty() ? "(none)" : names;
}

bool isProblem(const std::string& text) {
    // Reload text containing any of these phrases is shown in red; all other text is shown in
    // green.
    return text.find("does not") != std::string::npos || text.find("warning") != std::string::npos ||
           text.find("cannot") != std::string::npos;
}

} // namespace

ToolOverlay::ToolOverlay() {
    // The previous context is saved and restored, so building this one leaves the caller's current
    // context as it was.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // nothing is written into the data set
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    style.WindowBorderSize = 0.0f;
    style.WindowPadding = ImVec2(6.0f, 4.0f);
    style.ItemSpacing = ImVec2(6.0f, 2.0f);
    ImGui::SetCurrentContext(previous);
}

ToolOverlay::~ToolOverlay() {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().Fonts->SetTexID(nullptr);
    ImGui::DestroyContext(context_);
    // If this overlay's context was the current one, no context is left current rather than a
    // destroyed one.
    ImGui::SetCurrentContext(previous == context_ ? nullptr : previous);
}

std::optional<float> ToolOverlay::draw(IDirect3DDevice9* device, int width, int height, const PointerState& pointer,
                                       float deltaSeconds, const Demo& demo, const ToolControls& controls,
                                       const ToolStatus& status) {
    // Once the font texture has failed, the overlay stays off for good instead of retrying every
    // frame.
    if (width <= 0 || height <= 0 || fontFailed_)
        return std::nullopt;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    if (!fontReady_) {
        // The font texture is made on the first draw, the first time a device is at hand.
        fontReady_ = renderer_.createFontTexture(device);
        fontFailed_ = !fontReady_;
        if (fontFailed_) {
            ImGui::SetCurrentContext(previous);
            return std::nullopt;
        }
    }
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    // ImGui needs a positive DeltaTime. The first frame has no measured time yet, so it counts as
    // 1/60 s.
    io.DeltaTime = deltaSeconds > 0.0f ? deltaSeconds : 1.0f / 60.0f;
    // A negative pointer x means no pointer over the window. -FLT_MAX is ImGui's position for no
    // mouse.
    io.MousePos = pointer.x >= 0.0f ? ImVec2(pointer.x, pointer.y) : ImVec2(-FLT_MAX, -FLT_MAX);
    io.MouseDown[0] = pointer.leftDown;
    io.MouseWheel = pointer.wheel;

    ImGui::NewFrame();
    const float now = status.demoTime;
    // The panel sits at the bottom: half the window height, at most 250 px. A 1080 px window gives
    // 250 px, and a 400 px window gives 200 px.
    const float panelHeight = std::min(static_cast<float>(height) * 0.5f, 250.0f);
    ImGui::SetNextWindowPos(ImVec2(0.0f, static_cast<float>(height) - panelHeight));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width), panelHeight));
    ImGui::SetNextWindowBgAlpha(0.72f);
    std::optional<float> scrub;
    const ImGuiWindowFlags fixed = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                   ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("maker", nullptr, fixed)) {
        float frameMs = status.frameMs.empty() ? 0.0f : status.frameMs.back();
        ImGui::Text("%8.3f s", static_cast<double>(now));
        ImGui::SameLine();
        ImGui::TextColored(ImVec4(0.7f, 0.7f, 0.75f, 1.0f), "%6.2f ms (%4.0f fps)", static_cast<double>(frameMs),
                           frameMs > 0.0f ? 1000.0 / static_cast<double>(frameMs) : 0.0);
        if (controls.paused()) {
            ImGui::SameLine();
            ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.2f, 1.0f), "PAUSED");
        }
        if (controls.looping() && controls.loopStart() && controls.loopEnd()) {
            ImGui::SameLine();
            ImGui::TextColored(ImVec4(0.3f, 0.9f, 0.5f, 1.0f), "LOOP %.2f-%.2f",
                               static_cast<double>(*controls.loopStart()), static_cast<double>(*controls.loopEnd()));
        }
        ImGui::SameLine();
        ImGui::TextUnformatted(("scenes: " + activeSceneNames(demo, now)).c_str());

        scrub = drawTimeline(demo, controls, now);

        // Frame times on the left; the script's lines and the reload status on the right.
        const float left = std::min(ImGui::GetContentRegionAvail().x * 0.36f, 320.0f);
        ImGui::BeginGroup();
        // PlotLines needs contiguous floats, so the deque is copied. The scale tops out at 110 %
        // of the slowest frame, and never below 1 ms.
        std::vector<float> frames(status.frameMs.begin(), status.frameMs.end());
        float most = frames.empty() ? 16.7f : *std::max_element(frames.begin(), frames.end());
        ImGui::PlotLines("##frametimes", frames.empty() ? nullptr : frames.data(), static_cast<int>(frames.size()), 0,
                         "frame time, last 240", 0.0f, std::max(most * 1.1f, 1.0f), ImVec2(left, 54.0f));
        if (!status.message.empty())
            ImGui::TextWrapped("%s", status.message.c_str());
        // The session copies the controls' message into status.message after each key, so it is
        // shown only when the two differ, to avoid printing it twice.
        if (!controls.message().empty() && controls.message() != status.message)
            ImGui::TextWrapped("%s", controls.message().c_str());
        ImGui::TextDisabled("F1 keys   Tab hide");
        ImGui::EndGroup();
        ImGui::SameLine();
        ImGui::BeginChild("##lines", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_NoNav);
        if (!status.reload.empty())
            ImGui::TextColored(isProblem(status.reload) ? ImVec4(1.0f, 0.45f, 0.4f, 1.0f) : ImVec4(0.5f, 0.9f, 0.6f, 1.0f),
                               "%s", status.reload.c_str());
        for (const std::string& line : status.logLines) {
            // rfind with position 0 is a prefix test: only lines starting with "script error" turn
            // red.
            bool error = line.rfind("script error", 0) == 0;
            ImGui::TextColored(error ? ImVec4(1.0f, 0.45f, 0.4f, 1.0f) : ImVec4(0.85f, 0.85f, 0.9f, 1.0f), "%s",
                               line.c_str());
        }
        ImGui::EndChild();
    }
    // ImGui requires End even when Begin returns false, so it sits outside the if.
    ImGui::End();

    if (controls.helpVisible()) {
        // The pivot (1, 0) anchors the help window's top-right corner 8 px in from the window's
        // top-right corner.
        ImGui::SetNextWindowPos(ImVec2(static_cast<float>(width) - 8.0f, 8.0f), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
        ImGui::SetNextWindowBgAlpha(0.8f);
        if (ImGui::Begin("keys", nullptr, fixed | ImGuiWindowFlags_AlwaysAutoResize))
            for (const std::string& line : keyHelpLines())
                ImGui::TextUnformatted(line.c_str());
        ImGui::End();
    }

    ImGui::Render();
    // The draw data must be rendered while this context is still current; the caller's context is
    // restored only afterwards.
    renderer_.draw(device, ImGui::GetDrawData());
    ImGui::SetCurrentContext(previous);
    return scrub;
}

} // namespace dp

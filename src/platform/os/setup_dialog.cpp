/*
 * Shows the setup dialog in its own SDL window, drawn with an OpenGL 3.0 context and Dear ImGui: a
 * splash picture beside video mode, colour depth, windowed and vsync controls. SetupDialogModel
 * holds all state. Keys go through dialogKeyFromSdl to model.press, and clicks in drawControls
 * become model.command calls. Either kind of call returns the outcome that ends the loop.
 * DialogWindow releases the window, context, ImGui and texture on every return path, and an
 * optional callback receives each rendered frame read back from OpenGL.
 */
#include "platform/os/setup_dialog.h"

#include "platform/d3d9/driver_modules.h"
#include "platform/os/message_box.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

namespace dp {
namespace {

// The dialog template is 358 x 182 dialog units; at the 8 pt system font a
// unit is about 1.5 x 1.625 pixels.
constexpr float kUnitX = 1.5f;
constexpr float kUnitY = 1.625f;
// 358 x 1.5 gives a window 537 pixels wide. 182 x 1.625 is 295.75, which truncates to 295.
constexpr int kWindowWidth = static_cast<int>(358 * kUnitX);
constexpr int kWindowHeight = static_cast<int>(182 * kUnitY);

// Converts dialog units to pixels, so units(7, 7) is (10.5, 11.375).
ImVec2 units(float x, float y) { return ImVec2(x * kUnitX, y * kUnitY); }

// Everything the dialog window owns, released in reverse order.
struct DialogWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    GLuint splashTexture = 0;
    // These flags record which ImGui stages initialised, so the destructor shuts down only those.
    bool imguiReady = false;
    bool sdlBackend = false;
    bool glBackend = false;

    // Runs in reverse order of creation. The texture and the OpenGL backend need the GL context,
    // and the context needs the window.
    ~DialogWindow() {
        if (splashTexture)
            glDeleteTextures(1, &splashTexture);
        if (glBackend)
            ImGui_ImplOpenGL3_Shutdown();
        if (sdlBackend)
            ImGui_ImplSDL2_Shutdown();
        if (imguiReady)
            ImGui::DestroyContext();
        if (gl)
            SDL_GL_DeleteContext(gl);
        if (window)
            SDL_DestroyWindow(window);
    }
};

GLuint uploadSplash(const RgbaImage& splash) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are read with no padding, matching RgbaImage's stride of width * 4 bytes for any width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row 0 of the picture lands at texture coordinate v = 0, which ImGui::Image's default
    // coordinates draw at the top.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, splash.width, splash.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 splash.pixels.data());
    return texture;
}

// The frame just drawn, top row first.
RgbaImage readFrame(int width, int height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // glReadPixels delivers rows bottom first, so the loop swaps row y with row height-1-y. With
    // height 5, rows 0/4 and 1/3 swap and row 2 stays.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* top = &image.pixels[static_cast<size_t>(y) * row.size()];
        uint8_t* bottom = &image.pixels[static_cast<size_t>(height - 1 - y) * row.size()];
        std::copy(top, top + row.size(), row.begin());
        std::copy(bottom, bottom + row.size(), top);
        std::copy(row.begin(), row.end(), bottom);
    }
    return image;
}

// Draws a focus rectangle around the last item when it has the focus.
void markFocus(const SetupDialogModel& model, DialogControl control) {
    if (model.focus() != control)
        return;
    ImVec2 min = ImGui::GetItemRectMin();
    ImVec2 max = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - 2, min.y - 2), ImVec2(max.x + 2, max.y + 2),
                                        IM_COL32(255, 200, 60, 255), 2.0f, 0, 1.5f);
}

// One frame of the dialog's controls; mouse clicks become commands.
DialogOutcome drawControls(SetupDialogModel& model, ImTextureID splash) {
    // Stays Running unless one of the two buttons is clicked this frame.
    DialogOutcome outcome = DialogOutcome::Running;
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("Setup", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);

    // Frame 1001: the splash picture stretched to fill it, upright.
    ImVec2 frameMin = units(7, 7);
    ImVec2 frameSize = units(225, 168);
    ImGui::SetCursorPos(frameMin);
    ImGui::Image(splash, frameSize);
    // Draws a black border around the picture just placed.
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), IM_COL32(0, 0, 0, 255));

    float column = 239 * kUnitX;
    float columnWidth = 104 * kUnitX;
    ImGui::SetCursorPos(ImVec2(column, 10 * kUnitY));
    ImGui::TextUnformatted("Video mode");
    ImGui::SetCursorPos(ImVec2(column, 22 * kUnitY));
    ImGui::SetNextItemWidth(columnWidth);
    const auto& modes = model.modes();
    // With no selection (-1) the preview is empty rather than indexing modes.
    const char* preview = model.selection() >= 0 ? modes[static_cast<size_t>(model.selection())].text.c_str() : "";
    if (ImGui::BeginCombo("##mode", preview)) {
        for (size_t i = 0; i < modes.size(); ++i) {
            bool selected = static_cast<int>(i) == model.selection();
            if (ImGui::Selectable(modes[i].text.c_str(), selected)) {
                model.select(static_cast<int>(i));
                model.setFocus(DialogControl::VideoMode);
            }
        }
        ImGui::EndCombo();
    }
    markFocus(model, DialogControl::VideoMode);

    // Each radio button and checkbox shows the model's current options and only reports a click.
    // The click becomes a model.command call with that control's id and moves the focus there.
    auto radio = [&](const char* label, int bits, int id, DialogControl control) {
        if (ImGui::RadioButton(label, model.options().bitsPerPixel == bits)) {
            model.command(id);
            model.setFocus(control);
        }
        markFocus(model, control);
    };
    ImGui::SetCursorPos(ImVec2(column, 46 * kUnitY));
    radio("16 Bit", 16, dialog_id::Bits16, DialogControl::Bits16);
    ImGui::SameLine(column + columnWidth / 2);
    radio("32 Bit", 32, dialog_id::Bits32, DialogControl::Bits32);

    auto check = [&](const char* label, bool ticked, int id, DialogControl control) {
        // Checkbox gets a copy, so the model's options change only through model.command.
        bool value = ticked;
        if (ImGui::Checkbox(label, &value)) {
            model.command(id);
            model.setFocus(control);
        }
        markFocus(model, control);
    };
    ImGui::SetCursorPos(ImVec2(column, 64 * kUnitY));
    // Windowed shows ticked when fullScreen is off.
    check("Windowed", !model.options().fullScreen, dialog_id::Windowed, DialogControl::Windowed);
    ImGui::SetCursorPos(ImVec2(column, 80 * kUnitY));
    check("VSync", model.options().vSync, dialog_id::VSync, DialogControl::VSync);

    ImVec2 buttonSize(columnWidth, 16 * kUnitY);
    ImGui::SetCursorPos(ImVec2(column, 136 * kUnitY));
    // "Start Demo" is the default button: drawn in the accent colour.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.20f, 0.45f, 0.80f, 1.0f));
    // Only the button commands set the outcome. The results of radio and checkbox commands are
    // ignored.
    if (ImGui::Button("Start Demo", buttonSize))
        outcome = model.command(dialog_id::StartDemo);
    ImGui::PopStyleColor();
    markFocus(model, DialogControl::StartDemo);
    ImGui::SetCursorPos(ImVec2(column, 157 * kUnitY));
    if (ImGui::Button("Exit", buttonSize))
        outcome = model.command(dialog_id::Exit);
    markFocus(model, DialogControl::Exit);

    ImGui::End();
    return outcome;
}

} // namespace

// Maps SDL keycodes to dialog keys and returns false, leaving key untouched, for any other key.
// Tab with Shift becomes ShiftTab, and both Enter keys become Enter.
bool dialogKeyFromSdl(int sdlKeycode, bool shift, DialogKey& key) {
    switch (sdlKeycode) {
    case SDLK_UP: key = DialogKey::Up; return true;
    case SDLK_DOWN: key = DialogKey::Down; return true;
    case SDLK_LEFT: key = DialogKey::Left; return true;
    case SDLK_RIGHT: key = DialogKey::Right; return true;
    case SDLK_HOME: key = DialogKey::Home; return true;
    case SDLK_END: key = DialogKey::End; return true;
    case SDLK_TAB: key = shift ? DialogKey::ShiftTab : DialogKey::Tab; return true;
    case SDLK_SPACE: key = DialogKey::Space; return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: key = DialogKey::Enter; return true;
    case SDLK_ESCAPE: key = DialogKey::Escape; return true;
    default: return false;
    }
}

DialogOutcome runSetupDialog(SetupDialogModel& model, const RgbaImage* splash,
                             const std::function<void(const RgbaImage&)>& frameDrawn) {
    // Without a usable splash picture no window is created at all.
    if (!splash || splash->width <= 0 || splash->height <= 0)
        return DialogOutcome::NoSplash;

    DialogWindow dw;
    // The video subsystem stays up afterwards: the demo window needs it.
    auto windowFailed = [&model] {
        // SDL's error text is kept in the model for the caller to report.
        model.windowError = SDL_GetError();
        return DialogOutcome::WindowFailed;
    };
    // Video is initialised only when nothing has initialised it yet.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return windowFailed();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    // Version 3.0 with profile mask 0 matches the "#version 130" shaders the OpenGL backend is
    // initialised with.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    dw.window = SDL_CreateWindow("Setup", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth,
                                 kWindowHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!dw.window)
        return windowFailed();
    dw.gl = SDL_GL_CreateContext(dw.window);
    if (!dw.gl)
        return windowFailed();
    SDL_GL_MakeCurrent(dw.window, dw.gl);
    pinDriverModules();
    // Swap interval 1 waits for vertical sync, which paces the loop to the display.
    SDL_GL_SetSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    dw.imguiReady = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // nothing is saved between runs
    ImGui::StyleColorsDark();
    ImGui::GetStyle().WindowRounding = 0.0f;
    dw.sdlBackend = ImGui_ImplSDL2_InitForOpenGL(dw.window, dw.gl);
    dw.glBackend = ImGui_ImplOpenGL3_Init("#version 130");
    dw.splashTexture = uploadSplash(*splash);
    // ImGui carries the GL texture name inside its opaque texture id.
    auto splashId = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(dw.splashTexture));

    DialogOutcome outcome = DialogOutcome::Running;
    while (outcome == DialogOutcome::Running) {
        SDL_Event event;
        // Drains events until one ends the dialog. Events after that one stay in SDL's queue.
        while (outcome == DialogOutcome::Running && SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
                // Closing the window counts as a Close key press, so the model decides the
                // outcome.
                outcome = model.press(DialogKey::Close);
                break;
            }
            if (event.type == SDL_KEYDOWN) {
                // The keyboard belongs to the dialog's own rules, not to
                // ImGui's navigation, so both ways of use agree.
                DialogKey key;
                bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
                // Keys with no dialog meaning are dropped, and no key ever reaches ImGui.
                if (dialogKeyFromSdl(event.key.keysym.sym, shift, key))
                    outcome = model.press(key);
                continue;
            }
            // Key releases and text input are withheld too, so ImGui's widgets see no keyboard at
            // all.
            if (event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT)
                continue;
            ImGui_ImplSDL2_ProcessEvent(&event);
        }
        // An outcome decided by an event skips drawing another frame.
        if (outcome != DialogOutcome::Running)
            break;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        outcome = drawControls(model, splashId);
        ImGui::Render();
        int w = 0, h = 0;
        // The drawable size can differ from the window size on high-density displays, so the
        // viewport and the readback both use it.
        SDL_GL_GetDrawableSize(dw.window, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0.12f, 0.12f, 0.14f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        // The frame is read back before the swap, while the back buffer still holds it.
        if (frameDrawn)
            frameDrawn(readFrame(w, h));
        SDL_GL_SwapWindow(dw.window);
    }
    // The returned outcome is whatever the model produced from a key, a close or a button.
    // DialogWindow then releases everything, but SDL video stays initialised.
    return outcome;
}

} // namespace dp

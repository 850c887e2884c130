/*
 * Collects maker-mode input from SDL's event queue. pump() drains every pending event into a close
 * flag, an Escape flag, a list of recognised key presses with their Shift state, and the pointer.
 * It runs only from escapeDown(), so presses and pointer changes reach takeKeyPresses() and
 * pointer() only after that per-frame poll.
 */
#include "platform/os/tool_input.h"

#include <SDL.h>

#include <optional>

namespace dp {
namespace {

// Keys missing from this table give none and are dropped; Escape is handled before this is
// consulted.
std::optional<ToolKey> toolKeyOf(SDL_Keycode key) {
    switch (key) {
    case SDLK_SPACE: return ToolKey::Space;
    case SDLK_LEFT: return ToolKey::Left;
    case SDLK_RIGHT: return ToolKey::Right;
    case SDLK_PAGEUP: return ToolKey::PageUp;
    case SDLK_PAGEDOWN: return ToolKey::PageDown;
    case SDLK_COMMA: return ToolKey::Comma;
    case SDLK_PERIOD: return ToolKey::Period;
    case SDLK_HOME: return ToolKey::Home;
    case SDLK_F1: return ToolKey::F1;
    case SDLK_F5: return ToolKey::F5;
    case SDLK_F12: return ToolKey::F12;
    case SDLK_l: return ToolKey::L;
    case SDLK_LEFTBRACKET: return ToolKey::BracketLeft;
    case SDLK_RIGHTBRACKET: return ToolKey::BracketRight;
    case SDLK_TAB: return ToolKey::Tab;
    default: return std::nullopt;
    }
}

} // namespace

void SdlToolInput::pump() {
    // Without SDL's video subsystem there is no event queue to read, and all state stays as it
    // was.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_QUIT: closeRequested_ = true; break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                closeRequested_ = true;
            if (event.window.event == SDL_WINDOWEVENT_LEAVE)
                pointer_.x = pointer_.y = -1.0f;
            break;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_ESCAPE) {
                escape_ = true;
            } else if (std::optional<ToolKey> key = toolKeyOf(event.key.keysym.sym)) {
                presses_.push_back({*key, (event.key.keysym.mod & KMOD_SHIFT) != 0});
            }
            break;
        case SDL_MOUSEMOTION:
            pointer_.x = static_cast<float>(event.motion.x);
            pointer_.y = static_cast<float>(event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Only the left button's state is kept, but a press or release of any button updates
            // the position.
            if (event.button.button == SDL_BUTTON_LEFT)
                pointer_.leftDown = event.type == SDL_MOUSEBUTTONDOWN;
            pointer_.x = static_cast<float>(event.button.x);
            pointer_.y = static_cast<float>(event.button.y);
            break;
        // Wheel notches add up until pointer() hands them out.
        case SDL_MOUSEWHEEL: pointer_.wheel += static_cast<float>(event.wheel.y); break;
        default: break;
        }
    }
}

bool SdlToolInput::escapeDown() {
    pump();
    int count = 0;
    const Uint8* keys = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetKeyboardState(&count) : nullptr;
    // A held Escape counts even when no key-down event arrived. The index is checked against the
    // array length SDL reports.
    bool held = keys && SDL_SCANCODE_ESCAPE < count && keys[SDL_SCANCODE_ESCAPE] != 0;
    // escape_ and closeRequested_ are never cleared, so once either is set, every later call
    // returns true.
    return held || escape_ || closeRequested_;
}

std::vector<ToolKeyPress> SdlToolInput::takeKeyPresses() {
    std::vector<ToolKeyPress> taken;
    // The swap leaves presses_ empty, ready for the next pump().
    taken.swap(presses_);
    return taken;
}

PointerState SdlToolInput::pointer() {
    PointerState state = pointer_;
    // The wheel is a delta, so it is reported once and then zeroed; position and button state
    // persist between calls.
    pointer_.wheel = 0.0f;
    return state;
}

} // namespace dp

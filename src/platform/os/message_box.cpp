#include "platform/os/message_box.h"

#include "platform/os/display.h"

#include <SDL.h>

#include <cstdio>

namespace dp {
namespace {
// Process-wide like the display itself: decided once at start-up.
bool gOnStderr = false;

Uint32 sdlFlags(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Exclamation: return SDL_MESSAGEBOX_WARNING;
    case MessageIcon::Error: return SDL_MESSAGEBOX_ERROR;
    case MessageIcon::Information: return SDL_MESSAGEBOX_INFORMATION;
    }
    return SDL_MESSAGEBOX_INFORMATION;
}
} // namespace

void setMessageBoxesOnStderr(bool onStderr) { gOnStderr = onStderr; }
bool messageBoxesOnStderr() { return gOnStderr || !displayAvailable(); }

std::string messageBoxLine(const std::string& caption, const std::string& text) {
    return caption + ": " + text;
}

void showMessageBox(const std::string& caption, const std::string& text, MessageIcon icon) {
    if (!messageBoxesOnStderr() &&
        SDL_ShowSimpleMessageBox(sdlFlags(icon), caption.c_str(), text.c_str(), nullptr) == 0)
        return;
    // No display, or the box could not be shown: the text must not be lost.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", messageBoxLine(caption, text).c_str());
    std::fflush(stderr);
}

void showFatalMessage(const std::string& text) {
    showMessageBox(kFatalCaption, text, MessageIcon::Exclamation);
    std::fflush(stdout);
}

} // namespace dp

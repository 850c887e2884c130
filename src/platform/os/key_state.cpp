#include "platform/os/key_state.h"

#include <SDL.h>

namespace dp {

bool SdlKeyState::escapeDown() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    // Playback pumps events so the window stays responsive; a close request
    // is latched because it arrives once.
    SDL_Event event;
    SDL_PumpEvents();
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) > 0)
        closeRequested_ = true;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) > 0) {
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            closeRequested_ = true;
    }
    // Everything else (mouse, text, ...) is of no interest during playback.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    bool escape = keys && SDL_SCANCODE_ESCAPE < count && keys[SDL_SCANCODE_ESCAPE] != 0;
    return escape || closeRequested_;
}

} // namespace dp

/*
 * Reports a display only when SDL is not forced to the offscreen or dummy driver and DISPLAY or
 * WAYLAND_DISPLAY is set and non-empty.
 */
#include "platform/os/display.h"

#include <cstdlib>
#include <cstring>

namespace dp {

bool displayAvailable() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace dp

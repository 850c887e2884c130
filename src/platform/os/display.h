#pragma once
// Whether the process can open windows: SDL's offscreen/dummy drivers and a
// session without an X or Wayland display count as "no display".

namespace dp {

// True when a window could be shown to a person.
bool displayAvailable();

} // namespace dp

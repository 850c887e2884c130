#pragma once
// Applying a camera path: the camera state and the device's view and
// projection follow the path at the current time.

#include "timeline/timeline_entry.h"

namespace dp {

class Runtime;

// Evaluates the path at time - start, publishes eye, target, up, lens values
// and matrices into the camera state, and sets world (identity), view and
// projection on the device.
void applyCameraPath(Runtime& rt, KeyedPath& path, float start, float time);

} // namespace dp

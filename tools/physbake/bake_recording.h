#pragma once
// Simulates a scene and samples every body into the player's recording.

#include "bake_scene.h"
#include "physics/baked_recording.h"

#include <string>
#include <vector>

namespace dp::physbake {

// One track per body, in the scene's order (hidden bodies included): the
// rigid bodies simulated with fixed 1/240 s steps on one thread, the formula
// bodies computed. Keyframe k is at time k / rate, k = 0 … round(duration ·
// rate). Two runs over the same scene give the same tracks bit for bit.
std::vector<BakedTrack> bakeTracks(const BakeScene& scene);

// The ".baked" text: the body count, then a section per body not hidden.
// False, with the body and time in error, when a body's motion left the
// finite numbers (a scene of huge speeds or forces): the player could not
// read such a recording.
bool bakeRecording(const BakeScene& scene, std::string& text, std::string& error);

} // namespace dp::physbake

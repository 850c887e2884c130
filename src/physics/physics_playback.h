#pragma once
// Building a baked physics world, loading its recording and drawing it at a
// time: plain functions on Runtime, so that the script methods and tests share
// them and tests need no script engine.

#include "graphics/vertex_formats.h"
#include "physics/baked_lookup.h"
#include "physics/physics_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dp {

class Runtime;

// The text "step" and trails print when the bodies and the recording do not
// match; scripts and makers look for it on standard output.
inline constexpr const char* kBakedFailsafeText = "stepBaked failsafe\n";

// Appends a body and hands out a new handle on it (count 1, owned).
void addBody(Runtime& rt, TokamakSimulation& sim, BodyRecord body, PhysObjectHandle& out);
void addEnvObject(Runtime& rt, TokamakSimulation& sim, EnvironmentRecord record, PhysEnvObjectHandle& out);

// Reads currentSceneName + ".baked" through the database. A missing file
// leaves the tracks; problems in the text go to standard error, one line each.
void loadBakedPhysics(Runtime& rt, TokamakSimulation& sim);

// The bodies and the recording disagree (printing the failsafe text when so).
bool bakedCountsDiffer(const TokamakSimulation& sim);

// Draws every body at `time` (-1 draws nothing).
void stepBaked(Runtime& rt, TokamakSimulation& sim, float time);


// Past this many points a trail's times no longer differ as floats.
inline constexpr float kBakedTrailPointLimit = 16777216.0f;

// Trail points of every visible body with keyframes, newest first: ceil(n)
// points from `now` back through `duration`. Empty when n <= 1, duration <= 0
// or n is above the limit or not a number.
std::vector<std::vector<D3DXVECTOR3>> bakedTrailPoints(TokamakSimulation& sim, float n, float now, float duration);

void renderBakedTrails(Runtime& rt, TokamakSimulation& sim, float width, float n, float now, float duration);

// Where a body drawn this step is in its track.
struct BakedBodyKeyframes {
    uint32_t body = 0;
    BakedLookup at;
};

// What the last step built, kept to be reused between steps: the keyframes
// of every body drawn, the shared cube batch and the sprite positions for the
// billboard batch.
struct BakedDrawState {
    std::vector<BakedBodyKeyframes> keyframes;
    std::vector<LitVertex> cubeBatch;
    std::vector<D3DXVECTOR3> sprites;
};

} // namespace dp

#pragma once
// The text scene physbake turns into a ".baked" recording: the world
// (gravity, an optional ground plane, how long and how often to sample) and
// the bodies in the order the scriplet adds them, each either simulated
// (cube, sphere, box) or moved by a formula (line, orbit, spin).
//
// One statement a line, words separated by blanks, '#' starts a comment:
//
//   gravity 0 -9.81 0          world settings (these are the defaults,
//   ground 0                   except the ground: none unless given)
//   duration 4
//   rate 60                    keyframes a second (at most 240)
//   cube at 0 3 0 mass 1       a body: its kind, then word-value pairs
//   sphere size 0.5 at -4 0.25 0 mass 6 velocity 9 0 0
//   orbit at 0 2 0 radius 3 period 4 phase 0.5
//
// Body words: size (edge or diameter; three numbers for a box), mass (0 =
// fixed in place), at x y z, rotation x y z w, velocity x y z, angular x y z
// (radians a second), friction, restitution, hidden (the body counts but its
// recording has no section, as for a body the scriplet hides before loading).
// Formula bodies: line (at + velocity·t), orbit (a circle of radius about at,
// in the x z plane, one turn per period, starting at phase radians), spin (at
// at, turning about axis x y z at rate radians a second). They do not collide.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace dp::physbake {

enum class BodyKind { Cube, Sphere, Box, Line, Orbit, Spin };

struct BodyDescription {
    BodyKind kind = BodyKind::Cube;
    std::array<double, 3> size{1, 1, 1};
    double mass = 1;
    std::array<double, 3> position{0, 0, 0};
    std::array<double, 4> rotation{0, 0, 0, 1}; // x, y, z, w
    std::array<double, 3> velocity{0, 0, 0};
    std::array<double, 3> angularVelocity{0, 0, 0};
    double friction = 0.5;
    double restitution = 0;
    bool hidden = false;
    // Formula bodies.
    double radius = 1;
    double period = 1;
    double phase = 0;
    std::array<double, 3> axis{0, 1, 0};
    double rate = 1;
    int line = 0; // where the body was declared, for messages
};

struct BakeScene {
    std::array<double, 3> gravity{0, -9.81, 0};
    bool hasGround = false;
    double groundHeight = 0;
    double groundFriction = 0.5;
    double groundRestitution = 0;
    double duration = 4;
    double rate = 60;
    std::vector<BodyDescription> bodies;
};

// The simulation's fixed step: 1/240 s, so every rate dividing 240 samples
// exactly at a step.
inline constexpr double kStepsPerSecond = 240;
// An hour of simulated time at most: 864,000 steps, and so at most 864,001
// keyframes a body, within the 1,000,000 the player accepts.
inline constexpr double kMaxDuration = 3600;

// Reads a scene; false with "line N: what is wrong" in error.
bool parseBakeScene(std::string_view text, BakeScene& scene, std::string& error);

} // namespace dp::physbake

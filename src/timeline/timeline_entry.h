#pragma once
// The in-memory timeline: tracks of entries, each a scene, a camera path, a
// curve or a path. Filled by Demo::load from the description file.

#include <cstdint>
#include <string>
#include <vector>

#include "timeline/timeline_math.h"

namespace dp {

// One key of a camera path or a path. All floats are 32-bit, as in the file.
struct PathKey {
    int32_t interpolation = 2; // 0 linear, 1 smooth step, 2 Hermite (position only)
    float time = 0.0f;         // seconds from the entry's start
    float tangentScale = 1.0f;
    float segmentLength = 0.0f; // computed after reading
    D3DXVECTOR3 position{-4.0f, 0.0f, 0.0f};
    D3DXVECTOR3 target{0.0f, 0.0f, 0.0f}; // look-at point (mode 0) or direction (mode 2)
    D3DXVECTOR3 up{0.0f, 1.0f, 0.0f};
    float nearPlane = 0.1f;
    float farPlane = 1000.0f;
    float fov = 45.0f; // degrees
    float aspectScale = 1.0f;
    D3DXVECTOR3 viewDirection{1.0f, 0.0f, 0.0f}; // computed after reading
};

// The key every new list starts from; a default-constructed PathKey is it.
inline PathKey defaultKey() { return PathKey{}; }

struct KeyedPath {
    int32_t targetMode = 1; // 0 keyed, 1 along the path, 2 turned, 3 fixed, 4 moving
    std::vector<PathKey> keys;
    D3DXVECTOR3 targetFrom{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 targetTo{0.0f, 0.0f, 0.0f};
    D3DXMATRIX world = identityMatrix();
};

// Mode 1 and two default keys, the second at 30 s.
KeyedPath defaultCameraPath();

struct CurvePoint {
    float x = 0.0f; // position on the entry's progress, 0..1
    float y = 0.0f;
    float weight = 0.0f;
};

struct Curve {
    int32_t easing = 1; // 0 linear, anything else eased
    std::vector<CurvePoint> points;
};

// One line of the description: a scene, a camera path, a curve or a path.
// A scene's script code is compiled once per scene, under the scene's name:
// the script host's "scriplet" is that compiled module, so scenes that use
// the same file each have their own (and their own variables).
struct TimelineEntry {
    std::string name;         // the scene's name: unique, how scripts and the host call it
    std::string scripletName; // the .as file its code is read from (may be shared)
    float start = -1.0f;
    float end = -1.0f; // -1 never ends
    std::string tagStart;
    std::string tagEnd;
    bool initialised = false;
    bool begun = false;
    bool compiled = true;
    bool isCameraPath = false;
    KeyedPath cameraPath = defaultCameraPath(); // the keys of a camera path or of a plain path
    bool isCurve = false;
    Curve curve;
    bool isPath = false;
    bool locked = false;
    bool enabled = true;

    bool isScene() const { return !isCameraPath && !isCurve && !isPath; }
};

// Entries sorted by start ascending; equal starts keep insertion order.
struct Track {
    std::vector<TimelineEntry> entries;
};

} // namespace dp

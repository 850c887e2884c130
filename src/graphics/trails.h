#pragma once
// Trails: per index, a history of time-stamped positions, drawn as tapering
// square tubes from the newest point back over a duration.

#include "platform/d3dx9/d3dx9math.h"
#include "resources/rz_smart_pointer.h"

#include <cstdint>
#include <vector>

namespace dp {

class Runtime;

struct TrailSample {
    float time;
    D3DXVECTOR3 position;
    int32_t sizeFactor; // 1 unless set
};
static_assert(sizeof(TrailSample) == 20);

struct Trails {
    std::vector<std::vector<TrailSample>> trails; // one history per index
    D3DXVECTOR3 motion{0, 0, 0};                  // drift of drawn points per time unit
    float spin = 0.0f;                            // turn about the world y axis, radians per time unit
    bool warned = false;                          // the one line on standard error was written
};

// Indices and point counts above these are refused (one line on standard
// error per trails object): they would need more than 16-bit vertex counts
// per trail or memory no scene needs.
inline constexpr int32_t kMaxTrailIndex = 65535;
inline constexpr int32_t kMaxTrailPoints = 65536;

// Adds a sample; an earlier time than the trail's last clears the trail
// first (as after a seek), the same time replaces the last sample's position.
void registerTimePosition(Trails& trails, int32_t index, float time, const D3DXVECTOR3& position);
// The same, then the sample's size factor = factor truncated (NaN: 1).
void registerTimePositionSizeFactor(Trails& trails, int32_t index, float time, const D3DXVECTOR3& position,
                                    float factor);
void setTrailMotion(Trails& trails, const D3DXVECTOR3& motion, float spin);
void eraseTrail(Trails& trails, int32_t index);

// Every trail as a tube of `points` points over the last `duration` before
// `now`, `width` wide at the newest end, in the current world transform.
void drawTrails(Runtime& rt, Trails& trails, float width, float now, int32_t points, float duration);

// Tubes through given point lists (newest first) with a size per point, as
// drawTrails draws its trails: `width` wide at the newest end, in the current
// world transform, whole tubes per call under the device's primitive limit.
// The baked physics trails come this way. A list and its sizes have the same
// length; lists of fewer than two points draw nothing.
void drawTubes(Runtime& rt, const std::vector<std::vector<D3DXVECTOR3>>& points,
               const std::vector<std::vector<float>>& sizes, float width);
// Triangles of a tube of `points` points (at least 2).
inline constexpr int64_t tubeTriangles(int64_t points) { return 8 * points - 12; }
// The points drawTrails would use for one trail, newest first, with their
// sizes (for tests and other drawing).
void trailPoints(const Trails& trails, const std::vector<TrailSample>& samples, float now, int32_t points,
                 float duration, std::vector<D3DXVECTOR3>& positions, std::vector<float>& sizes);

using TrailsHandle = RZSmartPointer<Trails, DeleteDestruct<Trails>>;

} // namespace dp

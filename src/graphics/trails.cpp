// Trail samples and their tubes.
#include "graphics/trails.h"

#include "core/runtime.h"
#include "graphics/float_conversions.h"
#include "graphics/vertex_formats.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9caps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace dp {
namespace {

// Only the first out-of-range value in a Trails object is printed; the flag is not cleared here,
// so later ones are dropped silently.
void warnOnce(Trails& trails, const char* what, long long value) {
    if (trails.warned)
        return;
    trails.warned = true;
    std::fprintf(stderr, "trails: %s %lld is out of range; ignored\n", what, value);
}

// The sample list of `index`, grown as needed; null when nothing may be added.
std::vector<TrailSample>* trailFor(Trails& trails, int32_t index, float time) {
    // A negative index or a non-finite time is rejected without a warning; only indexes above
    // kMaxTrailIndex warn.
    if (index < 0 || !std::isfinite(time))
        return nullptr;
    if (index > kMaxTrailIndex) {
        warnOnce(trails, "index", index);
        return nullptr;
    }
    // Growing fills every lower index with an empty list; for example a first call with index 5
    // makes six lists, 0 to 4 empty, which drawTrails skips.
    if (size_t(index) >= trails.trails.size())
        trails.trails.resize(size_t(index) + 1);
    return &trails.trails[size_t(index)];
}

// Adds or replaces; returns the sample that now holds `time`.
TrailSample* record(std::vector<TrailSample>& samples, float time, const D3DXVECTOR3& position) {
    // Samples stay in strictly increasing time order, which the binary search and the division by
    // s1.time - s0.time in trailPoints rely on.
    if (!samples.empty()) {
        // A time earlier than the last sample restarts the trail from this sample alone.
        if (time < samples.back().time)
            samples.clear();
        else if (time == samples.back().time) {
            samples.back().position = position;
            return &samples.back();
        }
    }
    // A new sample starts with size factor 1.
    samples.push_back({time, position, 1});
    return &samples.back();
}

// The frame vector t = dir x R has no direction.
bool vanishes(const D3DXVECTOR3& v) { return !(D3DXVec3LengthSq(&v) > 1e-12f); }

D3DXVECTOR3 cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

D3DXVECTOR3 unit(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

// Zero when the caps query fails; drawTubes then skips every tube and drawTrails flushes after
// each trail.
size_t maxPrimitives(IDirect3DDevice9* device) {
    D3DCAPS9 caps{};
    return SUCCEEDED(device->GetDeviceCaps(&caps)) ? caps.MaxPrimitiveCount : 0;
}

// Appends the tube of points P (newest first) with sizes to `out`.
void buildTube(const std::vector<D3DXVECTOR3>& P, const std::vector<float>& sizes, float width,
               std::vector<BillboardVertex>& out) {
    const size_t a = P.size();
    // Fewer than two points make no tube.
    if (a < 2)
        return;
    constexpr D3DCOLOR white = 0xFFFFFFFFu;
    // One ring of four corners per point except the last, which becomes the tip.
    std::vector<BillboardVertex> rings((a - 1) * 4);
    // R is the reference the first frame is built against; each new S1 becomes the reference for
    // the next segment, carrying the frame along the path.
    D3DXVECTOR3 R(0.5f, -0.6f, 0.6f), S1(0, 0, 0), S2(0, 0, 0);
    bool haveFrame = false;
    for (size_t k = 0; k + 1 < a; ++k) {
        const D3DXVECTOR3 step = P[k + 1] - P[k];
        // A repeated point has no direction, so the x axis stands in.
        const D3DXVECTOR3 dir = step == D3DXVECTOR3(0, 0, 0) ? D3DXVECTOR3(1, 0, 0) : unit(step);
        const D3DXVECTOR3 t = cross(dir, R);
        if (!vanishes(t)) {
            S1 = unit(cross(t, dir));
            S2 = unit(cross(dir, S1));
            R = S1;
            haveFrame = true;
        } else if (!haveFrame) {
            // The first direction lies along the reference: any frame round it.
            const D3DXVECTOR3 other = std::fabs(dir.x) < 0.9f ? D3DXVECTOR3(1, 0, 0) : D3DXVECTOR3(0, 1, 0);
            // The double cross product gives a vector perpendicular to dir, since `other` is
            // chosen away from it.
            S1 = unit(cross(cross(dir, other), dir));
            S2 = unit(cross(dir, S1));
            R = S1;
            haveFrame = true;
        } // else: keep the previous S1, S2 (and R) rather than collapse the tube
        const float scale = sizes[k] * width;
        // C falls linearly from 1 at the newest point; with a = 5 the rings get 1, 0.75, 0.5 and
        // 0.25. It scales the radius and is the texture coordinate.
        const float C = 1.0f - float(k) / float(a - 1);
        const D3DXVECTOR3 s1 = S1 * (scale * C), s2 = S2 * (scale * C);
        const D3DXVECTOR3 corner[4] = {P[k] - s1 - s2, P[k] + s1 - s2, P[k] + s1 + s2, P[k] - s1 + s2};
        for (int c = 0; c < 4; ++c)
            rings[k * 4 + c] = {corner[c], white, C, C};
    }
    // Sides between consecutive rings, then the pyramid to the tip; each
    // triangle winds clockwise seen from outside.
    for (size_t l = 0; l + 2 < a; ++l) {
        const BillboardVertex* A = &rings[l * 4];
        const BillboardVertex* B = &rings[(l + 1) * 4];
        for (int c = 0; c < 4; ++c) {
            const int n = (c + 1) % 4;
            out.insert(out.end(), {A[c], A[n], B[c], A[n], B[n], B[c]});
        }
    }
    const BillboardVertex* last = &rings[(a - 2) * 4];
    // The tip has zero radius and texture coordinates 0, continuing C toward the oldest point.
    const BillboardVertex tip{P[a - 1], white, 0.0f, 0.0f};
    for (int c = 0; c < 4; ++c)
        out.insert(out.end(), {last[c], last[(c + 1) % 4], tip});
}

} // namespace

void registerTimePosition(Trails& trails, int32_t index, float time, const D3DXVECTOR3& position) {
    if (std::vector<TrailSample>* samples = trailFor(trails, index, time))
        record(*samples, time, position);
}

void registerTimePositionSizeFactor(Trails& trails, int32_t index, float time, const D3DXVECTOR3& position,
                                    float factor) {
    // The factor lands on whichever sample now holds `time`, whether newly added or replaced.
    if (std::vector<TrailSample>* samples = trailFor(trails, index, time))
        record(*samples, time, position)->sizeFactor = truncateToInt(factor, 1);
}

void setTrailMotion(Trails& trails, const D3DXVECTOR3& motion, float spin) {
    trails.motion = motion;
    trails.spin = spin;
}

// An out-of-range index does nothing; a cleared slot stays in place for reuse.
void eraseTrail(Trails& trails, int32_t index) {
    if (index >= 0 && size_t(index) < trails.trails.size())
        trails.trails[size_t(index)].clear();
}

void trailPoints(const Trails& trails, const std::vector<TrailSample>& samples, float now, int32_t m,
                 float duration, std::vector<D3DXVECTOR3>& positions, std::vector<float>& sizes) {
    positions.clear();
    sizes.clear();
    // With no samples or m of 1 or less the outputs stay empty, so buildTube draws nothing.
    if (samples.empty() || m <= 1)
        return;
    // h runs from now back to now - duration + duration / m, newest first as buildTube expects;
    // now = 10, duration = 2, m = 4 gives 10, 9.5, 9 and 8.5.
    for (int32_t j = m; j >= 1; --j) {
        const float h = now - duration + float(j) * duration / float(m);
        D3DXVECTOR3 p;
        float size;
        // At or after the last sample, and for a time that is not a number
        // (a non-finite now or duration): the last sample alone.
        if (!(h < samples.back().time)) {
            p = samples.back().position;
            size = float(samples.back().sizeFactor);
        } else {
            const auto J = std::upper_bound(samples.begin(), samples.end(), h,
                                            [](float value, const TrailSample& s) { return value < s.time; });
            // Before the first sample the point clamps to it.
            if (J == samples.begin()) {
                p = J->position;
                size = float(J->sizeFactor);
            } else {
                const TrailSample& s0 = *(J - 1);
                const TrailSample& s1 = *J;
                // h lies in [s0.time, s1.time), so g is in [0, 1).
                const float g = (h - s0.time) / (s1.time - s0.time);
                p = s0.position + (s1.position - s0.position) * g;
                size = float(s0.sizeFactor) + (float(s1.sizeFactor) - float(s0.sizeFactor)) * g;
            }
        }
        // Drift and spin about the y axis through the origin grow with age and act on the
        // interpolated point; the newest point (age 0) stays where it was recorded.
        const float age = now - h;
        p = p + trails.motion * age;
        D3DXMATRIX spin;
        D3DXMatrixRotationY(&spin, age * trails.spin);
        D3DXVec3TransformCoord(&p, &p, &spin);
        positions.push_back(p);
        sizes.push_back(size);
    }
}

void drawTrails(Runtime& rt, Trails& trails, float width, float now, int32_t m, float duration) {
    IDirect3DDevice9* device = rt.device;
    // Nothing is drawn for a missing device, fewer than two points, or a non-positive or
    // non-finite duration or time.
    if (!device || m <= 1 || !(duration > 0.0f) || !std::isfinite(duration) || !std::isfinite(now))
        return;
    if (m > kMaxTrailPoints) {
        warnOnce(trails, "point count", m);
        return;
    }
    const size_t limit = maxPrimitives(device);
    std::vector<BillboardVertex> vertices;
    std::vector<D3DXVECTOR3> points;
    std::vector<float> sizes;
    auto flush = [&] {
        if (!vertices.empty()) {
            device->SetFVF(kBillboardVertexFvf);
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices.size() / 3), vertices.data(),
                                    sizeof(BillboardVertex));
        }
        vertices.clear();
    };
    // Exactly the triangle count buildTube makes for m points, worked out above.
    const size_t perTrail = 8 * size_t(m) - 12; // triangles
    for (const std::vector<TrailSample>& samples : trails.trails) {
        if (samples.empty())
            continue;
        // Flushes only when something is already queued, so trails are never split across draw
        // calls.
        if (!vertices.empty() && vertices.size() / 3 + perTrail > limit)
            flush(); // whole trails per call under the device's limit
        // points and sizes are reused for every trail; trailPoints clears them first.
        trailPoints(trails, samples, now, m, duration, points, sizes);
        buildTube(points, sizes, width, vertices);
    }
    flush();
}

void drawTubes(Runtime& rt, const std::vector<std::vector<D3DXVECTOR3>>& points,
               const std::vector<std::vector<float>>& sizes, float width) {
    IDirect3DDevice9* device = rt.device;
    if (!device)
        return;
    const size_t limit = maxPrimitives(device);
    std::vector<BillboardVertex> vertices;
    auto flush = [&] {
        if (!vertices.empty()) {
            device->SetFVF(kBillboardVertexFvf);
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices.size() / 3), vertices.data(),
                                    sizeof(BillboardVertex));
        }
        vertices.clear();
    };
    // Pairs lists up to the shorter of the two; a tube whose sizes don't match its points is
    // skipped.
    for (size_t i = 0; i < points.size() && i < sizes.size(); ++i) {
        if (points[i].size() < 2 || sizes[i].size() != points[i].size())
            continue;
        const size_t triangles = size_t(tubeTriangles(int64_t(points[i].size())));
        if (triangles > limit)
            continue; // the caller checks this before building the points
        if (!vertices.empty() && vertices.size() / 3 + triangles > limit)
            flush();
        buildTube(points[i], sizes[i], width, vertices);
    }
    flush();
}

} // namespace dp

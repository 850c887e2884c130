/*
 * Evaluates keyed paths at a local time: position, up vector and look-at target, plus the last key
 * time and a rescaling of key times. keySegment finds the pair of keys around t and the shaped
 * fraction between them; pathUp and several target modes blend by it. pathPosition repeats the
 * search itself, because its spline also needs the key before the segment. Target modes 1 and 2
 * derive the direction of travel by sampling pathPosition 0.01 s apart.
 */
#include "timeline/path_eval.h"

#include <algorithm>

namespace dp {

namespace {

// The cubic ease 3f² − 2f³: 0 gives 0, 0.5 gives 0.5 and 1 gives 1, with zero slope at both ends.
float smoothStep(float f) { return (3.0f - 2.0f * f) * f * f; }

// The rotation matrix with the given rows and no translation.
D3DXMATRIX frameFromRows(const D3DXVECTOR3& r0, const D3DXVECTOR3& r1, const D3DXVECTOR3& r2) {
    return D3DXMATRIX(r0.x, r0.y, r0.z, 0.0f, r1.x, r1.y, r1.z, 0.0f, r2.x, r2.y, r2.z, 0.0f, 0.0f, 0.0f, 0.0f,
                      1.0f);
}

D3DXVECTOR3 transformCoord(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    D3DXVECTOR3 r;
    D3DXVec3TransformCoord(&r, &v, &m);
    return r;
}

// Unit direction of travel at t; backwards from t - 0.01 within the last 0.01 s.
D3DXVECTOR3 travelDirection(const KeyedPath& path, float t, const D3DXVECTOR3& p) {
    D3DXVECTOR3 d;
    if (lastKeyTime(path) > t + 0.01f)
        d = pathPosition(path, t + 0.01f) - p;
    else
        d = p - pathPosition(path, t - 0.01f);
    return normalize(d);
}

} // namespace

// Finds the first key later than t, and the segment starts at the key before it. Before the first
// key the segment is 0→1 with f = 0; past the last key both ends are the last key. With keys at 0,
// 2 and 4, t = 3 gives a = 1, b = 2 and a raw f of 0.5.
KeySegment keySegment(const KeyedPath& path, float t) {
    const auto& keys = path.keys;
    std::size_t n = keys.size();
    KeySegment s;
    std::size_t i = 0;
    // A NaN t passes every key, because !(t < time) is then always true, so it lands on the last
    // key.
    while (i < n && !(t < keys[i].time))
        ++i;
    if (i < n) {
        s.a = i > 0 ? i - 1 : 0;
        s.b = s.a + 1 == n ? s.a : s.a + 1;
    } else {
        s.a = s.b = n - 1;
    }
    const PathKey& ka = keys[s.a];
    const PathKey& kb = keys[s.b];
    s.f = (s.a != s.b && t > ka.time) ? (t - ka.time) / (kb.time - ka.time) : 0.0f;
    switch (ka.interpolation) {
    case 0:
    case 2:
        break;
    case 1:
        s.f = smoothStep(s.f);
        break;
    // An unknown interpolation value holds key a for the whole segment.
    default:
        s.f = 0.0f;
        break;
    }
    return s;
}

// Uses the same search as keySegment, plus p, the key before a, for the spline's incoming tangent.
// At the start of the list p equals a.
D3DXVECTOR3 pathPosition(const KeyedPath& path, float t) {
    const auto& keys = path.keys;
    std::size_t n = keys.size();
    if (n == 0)
        return defaultKey().position;
    std::size_t i = 0;
    while (i < n && !(t < keys[i].time))
        ++i;
    std::size_t a, b, p;
    if (i < n && n > 1) {
        // i >= 2 means that a = i - 1 has a predecessor. For i of 0 or 1, the segment starts at
        // key 0 with no key before it.
        if (i >= 2) {
            a = i - 1;
            p = a - 1;
        } else {
            a = 0;
            p = 0;
        }
        b = a == n - 1 ? a : a + 1;
    } else {
        a = b = n - 1;
        p = n >= 2 ? n - 2 : 0;
    }
    const PathKey& ka = keys[a];
    const PathKey& kb = keys[b];
    // Interpolation 1 eases the fraction and 2 uses it raw with a Hermite curve. Every other
    // value, including 0, interpolates linearly, whereas keySegment holds key a for unknown
    // values.
    float f = (a != b && t > ka.time) ? (t - ka.time) / (kb.time - ka.time) : 0.0f;
    switch (ka.interpolation) {
    case 1:
        f = smoothStep(f);
        return lerp(ka.position, kb.position, f);
    case 2: {
        // Tangents from the neighbouring keys, as a Catmull-Rom-like spline
        // whose tangents each key can scale.
        D3DXVECTOR3 d = kb.position - ka.position;
        D3DXVECTOR3 din = a == p ? d : ka.position - keys[p].position;
        D3DXVECTOR3 dout = b < n - 1 ? keys[b + 1].position - kb.position : d;
        // Each tangent is the mean of the incoming and outgoing chords, scaled by the key's
        // tangentScale; at either end the missing chord is replaced by the segment itself. With
        // positions x = 0, 2, 6 and scales of 1, segment 0→1 gets ta = (2+2)/2 = 2 and tb =
        // (2+4)/2 = 3.
        D3DXVECTOR3 ta = (din + d) * 0.5f * ka.tangentScale;
        D3DXVECTOR3 tb = (d + dout) * 0.5f * kb.tangentScale;
        D3DXVECTOR3 out;
        D3DXVec3Hermite(&out, &ka.position, &ta, &kb.position, &tb, f);
        return out;
    }
    default:
        return lerp(ka.position, kb.position, f);
    }
}

// With no keys the up vector is +Y.
D3DXVECTOR3 pathUp(const KeyedPath& path, float t) {
    if (path.keys.empty())
        return D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    KeySegment s = keySegment(path, t);
    return lerp(path.keys[s.a].up, path.keys[s.b].up, s.f);
}

D3DXVECTOR3 pathTarget(const KeyedPath& path, float t) {
    const auto& keys = path.keys;
    if (keys.empty())
        return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    // Mode 3 is a fixed point, and mode 4 moves from targetFrom to targetTo over the whole path.
    // Mode 1 looks along the direction of travel, mode 2 applies keyed relative directions, and
    // any other mode blends the keys' own targets.
    switch (path.targetMode) {
    case 3:
        return path.targetFrom;
    case 4: {
        float s = smoothStep(t / lastKeyTime(path)); // not clamped
        return lerp(path.targetFrom, path.targetTo, s);
    }
    case 1: {
        D3DXVECTOR3 p = pathPosition(path, t);
        // One unit ahead of the current position, along the direction of travel.
        return p + travelDirection(path, t, p);
    }
    case 2: {
        // Keyed targets are directions relative to the travel frame; the key
        // frames are blended as rotations.
        D3DXVECTOR3 p = pathPosition(path, t);
        D3DXVECTOR3 d = travelDirection(path, t, p);
        KeySegment s = keySegment(path, t);
        const PathKey& ka = keys[s.a];
        const PathKey& kb = keys[s.b];
        D3DXVECTOR3 u = lerp(ka.up, kb.up, s.f);
        // Its rows are the travel direction, the blended up vector and their cross product.
        D3DXMATRIX travel = frameFromRows(d, u, cross(d, u));
        D3DXVECTOR3 da = normalize(ka.target);
        D3DXVECTOR3 db = normalize(kb.target);
        D3DXMATRIX ra = frameFromRows(da, ka.up, cross(da, u));
        D3DXMATRIX rb = frameFromRows(db, kb.up, cross(db, u));
        D3DXQUATERNION qa, qb, q;
        D3DXQuaternionRotationMatrix(&qa, &ra);
        D3DXQuaternionRotationMatrix(&qb, &rb);
        D3DXQuaternionSlerp(&q, &qa, &qb, smoothStep(s.f));
        D3DXMATRIX r;
        D3DXMatrixRotationQuaternion(&r, &q);
        // Taking (1, 0, 0) through r gives the first row of the blended rotation, which is the
        // blended relative direction. A zero result falls back to +X, meaning straight along the
        // direction of travel.
        D3DXVECTOR3 v = transformCoord(D3DXVECTOR3(1.0f, 0.0f, 0.0f), r);
        if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
            v = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
        return pathPosition(path, t) + transformCoord(v, travel);
    }
    default: {
        KeySegment s = keySegment(path, t);
        return lerp(keys[s.a].target, keys[s.b].target, s.f);
    }
    }
}

float lastKeyTime(const KeyedPath& path) { return path.keys.empty() ? 0.0f : path.keys.back().time; }

// Each key keeps its fraction of the last key time. With last = 4 and offset = 2 the span is 6, so
// a key at 1 moves to 1.5. A span that is not positive, or is NaN, leaves the keys unchanged.
void stretchKeys(KeyedPath& path, float offset) {
    float last = lastKeyTime(path);
    float span = last + offset;
    // A path whose last key is at 0 has no length to scale (0 / 0 would turn
    // every key time into NaN); it stays as it is.
    if (!(span > 0.0f) || last == 0.0f)
        return;
    for (auto& key : path.keys)
        key.time = span * (key.time / last);
}

} // namespace dp

// Vertex access through the one locked-vertex record, and the two
// deformers (sphere map, radial wobble). The layout is fixed (position at
// byte 0, normal at 12, u and v at 24 and 28) but the stride is the mesh's
// own; a field beyond the stride or an index beyond the locked mesh is
// neither read nor written.
#include "core/runtime.h"
#include "graphics/mesh_ops.h"
#include "graphics/mesh_state.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "scene/camera_state.h"
#include "scriptapi/vector_n.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dp {
namespace {

// kU + 8 = 32 is the smallest stride that holds both coordinates. The sphere map checks for it
// before writing.
constexpr UINT kPosition = 0, kNormal = 12, kU = 24;

// Where field `offset` (of `bytes`) of vertex i lies in the locked data, or null.
uint8_t* lockedField(MeshState& state, const MeshHandle& mesh, int32_t i, UINT offset, UINT bytes) {
    LockedVertices& l = state.locked;
    // A negative index, an empty handle or a record that was never locked all yield null. Callers
    // then leave their output unchanged.
    if (!mesh.object || !l.data || i < 0)
        return nullptr;
    const UINT stride = mesh.object->GetNumBytesPerVertex();
    // A field that does not fit inside one vertex is refused. For example, u and v (24 + 8 = 32
    // bytes) do not fit a 24-byte position-and-normal vertex.
    if (offset + bytes > stride)
        return nullptr;
    // The 64-bit product cannot wrap. For example, with stride 32 and offset 24, i = 2 gives at =
    // 88; with 3 vertices locked (96 bytes), 88 + 8 passes and i = 3 fails.
    const uint64_t at = uint64_t(uint32_t(i)) * stride + offset;
    if (at + bytes > l.bytes)
        return nullptr;
    return l.data + at;
}

uint8_t* lockInto(MeshState& state, const MeshHandle& mesh) {
    void* data = nullptr;
    // When the lock fails, the previous record stays as it was and each caller returns.
    if (FAILED(mesh.object->LockVertexBuffer(0, &data)) || !data)
        return nullptr;
    // The MeshRef keeps the mesh alive while the record points into it. The byte count set just
    // below is the bound that lockedField checks.
    state.locked.mesh = MeshRef(mesh.object);
    state.locked.data = static_cast<uint8_t*>(data);
    state.locked.bytes = size_t(mesh.object->GetNumVertices()) * mesh.object->GetNumBytesPerVertex();
    state.locked.released = false;
    state.locked.dirty = false;
    return state.locked.data;
}

void unlockFrom(MeshState& state, const MeshHandle& mesh, int32_t recomputeNormals) {
    mesh.object->UnlockVertexBuffer();
    // The record is marked released only when the unlocked mesh is the recorded one; releasing
    // another mesh leaves it unchanged.
    if (state.locked.mesh.get() == mesh.object) {
        state.locked.released = true;
        state.locked.dirty = false;
    }
    // Only exactly 1 recomputes normals; 2 or -1 do not.
    if (recomputeNormals == 1)
        D3DXComputeNormals(mesh.object, nullptr);
}

// Writes made while the buffer is still locked leave dirty false. Writes made after releaseVertex
// set it, so the data is uploaded before the next draw.
void noteWrite(MeshState& state) {
    if (state.locked.released)
        state.locked.dirty = true;
}

void readVec(const uint8_t* p, D3DXVECTOR3& out) { std::memcpy(&out, p, 12); }

} // namespace

void lockVertex(Runtime& rt, const MeshHandle& mesh) {
    if (mesh.object)
        lockInto(rt.get<MeshState>(), mesh);
}

int32_t getNumVertices(const MeshHandle& mesh) { return mesh.object ? int32_t(mesh.object->GetNumVertices()) : 0; }

void getVertexData(Runtime& rt, const MeshHandle& mesh, VectorN& out) {
    if (!mesh.object)
        return;
    MeshState& state = rt.get<MeshState>();
    const int64_t count = int64_t(mesh.object->GetNumVertices());
    // An owned vector is resized to three floats per vertex (24 vertices give 72). An external one
    // keeps its size.
    if (!out.external && int64_t(out.items.size()) != count * 3)
        out.items.resize(size_t(count * 3), 0.0f);
    for (int32_t v = 0; v < count; ++v) {
        const uint8_t* p = lockedField(state, mesh, v, kPosition, 12);
        // Reading stops at the first position outside the locked data, for example when nothing
        // has been locked.
        if (!p)
            break;
        D3DXVECTOR3 pos;
        readVec(p, pos);
        out.set3(v, pos.x, pos.y, pos.z);
    }
}

void getVertex(Runtime& rt, const MeshHandle& mesh, int32_t i, D3DXVECTOR3& out) {
    if (const uint8_t* p = lockedField(rt.get<MeshState>(), mesh, i, kPosition, 12))
        readVec(p, out);
}

void getNormal(Runtime& rt, const MeshHandle& mesh, int32_t i, D3DXVECTOR3& out) {
    if (const uint8_t* p = lockedField(rt.get<MeshState>(), mesh, i, kNormal, 12))
        readVec(p, out);
}

void setVertex(Runtime& rt, const MeshHandle& mesh, int32_t i, const D3DXVECTOR3& v) {
    MeshState& state = rt.get<MeshState>();
    if (uint8_t* p = lockedField(state, mesh, i, kPosition, 12)) {
        std::memcpy(p, &v, 12);
        noteWrite(state);
    }
}

void setUV(Runtime& rt, const MeshHandle& mesh, int32_t i, float u, float v) {
    MeshState& state = rt.get<MeshState>();
    if (uint8_t* p = lockedField(state, mesh, i, kU, 8)) {
        const float uv[2] = {u, v};
        std::memcpy(p, uv, 8);
        noteWrite(state);
    }
}

void releaseVertex(Runtime& rt, const MeshHandle& mesh, int32_t recomputeNormals) {
    if (mesh.object)
        unlockFrom(rt.get<MeshState>(), mesh, recomputeNormals);
}

void updateSphereEnvMap(Runtime& rt, const MeshHandle& mesh, int32_t recomputeNormals) {
    if (!mesh.object || !rt.device)
        return;
    MeshState& state = rt.get<MeshState>();
    uint8_t* data = lockInto(state, mesh);
    if (!data)
        return;
    D3DXMATRIX world;
    rt.device->GetTransform(D3DTS_WORLD, &world);
    // Only the mesh origin is transformed into world space, so one eye direction d serves every
    // vertex.
    const D3DXVECTOR4 origin(0, 0, 0, 1);
    D3DXVECTOR4 o;
    D3DXVec4Transform(&o, &origin, &world);
    const D3DXVECTOR3& eye = rt.get<CameraState>().cameraEye;
    D3DXVECTOR3 d(eye.x - o.x, eye.y - o.y, eye.z - o.z);
    D3DXVec3Normalize(&d, &d);
    const UINT stride = mesh.object->GetNumBytesPerVertex();
    // Both the normal and the coordinates must lie inside a vertex.
    if (stride >= kU + 8) {
        for (DWORD v = 0; v < mesh.object->GetNumVertices(); ++v) {
            uint8_t* vertex = data + size_t(v) * stride;
            D3DXVECTOR3 n;
            readVec(vertex + kNormal, n);
            const float dn = D3DXVec3Dot(&d, &n);
            // r = d - 2(d·n)n. For d = (0,0,1) and n = (0,0,1), r is (0,0,-1) and both coordinates
            // come out as 0.5.
            D3DXVECTOR3 r(d.x - 2 * dn * n.x, d.y - 2 * dn * n.y, d.z - 2 * dn * n.z);
            D3DXVec3Normalize(&r, &r);
            // Rounding can leave a component a hair outside asin's domain.
            const double rx = std::fmax(-1.0, std::fmin(1.0, double(r.x)));
            const double ry = std::fmax(-1.0, std::fmin(1.0, double(r.y)));
            // asin gives a value in [-π/2, π/2]; dividing by 3.1416 and adding 0.5 maps it to
            // about 0 … 1. For example, r.x = 1 gives roughly 1.
            const float uv[2] = {float(std::asin(rx) / 3.1416 + 0.5), float(std::asin(ry) / 3.1416 + 0.5)};
            std::memcpy(vertex + kU, uv, 8);
        }
    }
    // Unlocking also marks the record released and passes recomputeNormals through unchanged.
    unlockFrom(state, mesh, recomputeNormals);
}

WobbleTerms wobbleTerms(float t) {
    // At t = 0 the terms come to about 0.479, 0.989, 0 and -0.307.
    return {std::sin(0.2 * (double(t) + 0.5) + 0.4), std::cos(0.5 * (double(t) + 0.5) - 0.4), std::sin(0.2 * double(t)),
            std::cos(0.3 * double(t) + 4.4)};
}

namespace {

// Normalises in place; a zero vector stays zero.
inline void normalize3(float& x, float& y, float& z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length > 0) {
        const float inverse = 1.0f / length;
        x *= inverse;
        y *= inverse;
        z *= inverse;
    }
}

} // namespace

namespace {

inline __attribute__((always_inline)) bool wobbleOne(const float p[3], const float v[3], float r, float a, float k1,
                                                     float k2, const WobbleTerms& w, float out[3]) {
    const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    const float q = length / r;
    // Vertices within 0.1 r of the origin are not moved. For example, with r = 2, a length of 0.15
    // gives q = 0.075 and the call returns false.
    if (q <= 0.1f)
        return false;
    float nx = p[0], ny = p[1], nz = p[2];
    normalize3(nx, ny, nz);
    const float ay = std::fabs(ny);
    // For N = (1,0,0): U = (0,1,0), T = (0,0,-1) and S = (0,-1,0). A zero cross product stays zero
    // through normalize3, so it adds no offset along that direction.
    const float uy = 1.0f - ay, uz = ay; // U = (0, 1 - a, a)
    // T = normalize(U x N), S = normalize(T x N)
    float tx = uy * nz - uz * ny, ty = uz * nx, tz = -uy * nx;
    normalize3(tx, ty, tz);
    float sx = ty * nz - tz * ny, sy = tz * nx - tx * nz, sz = tx * ny - ty * nx;
    normalize3(sx, sy, sz);
    // The amplitude grows with q squared: q = 2, r = 1 and a = 0.5 give amp = 2.
    const float amp = q * q * r * a;
    const float fT = float(amp * 0.3 * k1 * w.sinT);
    const float fS = float(amp * (0.2 * k1 * w.cosS + 0.14 * w.sinS + 0.2 * k2 * w.cosK));
    // x is the mean of the rest x and the current x, plus the offset, so successive calls carry
    // part of the earlier x. y and z start from the rest position alone.
    out[0] = (p[0] + v[0]) / 2 + tx * fT + sx * fS;
    out[1] = p[1] + ty * fT + sy * fS;
    out[2] = p[2] + tz * fT + sz * fS;
    return true;
}

} // namespace

bool wobbleVertex(const float p[3], const float v[3], float r, float a, float k1, float k2, const WobbleTerms& w,
                  float out[3]) {
    // This out-of-line entry runs the same arithmetic that radialDeform inlines.
    return wobbleOne(p, v, r, a, k1, k2, w, out);
}

void radialDeform(Runtime& rt, const MeshHandle& mesh, float t, float r, float a, float k1, float k2) {
    if (!mesh.object)
        return;
    MeshState& state = rt.get<MeshState>();
    uint8_t* data = lockInto(state, mesh);
    if (!data)
        return;
    const UINT stride = mesh.object->GetNumBytesPerVertex();
    const DWORD count = mesh.object->GetNumVertices();
    // Rest positions are copied on the first deform of a mesh, keyed by its address. Every later
    // call offsets from them, not from the current positions.
    RestPositions& rest = state.restPositions[mesh.object];
    if (rest.xyz.empty()) {
        rest.mesh = MeshRef(mesh.object);
        rest.xyz.resize(size_t(count) * 3);
        for (DWORD v = 0; v < count; ++v)
            std::memcpy(&rest.xyz[size_t(v) * 3], data + size_t(v) * stride, 12);
    }
    // A wobble that could only produce NaN or infinity (which the x average
    // would then keep for ever) changes nothing.
    const bool usable = r > 0 && std::isfinite(t) && std::isfinite(r) && std::isfinite(a) && std::isfinite(k1) &&
                        std::isfinite(k2);
    if (usable) {
        const WobbleTerms w = wobbleTerms(t);
        // When the vertex count exceeds the stored rest positions, only the first n vertices are
        // deformed.
        const size_t n = std::min<size_t>(count, rest.xyz.size() / 3);
        const float* restXyz = rest.xyz.data();
        for (size_t v = 0; v < n; ++v) {
            uint8_t* vertex = data + v * stride;
            float current[3], out[3];
            std::memcpy(current, vertex, 12);
            // A result that overflowed is not written: the x average would keep it.
            if (wobbleOne(restXyz + v * 3, current, r, a, k1, k2, w, out) &&
                std::isfinite(out[0] + out[1] + out[2]))
                std::memcpy(vertex, out, 12);
        }
    }
    // Normals are never recomputed after a wobble.
    unlockFrom(state, mesh, 0);
}

void getVertices(Runtime& rt, const MeshHandle& mesh, VectorN& inout) {
    if (!mesh.object)
        return;
    MeshState& state = rt.get<MeshState>();
    uint8_t* data = lockInto(state, mesh);
    if (!data)
        return;
    // Once radialDeform has stored rest positions for this mesh, inout is left as it is and the
    // call only locks and unlocks.
    auto it = state.restPositions.find(mesh.object);
    if (it == state.restPositions.end() || it->second.xyz.empty()) {
        const UINT stride = mesh.object->GetNumBytesPerVertex();
        const int64_t count = mesh.object->GetNumVertices();
        // As in getVertexData, an external vector keeps its size.
        if (!inout.external)
            inout.items.resize(size_t(count * 3), 0.0f);
        for (int32_t v = 0; v < count; ++v) {
            float p[3];
            std::memcpy(p, data + size_t(v) * stride, 12);
            inout.set3(v, p[0], p[1], p[2]);
        }
    }
    unlockFrom(state, mesh, 0);
}

} // namespace dp

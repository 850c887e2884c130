// Billboard batches, the custom billboard and thick 3D lines: vertices built
// on the CPU from the camera basis, drawn with DrawPrimitiveUP.
#include "core/runtime.h"
#include "graphics/billboard_ops.h"
#include "graphics/camera_facing.h"
#include "graphics/effect_pass.h"
#include "graphics/float_conversions.h"
#include "graphics/vertex_formats.h"
#include "platform/d3d9/d3d9caps.h"
#include "scene/camera_state.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace dp {
namespace {

// Every vertex built here carries opaque white as its diffuse colour.
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;

// An index past the end reads 0, so angle and selector arrays may be shorter than the batch or
// empty.
float at(std::span<const float> values, size_t i) { return i < values.size() ? values[i] : 0.0f; }

D3DXVECTOR3 transformed(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    // TransformCoord divides by the resulting w, so projective matrices are honoured.
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

// Billboards per DrawPrimitiveUP call under the device's primitive limit.
size_t billboardsPerCall(IDirect3DDevice9* device) {
    // If the caps query fails the limit is 0, which still yields one billboard per call. Each
    // billboard is two triangles, so a limit of 65535 gives 32767 billboards per call.
    D3DCAPS9 caps{};
    const DWORD limit = SUCCEEDED(device->GetDeviceCaps(&caps)) ? caps.MaxPrimitiveCount : 0;
    return std::max<size_t>(1, limit / 2);
}

// A texture rectangle from (u0, v0) to (u1, v1).
struct Cell {
    float u0, v0, u1, v1;
};

// The texture window of the billboard drawn k-th.
Cell atlasCell(int32_t kind, float selector) {
    // For the 2 x 2 atlas: selector 0.3 goes to the top-right cell, 1.5 to the bottom-left, and 7
    // to the bottom-right.
    if (kind == 4) {
        if (selector <= 0.0f)
            return {0.0f, 0.0f, 0.5f, 0.5f};
        if (selector <= 1.0f)
            return {0.5f, 0.0f, 1.0f, 0.5f};
        if (selector <= 2.0f)
            return {0.0f, 0.5f, 0.5f, 1.0f};
        return {0.5f, 0.5f, 1.0f, 1.0f};
    }
    if (kind == 9) {
        // The selector is truncated to a cell in row-major order; for example, 5 gives column
        // 0.6666 and row 0.3333. Any cell outside 0..8 falls back to the top-left cell.
        const int32_t cell = truncateToInt(selector, 0);
        const float column = (cell == 1 || cell == 4 || cell == 7)   ? 0.3333f
                             : (cell == 2 || cell == 5 || cell == 8) ? 0.6666f
                                                                     : 0.0f;
        const float row = (cell >= 3 && cell <= 5) ? 0.3333f : (cell >= 6 && cell <= 8) ? 0.6666f : 0.0f;
        return {column, row, column + 0.33333f, row + 0.33333f};
    }
    return {0.0f, 0.0f, 1.0f, 1.0f};
}

// Squared distances to the eye, NaN counted as farthest.
float sortKey(const D3DXVECTOR3& p, const D3DXVECTOR3& eye) {
    // Squared length keeps the same order as true distance without a square root.
    const D3DXVECTOR3 d = p - eye;
    const float key = D3DXVec3LengthSq(&d);
    return std::isnan(key) ? INFINITY : key;
}

} // namespace

void drawBillboards(Runtime& rt, const BillboardBatch& batch) {
    IDirect3DDevice9* device = rt.device;
    // Integer division drops a trailing partial triple; for example, 10 floats give 3 billboards.
    const size_t n = batch.positions.size() / 3;
    if (!device || n == 0)
        return;
    D3DXMATRIX saved;
    // The saved world transform both moves the positions into world space and is put back at the
    // end.
    device->GetTransform(D3DTS_WORLD, &saved);

    std::vector<D3DXVECTOR3> world(n);
    for (size_t i = 0; i < n; ++i)
        world[i] = transformed(D3DXVECTOR3(&batch.positions[3 * i]), saved);

    std::vector<uint32_t> order(n);
    // Order starts as 0..n-1. The stable sort keeps ties in array order, and comparing with > puts
    // larger keys, which are farther, first.
    std::iota(order.begin(), order.end(), 0u);
    if (batch.sort != 0) {
        const D3DXVECTOR3 eye = rt.get<CameraState>().cameraEye;
        std::vector<float> keys(n);
        for (size_t i = 0; i < n; ++i)
            keys[i] = sortKey(world[i], eye);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] > keys[b]; });
    }

    D3DXMATRIX orientation = billboardOrientation(fudgedBasis(cameraBasis(rt.get<CameraState>()), rt.get<BillboardFudge>()));
    D3DXMATRIX scaling, M;
    D3DXMatrixScaling(&scaling, batch.size, batch.size, batch.size);
    // Row vectors are used, so a local corner is first turned to face the camera, then scaled
    // uniformly by size.
    D3DXMatrixMultiply(&M, &orientation, &scaling);

    // Corners c0..c3 through M. Without angles they are the same for every
    // billboard (G = M * Translation(p) only adds p), so they are made once.
    const D3DXVECTOR3 local[4] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    D3DXVECTOR3 shared[4];
    for (int c = 0; c < 4; ++c)
        shared[c] = transformed(local[c], M);

    const size_t perCall = billboardsPerCall(device);
    std::vector<BillboardVertex> vertices;
    vertices.reserve(std::min(n, perCall) * 6);

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The positions were already moved into world space above, so identity keeps the device from
    // applying the world transform a second time.
    device->SetTransform(D3DTS_WORLD, &identity);
    {
        EffectPassScope pass(device, batch.effect);
        device->SetFVF(kBillboardVertexFvf);
        for (size_t k = 0; k < n; ++k) {
            const uint32_t i = order[k];
            D3DXVECTOR3 corner[4];
            // G = turn * M, so each square is first spun in its own plane by its angle and only
            // then faced toward the camera.
            if (batch.angles) {
                D3DXMATRIX turn, G;
                D3DXMatrixRotationZ(&turn, at(*batch.angles, i));
                D3DXMatrixMultiply(&G, &turn, &M);
                for (int c = 0; c < 4; ++c)
                    corner[c] = transformed(local[c], G) + world[i];
            } else {
                for (int c = 0; c < 4; ++c)
                    corner[c] = shared[c] + world[i];
            }
            const Cell cell = atlasCell(batch.atlasKind, at(batch.selectors, k));
            const BillboardVertex v[4] = {{corner[0], kWhite, cell.u0, cell.v0},
                                          {corner[1], kWhite, cell.u1, cell.v0},
                                          {corner[2], kWhite, cell.u0, cell.v1},
                                          {corner[3], kWhite, cell.u1, cell.v1}};
            // Six vertices per billboard: triangles c0 c1 c2 and c2 c1 c3, both wound the same
            // way.
            vertices.insert(vertices.end(), {v[0], v[1], v[2], v[3], v[2], v[1]});
            // Flushes when a call is full or at the last billboard. With n = 5 and perCall = 2,
            // draws happen after k = 1, 3 and 4, with 4, 4 and 2 triangles.
            if (vertices.size() == perCall * 6 || k + 1 == n) {
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices.size() / 3), vertices.data(),
                                        sizeof(BillboardVertex));
                vertices.clear();
            }
        }
        device->SetTransform(D3DTS_WORLD, &saved);
    }
}

void drawCustomBillboard(Runtime& rt, const D3DXVECTOR3& position, float size, const D3DXVECTOR3& r0,
                         const D3DXVECTOR3& re, const D3DXVECTOR3& t0, const D3DXVECTOR3& te,
                         EffectPassTarget* effect) {
    IDirect3DDevice9* device = rt.device;
    if (!device)
        return;
    D3DXMATRIX saved;
    device->GetTransform(D3DTS_WORLD, &saved);
    const D3DXVECTOR3 p = transformed(position, saved);
    const D3DXMATRIX orientation =
        billboardOrientation(fudgedBasis(cameraBasis(rt.get<CameraState>()), rt.get<BillboardFudge>()));
    D3DXMATRIX scaling, translation, placed, world;
    D3DXMatrixScaling(&scaling, size, size, size);
    D3DXMatrixTranslation(&translation, p.x, p.y, p.z);
    D3DXMatrixMultiply(&placed, &scaling, &translation);
    // world = orientation * scaling * translation: corners are turned to face, scaled by size,
    // then moved to p.
    D3DXMatrixMultiply(&world, &orientation, &placed);

    // Only x and y matter; for example, r0 = (-1, -1) with re = (2, 2) gives a square from -1 to
    // 1.
    const float x0 = r0.x, y0 = r0.y, x1 = r0.x + re.x, y1 = r0.y + re.y;
    const float u0 = t0.x, v0 = t0.y, u1 = t0.x + te.x, v1 = t0.y + te.y;
    const BillboardVertex fan[4] = {{transformed({x0, y0, 0}, world), kWhite, u0, v0},
                                    {transformed({x1, y0, 0}, world), kWhite, u1, v0},
                                    {transformed({x1, y1, 0}, world), kWhite, u1, v1},
                                    {transformed({x0, y1, 0}, world), kWhite, u0, v1}};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    {
        EffectPassScope pass(device, effect);
        device->SetFVF(kBillboardVertexFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof(BillboardVertex));
    }
    // Restored after the effect scope has closed, whereas drawBillboards restores it inside that
    // scope.
    device->SetTransform(D3DTS_WORLD, &saved);
}

void draw3DLine(Runtime& rt, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float width) {
    IDirect3DDevice9* device = rt.device;
    if (!device)
        return;
    const CameraBasis basis = cameraBasis(rt.get<CameraState>());
    const D3DXVECTOR3 d = a - b;
    // The projection of v on n, zero when n has no length.
    auto projection = [](const D3DXVECTOR3& v, const D3DXVECTOR3& n) {
        const float nn = D3DXVec3Dot(&n, &n);
        return nn > 0.0f ? n * (D3DXVec3Dot(&v, &n) / nn) : D3DXVECTOR3(0, 0, 0);
    };
    // Keeping only the s and u parts of d removes its component along the view, leaving its
    // direction on screen. A line pointing straight at the camera gives zero here, so w is zero
    // and the strip has no width.
    const D3DXVECTOR3 side = projection(d, basis.s) + projection(d, basis.u);
    D3DXVECTOR3 across;
    D3DXVec3Cross(&across, &side, &basis.f);
    const D3DXVECTOR3 w = safeNormalize(across) * width;

    // 11 sample points, each with two vertices, make 22 vertices, which the strip draws as 20
    // triangles.
    BillboardVertex strip[22];
    for (int k = 0; k <= 10; ++k) {
        const float t = float(k) * 0.1f;
        // The last pair is placed on a itself, because b + d * 1 need not equal a after rounding.
        const D3DXVECTOR3 p = k == 10 ? a : b + d * t;
        // u and v are both t, so texture coordinates run along the diagonal from (0, 0) at b to
        // (1, 1) at a.
        const float uv = k == 10 ? 1.0f : t;
        strip[2 * k] = {p - w, kWhite, uv, uv};
        strip[2 * k + 1] = {p + w, kWhite, uv, uv};
    }
    // The world transform is left untouched, so the line is drawn in whatever world is currently
    // set.
    device->SetFVF(kBillboardVertexFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 20, strip, sizeof(BillboardVertex));
}

} // namespace dp

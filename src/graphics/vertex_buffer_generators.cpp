// The six generators: vertices built on the CPU, copied once into a
// write-only default-pool buffer, and a record saying how to draw them.
#include "core/runtime.h"
#include "graphics/resource_handles.h"
#include "graphics/vertex_buffer_ops.h"
#include "graphics/vertex_formats.h"
#include "platform/d3d9/d3d9caps.h"
#include "script/script_host.h"
#include "scriptapi/vector_n.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace dp {
namespace {

// Larger buffers are refused: no generated geometry needs them, and a
// hostile size should not exhaust video memory.
constexpr uint64_t kMaxBufferBytes = 256ull << 20;

// The layout a generator asks for; the buffer itself is added by makeBuffer.
struct RecordShape {
    uint32_t fvf;
    D3DPRIMITIVETYPE primitiveType;
    uint32_t primitiveCount;
    int32_t subsetCount;
    int32_t subsetStride;
    bool textured;
};

void refuse(const std::string& generator, const char* why) {
    std::fprintf(stderr, "%s: %s; the vertex buffer stays empty\n", generator.c_str(), why);
}

template <class Vertex>
VertexBufferHandle makeBuffer(Runtime& rt, const std::string& generator, const std::vector<Vertex>& vertices,
                              const RecordShape& shape) {
    VertexBufferHandle handle;
    IDirect3DDevice9* device = rt.device;
    if (!device)
        return handle;
    const uint64_t bytes = uint64_t(vertices.size()) * sizeof(Vertex);
    if (bytes == 0 || bytes > kMaxBufferBytes) {
        refuse(generator, "the buffer would be empty or larger than 256 MiB");
        return handle;
    }
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (FAILED(device->CreateVertexBuffer(UINT(bytes), D3DUSAGE_WRITEONLY, shape.fvf, D3DPOOL_DEFAULT, &buffer,
                                          nullptr)) ||
        !buffer) {
        refuse(generator, "the device cannot create the vertex buffer");
        return handle;
    }
    void* target = nullptr;
    if (FAILED(buffer->Lock(0, 0, &target, 0)) || !target) {
        buffer->Release();
        refuse(generator, "the vertex buffer cannot be locked");
        return handle;
    }
    std::memcpy(target, vertices.data(), size_t(bytes));
    buffer->Unlock();

    auto* record = new VertexBufferData;
    record->vertexBuffer = buffer;
    record->fvf = shape.fvf;
    record->primitiveType = shape.primitiveType;
    record->primitiveCount = shape.primitiveCount;
    record->subsetCount = shape.subsetCount;
    record->subsetStride = shape.subsetStride;
    record->stride = sizeof(Vertex);
    record->textured = shape.textured;
    bindCreated(rt, handle, record);
    return handle;
}

constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;

LitVertex lit(float x, float y, float z, const D3DXVECTOR3& normal, float u, float v) {
    return LitVertex{D3DXVECTOR3(x, y, z), normal, kWhite, u, v};
}

DWORD maxPrimitiveCount(IDirect3DDevice9* device) {
    D3DCAPS9 caps{};
    if (!device || FAILED(device->GetDeviceCaps(&caps)))
        return 0;
    return caps.MaxPrimitiveCount;
}

std::string planeName(int32_t columns, int32_t rows) {
    return "createMeshPlane(" + std::to_string(columns) + ", " + std::to_string(rows) + ")";
}

} // namespace

VertexBufferHandle createTexturedQuad(Runtime& rt) {
    const D3DXVECTOR3 n(0, 0, 1);
    const std::vector<LitVertex> v = {lit(-1, -1, 0, n, 0, 0), lit(1, -1, 0, n, 1, 0), lit(-1, 1, 0, n, 0, 1),
                                      lit(1, 1, 0, n, 1, 1)};
    return makeBuffer(rt, "createTexturedQuad", v, {kLitVertexFvf, D3DPT_TRIANGLESTRIP, 2, 1, 0, true});
}

VertexBufferHandle createTexturedQuad2D(Runtime& rt, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Summed as integers before conversion; in 64 bits so that no sum overflows.
    const float l = float(x), t = float(y);
    const float r = float(int64_t(x) + width), b = float(int64_t(y) + height);
    const std::vector<ScreenVertex> v = {
        {l, t, 0, 1, 0, 0}, {r, t, 0, 1, 1, 0}, {l, b, 0, 1, 0, 1}, {r, b, 0, 1, 1, 1}};
    return makeBuffer(rt, "createTexturedQuad2D", v, {kScreenVertexFvf, D3DPT_TRIANGLESTRIP, 2, 1, 0, true});
}

VertexBufferHandle createTexturedCube(Runtime& rt) {
    // Per face: where the in-plane coordinates (a, b) and the fixed one go,
    // and the outward normal. The generator writes no texture coordinates.
    struct Face {
        int a, b, fixedAxis;
        float fixedValue;
        D3DXVECTOR3 normal;
    };
    const Face faces[6] = {{0, 1, 2, 0, {0, 0, -1}}, {2, 1, 0, 0, {-1, 0, 0}}, {0, 1, 2, 1, {0, 0, 1}},
                           {2, 1, 0, 1, {1, 0, 0}},  {0, 2, 1, 0, {0, -1, 0}}, {0, 2, 1, 1, {0, 1, 0}}};
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    std::vector<LitVertex> v;
    v.reserve(24);
    for (const Face& face : faces) {
        for (const auto& c : corners) {
            float p[3];
            p[face.a] = c[0];
            p[face.b] = c[1];
            p[face.fixedAxis] = face.fixedValue;
            v.push_back(lit(p[0], p[1], p[2], face.normal, 0, 0));
        }
    }
    return makeBuffer(rt, "createTexturedCube", v, {kLitVertexFvf, D3DPT_TRIANGLESTRIP, 2, 6, 4, true});
}

VertexBufferHandle createMeshPlane(Runtime& rt, int32_t columns, int32_t rows, const std::string& scriplet,
                                   const std::string& function) {
    const int64_t w = columns, h = rows;
    if (w <= 0 || h <= 0) {
        refuse(planeName(columns, rows), "columns and rows must be positive");
        return {};
    }
    // Everything counted in 64 bits; the grid's float count must also fit
    // the int32 size of a vectorN view, and w + 1, h + 1 the script's ints.
    const int64_t points = (w + 1) * (h + 1);
    const int64_t stripVertices = 2 * w + 2;
    const int64_t vertexCount = stripVertices * h;
    if (uint64_t(vertexCount) * sizeof(LitVertex) > kMaxBufferBytes || 3 * points > INT32_MAX) {
        refuse(planeName(columns, rows), "the plane would need more than 256 MiB of vertices");
        return {};
    }
    if (uint64_t(2 * w) > maxPrimitiveCount(rt.device)) {
        refuse(planeName(columns, rows), "a row has more triangles than the device draws in one call");
        return {};
    }

    std::vector<float> grid(size_t(3 * points), 0.0f);
    if (!scriplet.empty() && rt.scriptHost) {
        VectorN view = VectorN::view(grid.data(), int32_t(grid.size()));
        callScripletFunctionWithData(*rt.scriptHost, function, scriplet, &view, int(w + 1), int(h + 1), "vectorN");
    }

    // The grid index of position (i, g): i * (w + 1) + g as data sets were
    // made with; that only stays inside the grid while w <= h, so wider
    // planes use i * (h + 1) + g, which maps the grid one to one.
    const int64_t columnStep = w <= h ? w + 1 : h + 1;
    const float fw = float(w), fh = float(h);
    std::vector<LitVertex> v(static_cast<size_t>(vertexCount));
    for (int64_t j = 0; j < h; ++j) {
        LitVertex* strip = &v[size_t(j * stripVertices)];
        for (int64_t i = 0; i <= w; ++i) {
            for (int64_t k = 0; k < 2; ++k) {
                const int64_t g = j + k;
                const float* d = &grid[size_t(3 * (i * columnStep + g))];
                LitVertex& out = strip[2 * i + k];
                out.position = D3DXVECTOR3((float(i) + d[0]) / fw, (float(g) + d[1]) / fw, d[2] / fh);
                out.normal = D3DXVECTOR3(0, 0, 0);
                out.colour = kWhite;
                out.u = out.position.x;
                out.v = out.position.y;
            }
        }
        for (int64_t i = 0; i < w; ++i) {
            const D3DXVECTOR3 &pa = strip[2 * i].position, &pb = strip[2 * i + 1].position;
            const D3DXVECTOR3 &pc = strip[2 * i + 2].position, &pd = strip[2 * i + 3].position;
            D3DXVECTOR3 e1 = pc - pa, e2 = pb - pa, n;
            D3DXVec3Cross(&n, &e1, &e2);
            D3DXVec3Normalize(&strip[2 * i].normal, &n);
            e1 = pc - pb;
            e2 = pd - pb;
            D3DXVec3Cross(&n, &e1, &e2);
            D3DXVec3Normalize(&strip[2 * i + 1].normal, &n);
        }
    }
    return makeBuffer(rt, planeName(columns, rows), v,
                      {kLitVertexFvf, D3DPT_TRIANGLESTRIP, uint32_t(2 * w), int32_t(h), int32_t(stripVertices), true});
}

VertexBufferHandle createAxis(Runtime& rt) {
    const std::vector<LineVertex> v = {{{-1, 0, 0}, 0xFF0000FFu}, {{1, 0, 0}, 0xFF0000FFu}, {{0, -1, 0}, kWhite},
                                       {{0, 1, 0}, kWhite},       {{0, 0, -1}, kWhite},      {{0, 0, 1}, kWhite}};
    return makeBuffer(rt, "createAxis", v, {kLineVertexFvf, D3DPT_LINELIST, 3, 1, 0, false});
}

} // namespace dp

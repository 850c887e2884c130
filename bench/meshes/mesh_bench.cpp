// Mesh loading and deforming.
//
// Load: a 65,536-vertex mesh (positions, normals, texture coordinates, a
// 256 x 256 grid) written as text and as binary, loaded into a mesh on the
// trace device; against one std::from_chars pass over the text's numbers
// (goal: at most twice that) and a memcpy of the binary file's bytes.
// Wobble: radialDeform on 20,000 vertices against a plain loop of the same
// formula over an array (goal: at most 1.3 times).
#include "bench_devices.h"
#include "core/runtime.h"
#include "graphics/mesh_ops.h"
#include "graphics/mesh_state.h"
#include "graphics/resource_handles.h"
#include "platform/d3d9/trace/trace_device.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/xfile/xfile_writer.h"
#include "x_fixtures.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Created on the first call and kept in a function-local static, so every benchmark here loads
// into the same 64 x 64 trace device; nothing in this file releases it.
dp::TraceDevice* traceDevice() {
    static dp::TraceDevice* device = dp::bench::makeQuietTraceDevice(64, 64);
    return device;
}

// Lays out side x side vertices row by row and (side - 1)^2 quads: side 256 gives 65,536 vertices
// and 65,025 quads, side 142 gives 20,164 vertices and 19,881 quads.
dp::xfile::Document gridDocument(int side) {
    using namespace dp::xtest;
    std::vector<V3> positions, normals;
    std::vector<std::pair<float, float>> uv;
    std::vector<std::vector<uint32_t>> faces;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Both fractions run from 0 at the first column or row to 1 at the last, so side must
            // be at least 2 to keep the divisor nonzero.
            const float fx = float(x) / float(side - 1), fy = float(y) / float(side - 1);
            // x and z span -5 to 5, and 6.283 is about 2π, so the height makes one sine period
            // along x and one cosine period along z.
            positions.push_back({fx * 10 - 5, std::sin(fx * 6.283f) * std::cos(fy * 6.283f), fy * 10 - 5});
            normals.push_back({0.1f * fx, 0.99f, 0.1f * fy});
            uv.push_back({fx, fy});
        }
    // Each quad lists (x, y), the vertex below it, that one's right neighbour, then (x + 1, y); at
    // side 256 the first quad is {0, 256, 257, 1}.
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const uint32_t a = uint32_t(y * side + x);
            faces.push_back({a, a + uint32_t(side), a + uint32_t(side) + 1, a + 1});
        }
    Object m = mesh("Grid", positions, faces);
    m.children.push_back(meshNormals(normals, faces));
    m.children.push_back(textureCoords(uv));
    dp::xfile::Document doc;
    doc.objects.push_back(std::move(m));
    return doc;
}

// The document and both encodings are all built on the first call, whichever encoding is asked
// for, so the timed loops never pay for writing; the two files differ only in encoding.
const std::vector<uint8_t>& gridFile(dp::xfile::Encoding e) {
    static const dp::xfile::Document doc = gridDocument(256);
    static const std::vector<uint8_t> text = dp::xfile::writeXFile(doc, {dp::xfile::Encoding::Text, 32, false});
    static const std::vector<uint8_t> binary = dp::xfile::writeXFile(doc, {dp::xfile::Encoding::Binary, 32, false});
    return e == dp::xfile::Encoding::Text ? text : binary;
}

void loadMesh(benchmark::State& state, dp::xfile::Encoding e) {
    const std::vector<uint8_t>& file = gridFile(e);
    for (auto _ : state) {
        ID3DXMesh* mesh = nullptr;
        DWORD materials = 0;
        D3DXLoadMeshFromXInMemory(file.data(), DWORD(file.size()), D3DXMESH_SYSTEMMEM, traceDevice(), nullptr,
                                  nullptr, nullptr, &materials, &mesh);
        // 65,536 is the 256 x 256 grid; a missing mesh or a wrong count marks the run as failed
        // rather than timing a partial load.
        if (!mesh || mesh->GetNumVertices() != 65536)
            state.SkipWithError("load failed");
        if (mesh)
            mesh->Release();
    }
    // Bytes per second over the file size, the same measure the from_chars and memcpy floors
    // report, so their rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

void BM_LoadTextX(benchmark::State& state) { loadMesh(state, dp::xfile::Encoding::Text); }
void BM_LoadBinaryX(benchmark::State& state) { loadMesh(state, dp::xfile::Encoding::Binary); }

// The floor for the text file: every number parsed once, nothing kept.
void BM_FromCharsPassOverText(benchmark::State& state) {
    const std::vector<uint8_t>& file = gridFile(dp::xfile::Encoding::Text);
    // Skips the 16-byte header so its digits are not parsed as data.
    const char* begin = reinterpret_cast<const char*>(file.data()) + 16;
    const char* end = reinterpret_cast<const char*>(file.data()) + file.size();
    for (auto _ : state) {
        double sum = 0;
        size_t count = 0;
        for (const char* p = begin; p < end;) {
            // A number starts only at a digit or minus sign; every other byte is stepped over one
            // at a time.
            if ((*p >= '0' && *p <= '9') || *p == '-') {
                double v;
                const auto r = std::from_chars(p, end, v);
                sum += v;
                ++count;
                // Resumes just past the parsed number, so none of its digits is parsed twice.
                p = r.ptr;
            } else {
                ++p;
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

void BM_MemcpyOfBinary(benchmark::State& state) {
    const std::vector<uint8_t>& file = gridFile(dp::xfile::Encoding::Binary);
    // Allocated once outside the loop, so only the copy itself is timed.
    std::vector<uint8_t> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the copied bytes count as written memory so the memcpy cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

constexpr int kWobbleSide = 142; // 20,164 vertices

// Loads a fresh binary 142 x 142 grid once and times only radialDeform; its arguments 4.0, 0.3,
// 1.0 and 0.5 match r, a, k1 and k2 in the plain loop.
void BM_RadialDeform(benchmark::State& state) {
    dp::Runtime rt;
    rt.device = traceDevice();
    const std::vector<uint8_t> file =
        dp::xfile::writeXFile(gridDocument(kWobbleSide), {dp::xfile::Encoding::Binary, 32, false});
    ID3DXMesh* mesh = nullptr;
    DWORD materials = 0;
    D3DXLoadMeshFromXInMemory(file.data(), DWORD(file.size()), D3DXMESH_SYSTEMMEM, rt.device, nullptr, nullptr,
                              nullptr, &materials, &mesh);
    dp::MeshHandle handle;
    dp::bindCreated(rt, handle, mesh);
    float t = 0;
    for (auto _ : state) {
        dp::radialDeform(rt, handle, t, 4.0f, 0.3f, 1.0f, 0.5f);
        // Time advances 0.016 a call, as in the plain loop, so each call sees a new phase.
        t += 0.016f;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh->GetNumVertices());
}

// The formula written out plainly over float arrays (rest and current
// positions), with the time terms computed once per call as any plain
// implementation would.
void BM_PlainWobbleLoop(benchmark::State& state) {
    const dp::xfile::Document doc = gridDocument(kWobbleSide);
    const std::vector<double>& numbers = doc.objects[0].numbers;
    // The first object's numbers begin with the vertex count followed by x, y, z triples, which is
    // the layout this copy reads.
    const size_t count = size_t(numbers[0]);
    std::vector<float> rest(count * 3), current(count * 3);
    for (size_t i = 0; i < count * 3; ++i)
        rest[i] = current[i] = float(numbers[1 + i]);
    const float r = 4.0f, a = 0.3f, k1 = 1.0f, k2 = 0.5f;
    float t = 0;
    for (auto _ : state) {
        const double s1 = std::sin(0.2 * (t + 0.5) + 0.4), c1 = std::cos(0.5 * (t + 0.5) - 0.4),
                     s2 = std::sin(0.2 * t), c2 = std::cos(0.3 * t + 4.4);
        for (size_t v = 0; v < count; ++v) {
            const float* p = &rest[v * 3];
            float* c = &current[v * 3];
            const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            const float q = len / r;
            // Vertices within 0.1 r (0.4 units) of the origin keep their current position; for
            // example (0.2, 0, 0.2) has length 0.28 and q 0.07.
            if (q <= 0.1f)
                continue;
            const float nx = p[0] / len, ny = p[1] / len, nz = p[2] / len;
            const float ay = std::fabs(ny);
            // Up blends from (0, 1, 0) toward (0, 0, 1) by |ny|, then t = up x n and s = t x n,
            // each normalised; for n = (1, 0, 0) this gives t = (0, 0, -1) and s = (0, -1, 0).
            const float ux = 0, uy = 1 - ay, uz = ay;
            float tx = uy * nz - uz * ny, ty = uz * nx - ux * nz, tz = ux * ny - uy * nx;
            const float tl = std::sqrt(tx * tx + ty * ty + tz * tz);
            tx /= tl, ty /= tl, tz /= tl;
            float sx = ty * nz - tz * ny, sy = tz * nx - tx * nz, sz = tx * ny - ty * nx;
            const float sl = std::sqrt(sx * sx + sy * sy + sz * sz);
            sx /= sl, sy /= sl, sz /= sl;
            // Amplitude grows with q squared: at length 8, q is 2 and amp is 2 x 2 x 4 x 0.3 =
            // 4.8.
            const float amp = q * q * r * a;
            const float fT = float(amp * 0.3 * k1 * s1);
            const float fS = float(amp * (0.2 * k1 * c1 + 0.14 * s2 + 0.2 * k2 * c2));
            // Only x averages the rest and current positions before the offset; y and z are the
            // rest position plus the offset.
            c[0] = (p[0] + c[0]) / 2 + tx * fT + sx * fS;
            c[1] = p[1] + ty * fT + sy * fS;
            c[2] = p[2] + tz * fT + sz * fS;
        }
        benchmark::DoNotOptimize(current.data());
        t += 0.016f;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

} // namespace

BENCHMARK(BM_LoadTextX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCharsPassOverText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinaryX)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyOfBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RadialDeform)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainWobbleLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

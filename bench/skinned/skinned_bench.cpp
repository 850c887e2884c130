// 50 draws per frame of a generated 12,000-vertex, 24-bone tentacle (four
// influences, a looping 2 s set) at 320 x 240 on the GL device:
//  - BM_DeviceBlending: CSkinMesh9::draw, the player's path (world matrices
//    0..k, VERTEXBLEND k, a DrawSubset per combination, static buffers);
//  - BM_RawGlBlending: the same blended vertex and index data in GL buffers,
//    one prebuilt four-matrix blending program, the same combinations, bone
//    matrices from plain key-interpolation loops: the floor;
//  - BM_CpuSkinningDrawUP: the alternative not taken, every vertex skinned
//    on the CPU and drawn with DrawIndexedPrimitiveUP.
// Each draw is at its own animation time and world, as a scene of many
// characters would be.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_devices.h"
#include "core/runtime.h"
#include "graphics/skinned_mesh.h"
#include "platform/d3dx9/xfile/xfile_writer.h"
#include "tools/tentacle/tentacle.h"

namespace {

// The render target size, which is also the aspect ratio for the projection and the size of the GL
// framebuffer.
constexpr int kWidth = 320, kHeight = 240;
constexpr int kDrawsPerFrame = 50;
constexpr float kFrameStep = 1.0f / 60.0f;

dp::tentacle::Shape benchShape() {
    dp::tentacle::Shape s;
    s.rings = 300;
    // 39 sides plus the seam column make 40 columns; 40 × 300 rings = 12,000 vertices.
    s.sides = 39; // 40 columns with the seam: 12,000 vertices
    s.bones = 24;
    s.length = 6.0f;
    return s;
}

// Must use the same eye, target and projection as setUpDevice, so the raw GL path sees what the
// device paths see.
D3DXMATRIX viewProjection() {
    D3DXMATRIX view, proj, out;
    const D3DXVECTOR3 eye(0, 3, -14), at(0, 3, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 0.9f, float(kWidth) / float(kHeight), 0.1f, 100.0f);
    D3DXMatrixMultiply(&out, &view, &proj);
    return out;
}

// Draw i's world: the tentacles in a row.
D3DXMATRIX worldOf(int i) {
    D3DXMATRIX m;
    // i % 10 sets x from -7.2 to 7.2 in 1.6 steps, and each row of ten rises 0.2 and moves back
    // 1.5; for example, i = 23 gives (-2.4, -0.6, 3.0).
    D3DXMatrixTranslation(&m, float(i % 10) * 1.6f - 7.2f, float(i / 10) * 0.2f - 1.0f, float(i / 10) * 1.5f);
    return m;
}

void setUpDevice(IDirect3DDevice9* d) {
    D3DXMATRIX view, proj;
    const D3DXVECTOR3 eye(0, 3, -14), at(0, 3, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 0.9f, float(kWidth) / float(kHeight), 0.1f, 100.0f);
    d->SetTransform(D3DTS_VIEW, &view);
    d->SetTransform(D3DTS_PROJECTION, &proj);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0.3f, -0.5f, 0.8f};
    d->SetLight(0, &light);
    d->LightEnable(0, TRUE);
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    // A dim grey ambient light on top of the single directional light.
    d->SetRenderState(D3DRS_AMBIENT, 0xFF202020);
}

// The bone chain's rotation keys, read straight from the generated
// document, and plain loops that pose it.
struct Chain {
    struct Key {
        double tick;
        // Negating x, y and z of the stored quaternion conjugates it, so pose() can use the keys
        // directly.
        D3DXQUATERNION q; // already unconjugated
    };
    std::vector<std::vector<Key>> keys; // per bone
    // Bone b's offset is a translation of -b × segment in y.
    std::vector<D3DXMATRIX> offsets;
    float segment = 0;
    double periodTicks = 0;

    explicit Chain(const dp::xfile::Document& doc, const dp::tentacle::Shape& shape) {
        // 6.0 / 24 bones = 0.25 units per bone.
        segment = shape.length / float(shape.bones);
        keys.resize(size_t(shape.bones));
        offsets.resize(size_t(shape.bones));
        for (int b = 0; b < shape.bones; ++b)
            D3DXMatrixTranslation(&offsets[size_t(b)], 0, -float(b) * segment, 0);
        // Each child of an AnimationSet is taken as one bone's animation, in bone order. Its
        // second child holds the count at numbers[1], then six numbers per key: the tick, an
        // unread value, then w, x, y, z.
        for (const auto& o : doc.objects) {
            if (o.type != "AnimationSet")
                continue;
            for (size_t b = 0; b < o.children.size(); ++b) {
                const auto& numbers = o.children[b].children[1].numbers;
                const size_t count = size_t(numbers[1]);
                for (size_t k = 0; k < count; ++k) {
                    const double* v = &numbers[2 + k * 6];
                    keys[b].push_back({v[0], D3DXQUATERNION(float(-v[3]), float(-v[4]), float(-v[5]), float(v[2]))});
                }
                // The period ends up as the last key tick of the last bone read.
                periodTicks = keys[b].back().tick;
            }
        }
    }

    // Bone matrices (offset * combined * world) at time t seconds.
    void pose(double t, const D3DXMATRIX& world, std::vector<D3DXMATRIX>& out) const {
        out.resize(keys.size());
        // Converts time at 4800 ticks per second and wraps it to the period; with a 9600-tick
        // period, t = 2.5 s gives 12,000 mod 9600 = 2400.
        const double tick = std::fmod(t * 4800.0, periodTicks);
        D3DXMATRIX parent = world;
        for (size_t b = 0; b < keys.size(); ++b) {
            const auto& list = keys[b];
            size_t k = 0;
            // Finds the last key at or before tick, stopping one short of the end so that k + 1 is
            // always valid. This needs at least two keys per bone.
            while (k + 2 < list.size() && list[k + 1].tick <= tick)
                ++k;
            // The fraction of the way from key k to key k + 1; for example, keys at 0 and 480 with
            // tick 120 give 0.25.
            const float f = float((tick - list[k].tick) / (list[k + 1].tick - list[k].tick));
            D3DXQUATERNION q;
            D3DXQuaternionSlerp(&q, &list[k].q, &list[k + 1].q, f);
            D3DXMATRIX local, move, combined;
            D3DXMatrixRotationQuaternion(&local, &q);
            // The root sits at the chain start; each later bone is moved one segment along its
            // parent's y axis.
            D3DXMatrixTranslation(&move, 0, b == 0 ? 0.0f : segment, 0);
            local = local * move;
            // Row-vector order: the local transform first, then everything above it. parent starts
            // as world, so every bone carries the draw's placement.
            D3DXMatrixMultiply(&combined, &local, &parent);
            parent = combined;
            // Offset, then pose: the rest vertex is moved into bone space, then out to its posed
            // place in the world.
            D3DXMatrixMultiply(&out[b], &offsets[b], &combined);
        }
    }
};

struct Loaded {
    IDirect3DDevice9* device = nullptr;
    dp::Runtime rt;
    dp::CSkinMesh9* mesh = nullptr;
    dp::SkinMeshContainer* skin = nullptr;
    dp::xfile::Document doc;

    bool load() {
        device = dp::bench::makeHeadlessGlDevice(kWidth, kHeight);
        if (!device)
            return false;
        rt.device = device;
        doc = dp::tentacle::makeTentacle(benchShape());
        // The document is written as X-file bytes and loaded from memory, so setup goes through
        // the mesh's own loader.
        const auto bytes = dp::xfile::writeXFile(doc, {dp::xfile::Encoding::BinaryZip, 32, false});
        mesh = new dp::CSkinMesh9(device);
        std::string error;
        if (!mesh->load(bytes.data(), uint32_t(bytes.size()), error)) {
            std::fprintf(stderr, "tentacle: %s\n", error.c_str());
            return false;
        }
        // The skinned data is taken from the root frame's mesh container, where the loader places
        // it.
        skin = static_cast<dp::SkinMeshContainer*>(mesh->frameRoot->pMeshContainer);
        setUpDevice(device);
        return true;
    }
    // The mesh is deleted while the device it was made on is still alive.
    ~Loaded() {
        delete mesh;
        if (device)
            device->Release();
    }
};

void BM_DeviceBlending(benchmark::State& state) {
    Loaded l;
    if (!l.load()) {
        state.SkipWithError("no OpenGL device or no tentacle");
        return;
    }
    float t = 0;
    for (auto _ : state) {
        l.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        l.device->BeginScene();
        for (int i = 0; i < kDrawsPerFrame; ++i) {
            const D3DXMATRIX world = worldOf(i);
            l.device->SetTransform(D3DTS_WORLD, &world);
            // Each draw is shifted by 0.037 s, so the 50 tentacles are in different poses.
            l.mesh->draw(l.rt, t + float(i) * 0.037f);
        }
        l.device->EndScene();
        l.device->Present(nullptr, nullptr, nullptr, nullptr);
        // glFinish makes each iteration wait for the GPU, so the frame's drawing is included in
        // its time.
        glFinish();
        t += kFrameStep;
    }
    state.counters["vertices"] = double(l.skin->MeshData.pMesh->GetNumVertices());
    state.counters["combinations"] = double(l.skin->boneCombinationCount);
}
BENCHMARK(BM_DeviceBlending)->Unit(benchmark::kMillisecond)->MinTime(3.0);

const char* kBlendVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aWeights;
layout(location = 2) in vec3 aNormal;
uniform mat4 uBones[4];
uniform mat4 uViewProj;
uniform int uLast;
out float vLight;
void main() {
    float w[4] = float[4](aWeights.x, aWeights.y, aWeights.z, 0.0);
    float rest = 1.0;
    vec4 p = vec4(0.0);
    vec3 n = vec3(0.0);
    for (int i = 0; i <= uLast; ++i) {
        float wi = i == uLast ? rest : w[i];
        rest -= wi;
        p += wi * (uBones[i] * vec4(aPos, 1.0));
        n += wi * (mat3(uBones[i]) * aNormal);
    }
    gl_Position = uViewProj * p;
    vLight = 0.12 + max(dot(normalize(n), -normalize(vec3(0.3, -0.5, 0.8))), 0.0);
}
)";
const char* kBlendFs = R"(#version 330 core
in float vLight;
out vec4 fragColor;
void main() { fragColor = vec4(vec3(0.95, 0.55, 0.45) * vLight, 1.0); }
)";

void BM_RawGlBlending(benchmark::State& state) {
    Loaded l;
    if (!l.load()) {
        state.SkipWithError("no OpenGL device or no tentacle");
        return;
    }
    const Chain chain(l.doc, benchShape());
    ID3DXMesh* blended = l.skin->MeshData.pMesh;
    // The blended mesh's stride is 44 bytes: a 12-byte position, 12 bytes of weights, a 12-byte
    // normal and 8 bytes of texture coordinates.
    const size_t stride = blended->GetNumBytesPerVertex(); // XYZB3 | NORMAL | TEX1: 44
    void* data = nullptr;
    blended->LockVertexBuffer(D3DLOCK_READONLY, &data);
    std::vector<uint8_t> vertices(static_cast<uint8_t*>(data),
                                  static_cast<uint8_t*>(data) + stride * blended->GetNumVertices());
    blended->UnlockVertexBuffer();
    // The index size follows D3DXMESH_32BIT: 4 bytes when it is set, otherwise 2.
    const bool wide = (blended->GetOptions() & D3DXMESH_32BIT) != 0;
    blended->LockIndexBuffer(D3DLOCK_READONLY, &data);
    std::vector<uint8_t> indices(static_cast<uint8_t*>(data),
                                 static_cast<uint8_t*>(data) + (wide ? 4 : 2) * 3 * blended->GetNumFaces());
    blended->UnlockIndexBuffer();

    // Shader compile status is never read here; only the program's link status is checked below.
    auto compile = [](GLenum type, const char* src) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint program = glCreateProgram();
    GLuint v = compile(GL_VERTEX_SHADER, kBlendVs), f = compile(GL_FRAGMENT_SHADER, kBlendFs);
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        state.SkipWithError("the blending program did not link");
        return;
    }
    const GLint bonesAt = glGetUniformLocation(program, "uBones"), lastAt = glGetUniformLocation(program, "uLast"),
                viewProjAt = glGetUniformLocation(program, "uViewProj");
    GLuint vao = 0, vbo = 0, ibo = 0, fbo = 0, colour = 0, depth = 0;
    // An off-screen 320 × 240 colour texture with a depth-stencil buffer, drawn to instead of the
    // device's own target.
    glGenFramebuffers(1, &fbo);
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kWidth, kHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_CULL_FACE);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size()), vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size()), indices.data(), GL_STATIC_DRAW);
    // Locations 0, 1 and 2 take the position at byte 0, the weights at 12 and the normal at 24, as
    // kBlendVs declares. The texture coordinates at 36 are not used.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), reinterpret_cast<void*>(24));
    for (GLuint a = 0; a < 3; ++a)
        glEnableVertexAttribArray(a);
    glUseProgram(program);
    const D3DXMATRIX viewProj = viewProjection();
    // Direct3D's row-major matrices go up as stored, so GL sees their
    // transposes and the shader multiplies M * p.
    glUniformMatrix4fv(viewProjAt, 1, GL_FALSE, &viewProj._11);
    const auto* combos = l.skin->combinations();
    // The number of bone slots per combination that can hold a bone.
    const DWORD n = l.skin->maxFaceInfluences;
    std::vector<D3DXMATRIX> bones;
    float t = 0;
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < kDrawsPerFrame; ++i) {
            chain.pose(double(t + float(i) * 0.037f), worldOf(i), bones);
            for (DWORD c = 0; c < l.skin->boneCombinationCount; ++c) {
                D3DXMATRIX slots[4];
                int last = 0;
                // UINT32_MAX marks an empty slot. last becomes the highest filled slot, which the
                // shader gives whatever weight remains; with last = 2, slot 2 gets 1 - w0 - w1.
                for (DWORD s = 0; s < n; ++s)
                    if (combos[c].BoneId[s] != UINT32_MAX) {
                        slots[s] = bones[combos[c].BoneId[s]];
                        last = int(s);
                    }
                // Uploads only slots 0 to last, so the unset matrices after last are never sent.
                glUniformMatrix4fv(bonesAt, last + 1, GL_FALSE, &slots[0]._11);
                glUniform1i(lastAt, last);
                // Draws only this combination's faces. The byte offset is FaceStart × 3 × index
                // size; for example, face 1000 with 16-bit indices starts at byte 6000.
                glDrawElements(GL_TRIANGLES, GLsizei(combos[c].FaceCount * 3), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                               reinterpret_cast<void*>(size_t(combos[c].FaceStart) * 3 * (wide ? 4 : 2)));
            }
        }
        glFinish();
        t += kFrameStep;
    }
    // The loop must have drawn the tentacles, or its time means nothing.
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    // Reads back the last frame and counts pixels with a non-zero red byte. Every lit fragment has
    // red of at least 0.95 × 0.12, so each drawn pixel counts.
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int lit = 0;
    for (size_t p = 0; p < pixels.size(); p += 4)
        lit += pixels[p] > 0 ? 1 : 0;
    state.counters["lit_pixels"] = lit;
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &colour);
    glDeleteRenderbuffers(1, &depth);
    glDeleteProgram(program);
}
BENCHMARK(BM_RawGlBlending)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_CpuSkinningDrawUP(benchmark::State& state) {
    Loaded l;
    if (!l.load()) {
        state.SkipWithError("no OpenGL device or no tentacle");
        return;
    }
    const Chain chain(l.doc, benchShape());
    // The unskinned mesh has 32-byte vertices, matching the eight floats of Vertex, so memcpy can
    // copy them directly.
    ID3DXMesh* source = l.skin->unconvertedMesh; // XYZ | NORMAL | TEX1: 32 bytes
    const DWORD count = source->GetNumVertices();
    struct Vertex {
        float x, y, z, nx, ny, nz, u, v;
    };
    std::vector<Vertex> rest(count), skinned(count);
    void* data = nullptr;
    source->LockVertexBuffer(D3DLOCK_READONLY, &data);
    std::memcpy(rest.data(), data, sizeof(Vertex) * count);
    source->UnlockVertexBuffer();
    std::vector<uint32_t> indices(size_t(source->GetNumFaces()) * 3);
    const bool wide = (source->GetOptions() & D3DXMESH_32BIT) != 0;
    source->LockIndexBuffer(D3DLOCK_READONLY, &data);
    for (size_t k = 0; k < indices.size(); ++k)
        indices[k] = wide ? static_cast<uint32_t*>(data)[k] : static_cast<uint16_t*>(data)[k];
    source->UnlockIndexBuffer();
    // Up to four (bone, weight) per vertex, from the skin information.
    struct Influence {
        uint32_t bone[4] = {0, 0, 0, 0};
        float weight[4] = {0, 0, 0, 0};
        int count = 0;
    };
    std::vector<Influence> influence(count);
    ID3DXSkinInfo* info = l.skin->pSkinInfo;
    // Turns each bone's list of influenced vertices into up to four (bone, weight) pairs per
    // vertex. Any influences beyond four are dropped.
    for (DWORD b = 0; b < info->GetNumBones(); ++b) {
        std::vector<DWORD> vs(info->GetNumBoneInfluences(b));
        std::vector<float> ws(vs.size());
        info->GetBoneInfluence(b, vs.data(), ws.data());
        for (size_t i = 0; i < vs.size(); ++i) {
            Influence& in = influence[vs[i]];
            if (in.count < 4) {
                in.bone[in.count] = b;
                in.weight[in.count++] = ws[i];
            }
        }
    }
    // The first material is used for the whole mesh.
    const D3DMATERIAL9 material = l.skin->pMaterials[0].MatD3D;
    l.device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    // Blended normals are weighted sums, not unit vectors, so the device must renormalise them for
    // lighting.
    l.device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    std::vector<D3DXMATRIX> bones;
    float t = 0;
    for (auto _ : state) {
        l.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        l.device->BeginScene();
        // The world is the identity, because the bone matrices already include worldOf(i).
        l.device->SetTransform(D3DTS_WORLD, &identity);
        l.device->SetMaterial(&material);
        for (int i = 0; i < kDrawsPerFrame; ++i) {
            chain.pose(double(t + float(i) * 0.037f), worldOf(i), bones);
            for (DWORD v = 0; v < count; ++v) {
                const Vertex& r = rest[v];
                Vertex& out = skinned[v];
                float p[3] = {0, 0, 0}, nn[3] = {0, 0, 0};
                for (int k = 0; k < influence[v].count; ++k) {
                    const D3DXMATRIX& m = bones[influence[v].bone[k]];
                    const float w = influence[v].weight[k];
                    for (int j = 0; j < 3; ++j) {
                        // Row-vector transform: the position adds row 3, the translation, while
                        // the normal uses only the 3 × 3 part.
                        p[j] += w * (r.x * m.m[0][j] + r.y * m.m[1][j] + r.z * m.m[2][j] + m.m[3][j]);
                        nn[j] += w * (r.nx * m.m[0][j] + r.ny * m.m[1][j] + r.nz * m.m[2][j]);
                    }
                }
                out = {p[0], p[1], p[2], nn[0], nn[1], nn[2], r.u, r.v};
            }
            // Every draw re-sends all 12,000 skinned vertices from CPU memory.
            l.device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, count, UINT(indices.size() / 3), indices.data(),
                                             D3DFMT_INDEX32, skinned.data(), sizeof(Vertex));
        }
        l.device->EndScene();
        l.device->Present(nullptr, nullptr, nullptr, nullptr);
        glFinish();
        t += kFrameStep;
    }
}
BENCHMARK(BM_CpuSkinningDrawUP)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();

// ConvertToBlendedMesh against skinning worked out here: at random poses
// every blended vertex (its weights, the last implied, times its
// combination's matrices) lands where CPU skinning straight from the skin
// information puts its source vertex.
#include "mesh_trace_fixture.h"
#include "platform/d3dx9/d3dx9skin.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

// Number of bones in the skin information and in each random pose; the crowded triangle uses bones
// 0 to 5.
constexpr DWORD kBones = 7;

// One bone's share of a vertex. A vertex's list holds at most three of these on the strip and two
// on the crowded triangle, and its weights sum to one. This list is the reference that CPU
// skinning is checked against.
struct Weighted {
    DWORD bone;
    float weight;
};

// build() fills the CPU copies (positions, influences, triangles) and then creates the mesh and
// the skin information from them, so tests must call it first. TearDown releases whichever of the
// two objects it managed to create.
class BlendedMesh : public MeshTraceTest {
protected:
    // A strip of quads along x (two rows of vertices), each vertex driven by
    // one to three neighbouring bones of a chain, plus one triangle whose
    // corners use six bones (material 1).
    void build() {
        // A fixed seed keeps the weights, and the choice of which neighbour bones join, the same
        // on every run.
        std::mt19937 rng(7);
        // Draws weights between 0.05 and 1, so no drawn weight is zero before normalising.
        std::uniform_real_distribution<float> unit(0.05f, 1.0f);
        // 30 columns give 60 strip vertices and 58 strip triangles.
        const DWORD columns = 30;
        for (DWORD i = 0; i < columns; ++i)
            for (float y : {0.0f, 1.0f}) {
                // Columns step 0.2 along x, and z cycles through 0, 0.1 and 0.2.
                positions.push_back({float(i) * 0.2f, y, float(i % 3) * 0.1f});
                // Spreads the columns over the chain. For example, i = 17 gives 17 * 6 / 30 = 3,
                // columns 0 to 4 get bone 0, and columns 25 to 29 get bone 5.
                const DWORD first = std::min(kBones - 1, i * (kBones - 1) / columns);
                std::vector<Weighted> w{{first, unit(rng)}};
                // The next bone joins about half the time, and only if it exists.
                if (first + 1 < kBones && rng() % 2)
                    w.push_back({first + 1, unit(rng)});
                // The previous bone joins about one time in three, never for bone 0. So a strip
                // vertex has one to three bones.
                if (first > 0 && rng() % 3 == 0)
                    w.push_back({first - 1, unit(rng)});
                // Normalises so the weights sum to one. For example, 0.3 and 0.9 become 0.25 and
                // 0.75.
                float total = 0;
                for (const Weighted& x : w)
                    total += x.weight;
                for (Weighted& x : w)
                    x.weight /= total;
                // influences runs parallel to positions. Each column pushes y = 0 and then y = 1,
                // so vertex 2i is the bottom vertex and 2i + 1 is the top one.
                influences.push_back(w);
            }
        // Quad i spans bottom/top a and a + 1 in column i and a + 2 and a + 3 in column i + 1. It
        // is split into two triangles.
        for (DWORD i = 0; i + 1 < columns; ++i) {
            const DWORD a = 2 * i;
            triangles.push_back({a, a + 1, a + 3});
            triangles.push_back({a, a + 3, a + 2});
        }
        // Index of the crowded triangle's first corner, 60 here.
        const DWORD t = DWORD(positions.size());
        for (const D3DXVECTOR3& p : {D3DXVECTOR3(0, 2, 0), D3DXVECTOR3(1, 3, 0), D3DXVECTOR3(2, 2, 0)})
            positions.push_back(p);
        // The six corners' bones are all distinct, and each corner's weights sum to one.
        influences.push_back({{0, 0.4f}, {1, 0.6f}});
        influences.push_back({{2, 0.5f}, {3, 0.5f}});
        influences.push_back({{4, 0.1f}, {5, 0.9f}});
        triangles.push_back({t, t + 1, t + 2});
        // The crowded face is the last one, face 58.
        crowded = DWORD(triangles.size() - 1);

        // Position, normal and one 2D texture coordinate make 8 floats, or 32 bytes, the stride
        // used below. The mesh is created without the 32-bit flag, so its indices are written as
        // uint16_t.
        ASSERT_EQ(D3DXCreateMeshFVF(DWORD(triangles.size()), DWORD(positions.size()), D3DXMESH_MANAGED,
                                    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, device, &mesh),
                  D3D_OK);
        uint8_t* v = nullptr;
        mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
        for (size_t i = 0; i < positions.size(); ++i) {
            // The normal is (0, 0, -1). u holds the vertex's own index, so the blended vertex's
            // copy can be traced back to its source.
            const float record[8] = {positions[i].x, positions[i].y, positions[i].z, 0, 0, -1, float(i), 0.5f};
            std::memcpy(v + i * 32, record, 32);
        }
        mesh->UnlockVertexBuffer();
        uint16_t* idx = nullptr;
        mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&idx));
        for (size_t f = 0; f < triangles.size(); ++f)
            for (size_t k = 0; k < 3; ++k)
                idx[f * 3 + k] = uint16_t(triangles[f][k]);
        mesh->UnlockIndexBuffer();
        DWORD* attributes = nullptr;
        mesh->LockAttributeBuffer(0, &attributes);
        // Two materials: 1 for the crowded face and 0 for the strip.
        for (size_t f = 0; f < triangles.size(); ++f)
            attributes[f] = f == crowded ? 1 : 0;
        mesh->UnlockAttributeBuffer();

        // The skin information must match the mesh's vertex count and FVF.
        ASSERT_EQ(D3DXCreateSkinInfoFVF(DWORD(positions.size()), mesh->GetFVF(), kBones, &skin), D3D_OK);
        // Skin information is stored per bone, so the per-vertex lists are inverted: each bone
        // collects every vertex that names it, together with that vertex's weight.
        for (DWORD b = 0; b < kBones; ++b) {
            std::vector<DWORD> vs;
            std::vector<float> ws;
            for (size_t i = 0; i < influences.size(); ++i)
                for (const Weighted& x : influences[i])
                    if (x.bone == b) {
                        vs.push_back(DWORD(i));
                        ws.push_back(x.weight);
                    }
            skin->SetBoneInfluence(b, DWORD(vs.size()), vs.data(), ws.data());
        }
    }
    // mesh and skin are still null if build() stopped early, hence the checks. The base fixture is
    // torn down last.
    void TearDown() override {
        if (mesh)
            mesh->Release();
        if (skin)
            skin->Release();
        MeshTraceTest::TearDown();
    }

    // CPU copies of the source mesh that the expected skinning is computed from.
    std::vector<D3DXVECTOR3> positions;
    std::vector<std::vector<Weighted>> influences;
    std::vector<std::array<DWORD, 3>> triangles;
    DWORD crowded = 0;
    ID3DXMesh* mesh = nullptr;
    ID3DXSkinInfo* skin = nullptr;
};

// Rotates by random yaw, pitch and roll in [-3, 3] radians, then translates by up to 2 on each
// axis. With D3DX's row vectors, r * t applies r first.
D3DXMATRIX randomPose(std::mt19937& rng) {
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f), shift(-2.0f, 2.0f);
    D3DXMATRIX r, t, m;
    D3DXMatrixRotationYawPitchRoll(&r, angle(rng), angle(rng), angle(rng));
    D3DXMatrixTranslation(&t, shift(rng), shift(rng), shift(rng));
    D3DXMatrixMultiply(&m, &r, &t);
    return m;
}

} // namespace

TEST_F(BlendedMesh, BlendedVerticesMatchSkinningFromTheSkinInfo) {
    ASSERT_NO_FATAL_FAILURE(build());
    ID3DXMesh* blended = nullptr;
    ID3DXBuffer* table = nullptr;
    ID3DXBuffer* vertexRemap = nullptr;
    DWORD n = 0, count = 0;
    // Receives, for each face of the blended mesh, the index of its source face.
    std::vector<DWORD> faceRemap(triangles.size());
    // The vertex-cache flag lets faces and vertices be reordered. The checks therefore go through
    // faceRemap and vertexRemap instead of assuming the source order.
    ASSERT_EQ(skin->ConvertToBlendedMesh(mesh, D3DXMESH_MANAGED | D3DXMESHOPT_VERTEXCACHE, nullptr, nullptr,
                                         faceRemap.data(), &vertexRemap, &n, &count, &table, &blended),
              D3D_OK);
    ASSERT_EQ(n, 4u); // the crowded face caps it
    EXPECT_GE(count, 3u); // the strip needs several combinations
    // With n = 4 only three weights are stored, because the fourth is one minus their sum. XYZB3
    // adds 12 bytes.
    EXPECT_EQ(blended->GetFVF(), DWORD(D3DFVF_XYZB3 | D3DFVF_NORMAL | D3DFVF_TEX1));
    EXPECT_EQ(blended->GetNumFaces(), mesh->GetNumFaces());
    // One combination per range, each with n BoneId slots; unused slots hold UINT_MAX, as the loop
    // below relies on.
    const auto* combos = static_cast<const D3DXBONECOMBINATION*>(table->GetBufferPointer());
    // For each blended vertex, the index of its source vertex.
    const auto* remap = static_cast<const DWORD*>(vertexRemap->GetBufferPointer());

    // Every source face once; combinations hold contiguous faces with their
    // attribute = combination index, and never more than n bones.
    std::multiset<DWORD> seen(faceRemap.begin(), faceRemap.end());
    // Every source face index appears exactly once in faceRemap.
    for (DWORD f = 0; f < triangles.size(); ++f)
        EXPECT_EQ(seen.count(f), 1u) << f;
    D3DXATTRIBUTERANGE ranges[64];
    // rangeCount goes in as the array's capacity and comes back as the number of ranges filled.
    DWORD rangeCount = 64;
    blended->GetAttributeTable(ranges, &rangeCount);
    ASSERT_EQ(rangeCount, count);
    for (DWORD c = 0; c < count; ++c) {
        EXPECT_EQ(ranges[c].AttribId, c);
        EXPECT_EQ(ranges[c].FaceStart, combos[c].FaceStart);
        EXPECT_EQ(ranges[c].FaceCount, combos[c].FaceCount);
        EXPECT_EQ(ranges[c].VertexStart, combos[c].VertexStart);
        EXPECT_EQ(ranges[c].VertexCount, combos[c].VertexCount);
        // A combination's AttribId is its faces' source material: 1 only where the crowded face
        // sits.
        for (DWORD f = combos[c].FaceStart; f < combos[c].FaceStart + combos[c].FaceCount; ++f)
            EXPECT_EQ(combos[c].AttribId, faceRemap[f] == crowded ? 1u : 0u);
    }

    // The crowded face keeps its four heaviest bones: 5 (0.9), 1 (0.6), 2
    // and 3 (0.5 each); 0 (0.4) and 4 (0.1) go.
    DWORD crowdedCombo = UINT_MAX;
    for (DWORD c = 0; c < count; ++c)
        for (DWORD f = combos[c].FaceStart; f < combos[c].FaceStart + combos[c].FaceCount; ++f)
            if (faceRemap[f] == crowded)
                crowdedCombo = c;
    ASSERT_NE(crowdedCombo, UINT_MAX);
    // n is 4, so these are all the slots the crowded combination has.
    std::set<DWORD> kept(combos[crowdedCombo].BoneId, combos[crowdedCombo].BoneId + 4);
    EXPECT_EQ(kept, (std::set<DWORD>{1, 2, 3, 5}));

    const uint8_t* data = nullptr;
    blended->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(const_cast<uint8_t**>(&data)));
    const DWORD stride = blended->GetNumBytesPerVertex();
    // 12 bytes of position, 12 of three weights, 12 of normal and 8 of texture coordinate. So
    // record[9] is u.
    ASSERT_EQ(stride, 44u);
    std::mt19937 rng(11);
    for (int pose = 0; pose < 5; ++pose) {
        D3DXMATRIX bones[kBones];
        for (D3DXMATRIX& m : bones)
            m = randomPose(rng);
        for (DWORD c = 0; c < count; ++c) {
            if (c == crowdedCombo)
                continue; // its corners lost bones on purpose
            // Counts the filled slots before the first UINT_MAX, up to n.
            DWORD used = 0;
            while (used < n && combos[c].BoneId[used] != UINT_MAX)
                ++used;
            ASSERT_GE(used, 1u);
            for (DWORD v = combos[c].VertexStart; v < combos[c].VertexStart + combos[c].VertexCount; ++v) {
                const float* record = reinterpret_cast<const float*>(data + size_t(v) * stride);
                const D3DXVECTOR3 p(record[0], record[1], record[2]);
                // As the device blends: slots 0 .. k-1 stored, slot k implied.
                D3DXVECTOR3 device(0, 0, 0), moved;
                float rest = 1.0f;
                for (DWORD s = 0; s < used; ++s) {
                    // Slot s reads stored weight record[3 + s], except the last used slot, which
                    // takes what is left of 1. For example, with used = 2 and record[3] = 0.3, the
                    // weights are 0.3 and 0.7; with used = 1 the single bone gets 1.
                    const float w = s + 1 < used ? record[3 + s] : rest;
                    rest -= w;
                    D3DXVec3TransformCoord(&moved, &p, &bones[combos[c].BoneId[s]]);
                    device += moved * w;
                }
                D3DXVECTOR3 cpu(0, 0, 0);
                // Reference result: the source vertex skinned straight from its influence list,
                // with no slot limit.
                for (const Weighted& x : influences[remap[v]]) {
                    D3DXVec3TransformCoord(&moved, &positions[remap[v]], &bones[x.bone]);
                    cpu += moved * x.weight;
                }
                // A tolerance of 1e-5 allows float rounding from the differently ordered sums.
                EXPECT_NEAR(device.x, cpu.x, 1e-5f) << v;
                EXPECT_NEAR(device.y, cpu.y, 1e-5f) << v;
                EXPECT_NEAR(device.z, cpu.z, 1e-5f) << v;
                // The rest of the vertex travels unchanged.
                EXPECT_FLOAT_EQ(record[9], float(remap[v]));
            }
        }
    }
    blended->UnlockVertexBuffer();
    table->Release();
    vertexRemap->Release();
    blended->Release();
}

TEST_F(BlendedMesh, FewerBonesGiveSmallerLayoutsAndBadMeshesAreRefused) {
    ASSERT_NO_FATAL_FAILURE(build());
    // Only the strip, and at most two bones per vertex: drop the crowded
    // triangle's weights and every third bone.
    for (DWORD b = 0; b < kBones; ++b)
        skin->SetBoneInfluence(b, 0, nullptr, nullptr);
    // Every bone was emptied, so only vertices 0 to 3 get a bone (bone 0 with weight 1); all other
    // vertices have no influence.
    const DWORD all[] = {0, 1, 2, 3};
    const float one[] = {1, 1, 1, 1};
    skin->SetBoneInfluence(0, 4, all, one);
    ID3DXMesh* blended = nullptr;
    DWORD n = 0, count = 0;
    // The remap and table outputs may be null when not wanted.
    ASSERT_EQ(skin->ConvertToBlendedMesh(mesh, D3DXMESH_MANAGED, nullptr, nullptr, nullptr, nullptr, &n, &count,
                                         nullptr, &blended),
              D3D_OK);
    // No vertex has more than one bone, so no blend weights are needed and the FVF below keeps
    // plain XYZ.
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(blended->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
    EXPECT_EQ(count, 2u); // one per material
    blended->Release();

    // A mesh that is not this skin's (another vertex count) or has no XYZ.
    ID3DXMesh* other = nullptr;
    // Three vertices against the skin's 63, and a different FVF.
    ASSERT_EQ(D3DXCreateMeshFVF(1, 3, D3DXMESH_MANAGED, D3DFVF_XYZ, device, &other), D3D_OK);
    EXPECT_EQ(skin->ConvertToBlendedMesh(other, 0, nullptr, nullptr, nullptr, nullptr, &n, &count, nullptr, &blended),
              D3DERR_INVALIDCALL);
    // blended still held a released pointer from above, so this shows the failing call writes
    // null.
    EXPECT_EQ(blended, nullptr);
    other->Release();
}

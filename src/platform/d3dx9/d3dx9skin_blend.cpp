// Skin information to a vertex-blended mesh in bone combinations. The
// device blends without indices: a vertex carries weights for the matrix
// slots of its combination, so every combination has its own copy of the
// vertices it uses.
#include "platform/d3dx9/d3dx9skin_blend.h"
#include "platform/d3dx9/d3dx9mesh_object.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace dp {
namespace {

// n is capped by this value through faceBones, and kBlendPositions holds exactly this many
// position formats, indexed by n - 1.
constexpr size_t kMaxBlendBones = 4; // non-indexed blending has four matrices

struct Influence {
    DWORD bone;
    float weight;
};

// One group of faces that share a material and at most n bones. bones holds its matrix slots in
// the order each bone was first added; faces lists source face indices.
struct Combination {
    DWORD attribute;
    std::vector<DWORD> bones; // slot order
    std::vector<size_t> faces; // source faces
};

// Each vertex's bones with their summed positive weights.
std::vector<std::vector<Influence>> vertexInfluences(ID3DXSkinInfo& skin, DWORD vertexCount) {
    // Indexed by source vertex. A vertex no bone influences keeps an empty list.
    std::vector<std::vector<Influence>> out(vertexCount);
    std::vector<DWORD> vertices;
    std::vector<float> weights;
    for (DWORD b = 0; b < skin.GetNumBones(); ++b) {
        const DWORD n = skin.GetNumBoneInfluences(b);
        vertices.resize(n);
        weights.resize(n);
        // A bone with no influences, or whose lists cannot be read, adds nothing.
        if (n == 0 || FAILED(skin.GetBoneInfluence(b, vertices.data(), weights.data())))
            continue;
        for (DWORD i = 0; i < n; ++i) {
            // Drops out-of-range vertices and weights that are not positive. The negated test also
            // drops NaN.
            if (vertices[i] >= vertexCount || !(weights[i] > 0.0f))
                continue;
            auto& list = out[vertices[i]];
            // A bone listing the same vertex twice is merged. For example, weights 0.25 and 0.5
            // become one influence of 0.75.
            auto it = std::find_if(list.begin(), list.end(), [&](const Influence& x) { return x.bone == b; });
            if (it != list.end())
                it->weight += weights[i];
            else
                list.push_back({b, weights[i]});
        }
    }
    return out;
}

// The bones a face's corners use; more than four: the four heaviest (by
// weight summed over the corners; equal weights keep the lower bone).
std::vector<DWORD> faceBones(const std::vector<std::vector<Influence>>& influences, const UINT corners[3]) {
    // Merges the three corners' lists per bone, in the order the bones are first seen.
    std::vector<Influence> sum;
    for (int k = 0; k < 3; ++k)
        for (const Influence& x : influences[corners[k]]) {
            auto it = std::find_if(sum.begin(), sum.end(), [&](const Influence& y) { return y.bone == x.bone; });
            if (it != sum.end())
                it->weight += x.weight;
            else
                sum.push_back(x);
        }
    if (sum.size() > kMaxBlendBones) {
        // Heaviest first, with the lower bone first on ties. For example, bones 2:0.9, 5:0.9,
        // 1:0.4, 7:0.3, 3:0.1 keep 2, 5, 1 and 7.
        std::sort(sum.begin(), sum.end(), [](const Influence& a, const Influence& b) {
            return a.weight != b.weight ? a.weight > b.weight : a.bone < b.bone;
        });
        sum.resize(kMaxBlendBones);
    }
    std::vector<DWORD> bones;
    for (const Influence& x : sum)
        bones.push_back(x.bone);
    // Sorted ascending, so a face that starts a new combination fills its slots in bone order.
    std::sort(bones.begin(), bones.end());
    return bones;
}

} // namespace

HRESULT convertToBlendedMesh(ID3DXSkinInfo& skin, ID3DXMesh* mesh, DWORD options, const DWORD* adjacencyIn,
                             DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap, DWORD* maxFaceInfl,
                             DWORD* numCombinations, ID3DXBuffer** combinationTable, ID3DXMesh** out) {
    if (vertexRemap)
        *vertexRemap = nullptr;
    if (combinationTable)
        *combinationTable = nullptr;
    if (out)
        *out = nullptr;
    if (!mesh || !out)
        return D3DERR_INVALIDCALL;
    auto* source = static_cast<MeshObject*>(mesh);
    const DWORD fvf = source->GetFVF();
    const DWORD vertexCount = source->GetNumVertices(), faceCount = source->GetNumFaces();
    // Only a plain XYZ position can be widened into XYZBn, and the influences are indexed by
    // vertex, so the counts must agree.
    if ((fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZ || vertexCount != skin.GetNumVertices())
        return D3DERR_INVALIDCALL;
    IDirect3DDevice9* device = nullptr;
    source->GetDevice(&device);
    if (!device)
        return D3DERR_INVALIDCALL;
    device->Release(); // the mesh keeps it alive

    const auto influences = vertexInfluences(skin, vertexCount);
    std::vector<std::vector<DWORD>> bonesOfFace(faceCount);
    // Starts at 1, so a mesh with no influences, or no faces, still gets D3DFVF_XYZ and one slot
    // per combination.
    size_t n = 1;
    for (DWORD f = 0; f < faceCount; ++f) {
        const UINT corners[3] = {source->index(f * 3), source->index(f * 3 + 1), source->index(f * 3 + 2)};
        // Checked before any index is used to look up influences.
        if (corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount)
            return D3DERR_INVALIDCALL;
        bonesOfFace[f] = faceBones(influences, corners);
        n = std::max(n, bonesOfFace[f].size());
    }

    // Faces by material (stable), then greedily into combinations.
    const std::vector<DWORD>& attributes = source->attributes();
    std::vector<size_t> order(faceCount);
    std::iota(order.begin(), order.end(), size_t(0));
    // Stable, so faces keep their source order within each material.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return attributes[a] < attributes[b]; });
    std::vector<Combination> combos;
    for (size_t f : order) {
        const std::vector<DWORD>& bones = bonesOfFace[f];
        // A face joins the last combination only if it has the same material and the union of
        // bones stays within n. With n = 3, combination {1,2} takes a face with {2,4} (1 + 2 = 3),
        // but then a face with {5} makes 4 and starts a new one.
        bool fits = !combos.empty() && combos.back().attribute == attributes[f];
        if (fits) {
            size_t added = 0;
            for (DWORD b : bones)
                if (std::find(combos.back().bones.begin(), combos.back().bones.end(), b) == combos.back().bones.end())
                    ++added;
            fits = combos.back().bones.size() + added <= n;
        }
        // A new combination always fits the face, because no face has more than n bones.
        if (!fits)
            combos.push_back({attributes[f], {}, {}});
        Combination& c = combos.back();
        for (DWORD b : bones)
            if (std::find(c.bones.begin(), c.bones.end(), b) == c.bones.end())
                c.bones.push_back(b);
        c.faces.push_back(f);
    }

    // Vertices: per combination, in first-use order.
    std::vector<DWORD> newVertexSource;
    std::vector<DWORD> newIndices(size_t(faceCount) * 3);
    std::vector<DWORD> newFaceSource;
    std::vector<DWORD> comboOfNewVertex;
    std::vector<DWORD> vertexStart(combos.size()), faceStart(combos.size());
    for (size_t c = 0; c < combos.size(); ++c) {
        vertexStart[c] = DWORD(newVertexSource.size());
        faceStart[c] = DWORD(newFaceSource.size());
        // Shared only inside one combination: a vertex used by faces in two combinations gets two
        // copies.
        std::unordered_map<UINT, DWORD> local;
        for (size_t f : combos[c].faces) {
            // Combinations are walked in order and their faces in turn, so each combination's new
            // faces and new vertices form contiguous ranges.
            const size_t at = newFaceSource.size();
            newFaceSource.push_back(DWORD(f));
            for (size_t k = 0; k < 3; ++k) {
                const UINT v = source->index(f * 3 + k);
                // The first use of a source vertex in this combination adds a copy; later uses
                // reuse that copy's index.
                auto [it, added] = local.emplace(v, DWORD(newVertexSource.size()));
                if (added) {
                    newVertexSource.push_back(v);
                    comboOfNewVertex.push_back(DWORD(c));
                }
                newIndices[at * 3 + k] = it->second;
            }
        }
    }
    if (newVertexSource.size() > 0xFFFFFFF)
        return E_OUTOFMEMORY;

    static constexpr DWORD kBlendPositions[] = {D3DFVF_XYZ, D3DFVF_XYZB1, D3DFVF_XYZB2, D3DFVF_XYZB3};
    // Only the position bits change; normals, colours and texture coordinates keep their FVF bits.
    const DWORD newFvf = (fvf & ~D3DFVF_POSITION_MASK) | kBlendPositions[n - 1];
    const DWORD meshOptions = options & ~0xFF000000u; // the optimisation flags are not creation options
    ID3DXMesh* created = nullptr;
    // Same face count as the source: faces are only reordered, never duplicated.
    HRESULT hr = D3DXCreateMeshFVF(faceCount, DWORD(newVertexSource.size()), meshOptions, newFvf, device, &created);
    if (FAILED(hr))
        return hr;
    auto* blended = static_cast<MeshObject*>(created);
    const size_t inStride = source->GetNumBytesPerVertex(), outStride = blended->GetNumBytesPerVertex();
    // n - 1 stored weights. For example, n = 3 gives XYZB2 and 8 bytes.
    const size_t weightsBytes = (n - 1) * sizeof(float);
    const uint8_t* in = source->vertices().data();
    uint8_t* outVertices = blended->vertices().data();
    for (size_t v = 0; v < newVertexSource.size(); ++v) {
        const uint8_t* from = in + newVertexSource[v] * inStride;
        uint8_t* to = outVertices + v * outStride;
        // The new layout is position (12 bytes), then the weights, then the rest of the source
        // vertex unchanged.
        std::memcpy(to, from, 12);
        std::memcpy(to + 12 + weightsBytes, from + 12, inStride - 12);
        // The vertex's weights for this combination's slots, renormalised
        // over the bones the combination has (a face that dropped bones
        // loses them here). No weight at all: the first slot takes it.
        const Combination& c = combos[comboOfNewVertex[v]];
        float slot[kMaxBlendBones] = {0, 0, 0, 0};
        float total = 0;
        // Only bones that have a slot in this combination count. A vertex with bone 1 at 0.6 and
        // bone 7 at 0.2, in a combination with bones {1,3}, gets slot 0 = 0.6 / 0.6 = 1.
        for (const Influence& x : influences[newVertexSource[v]])
            for (size_t s = 0; s < c.bones.size(); ++s)
                if (c.bones[s] == x.bone) {
                    slot[s] += x.weight;
                    total += x.weight;
                }
        if (total > 0)
            for (float& w : slot)
                w /= total;
        else
            slot[0] = 1.0f;
        // Only slots 0 to n - 2 are stored. With n = 1 this copies nothing.
        std::memcpy(to + 12, slot, weightsBytes);
    }
    for (size_t k = 0; k < newIndices.size(); ++k)
        blended->setIndex(k, newIndices[k]);
    // Replaces the materials with combination indices. The materials stay in the table's AttribId.
    for (size_t c = 0; c < combos.size(); ++c)
        for (size_t f = 0; f < combos[c].faces.size(); ++f)
            blended->attributes()[faceStart[c] + f] = DWORD(c);
    blended->commit();

    if (combinationTable) {
        const size_t records = combos.size() * sizeof(D3DXBONECOMBINATION);
        // One buffer: the records first, then n bone ids per combination. With 2 combinations and
        // n = 3, combination 1's BoneId points at ids + 3.
        hr = D3DXCreateBuffer(DWORD(records + combos.size() * n * sizeof(DWORD)), combinationTable);
        if (FAILED(hr)) {
            blended->Release();
            return hr;
        }
        auto* table = static_cast<D3DXBONECOMBINATION*>((*combinationTable)->GetBufferPointer());
        auto* ids = reinterpret_cast<DWORD*>(reinterpret_cast<uint8_t*>(table) + records);
        for (size_t c = 0; c < combos.size(); ++c) {
            D3DXBONECOMBINATION& r = table[c];
            r.AttribId = combos[c].attribute;
            r.FaceStart = faceStart[c];
            r.FaceCount = DWORD(combos[c].faces.size());
            r.VertexStart = vertexStart[c];
            // Valid because each combination's vertices are contiguous; the last combination runs
            // to the end.
            r.VertexCount = DWORD((c + 1 < combos.size() ? vertexStart[c + 1] : newVertexSource.size()) -
                                  vertexStart[c]);
            r.BoneId = ids + c * n;
            for (size_t s = 0; s < n; ++s)
                r.BoneId[s] = s < combos[c].bones.size() ? combos[c].bones[s] : UINT_MAX;
        }
    }
    // Maps each new face to its source face. The caller's array must hold faceCount entries.
    if (faceRemap)
        std::copy(newFaceSource.begin(), newFaceSource.end(), faceRemap);
    // If the buffer cannot be made, *vertexRemap stays null and the conversion still succeeds.
    if (vertexRemap && SUCCEEDED(D3DXCreateBuffer(DWORD(newVertexSource.size() * sizeof(DWORD)), vertexRemap)))
        std::copy(newVertexSource.begin(), newVertexSource.end(),
                  static_cast<DWORD*>((*vertexRemap)->GetBufferPointer()));
    if (adjacencyOut) {
        if (adjacencyIn) {
            // The inverse of newFaceSource: source face to new face.
            std::vector<DWORD> newFaceOf(faceCount);
            for (size_t f = 0; f < newFaceSource.size(); ++f)
                newFaceOf[newFaceSource[f]] = DWORD(f);
            for (size_t f = 0; f < newFaceSource.size(); ++f)
                for (size_t e = 0; e < 3; ++e) {
                    const DWORD other = adjacencyIn[size_t(newFaceSource[f]) * 3 + e];
                    // Adjacency follows faces across combinations even where their vertices were
                    // duplicated. A neighbour id of faceCount or more, such as 0xFFFFFFFF for no
                    // neighbour, stays 0xFFFFFFFF.
                    adjacencyOut[f * 3 + e] = other < faceCount ? newFaceOf[other] : 0xFFFFFFFFu;
                }
        } else {
            // With no input adjacency, it is computed on the new mesh with an epsilon of 0.
            blended->GenerateAdjacency(0.0f, adjacencyOut);
        }
    }
    if (maxFaceInfl)
        *maxFaceInfl = DWORD(n);
    if (numCombinations)
        *numCombinations = DWORD(combos.size());
    *out = blended;
    return D3D_OK;
}

} // namespace dp

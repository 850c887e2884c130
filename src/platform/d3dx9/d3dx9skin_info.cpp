// ID3DXSkinInfo: bones with names, offset matrices and influences; read
// from a Mesh's SkinWeights.
#include "platform/d3dx9/d3dx9skin.h"
#include "platform/d3d9/ref_counted.h"
#include "platform/d3dx9/d3dx9skin_blend.h"

#include <atomic>
#include <map>
#include <utility>

namespace dp {
namespace {

// named is kept apart from name so that GetBoneName returns null until a name is set. vertices and
// weights are parallel arrays of the same length.
struct Bone {
    std::string name;
    bool named = false;
    D3DXMATRIX offset;
    std::vector<DWORD> vertices;
    std::vector<float> weights;
};

class SkinInfo final : public dp::RefCounted<ID3DXSkinInfo> {
public:
    // Every bone starts with no influences, no name and an identity offset.
    SkinInfo(DWORD vertices, DWORD fvf, DWORD bones) : vertices_(vertices), fvf_(fvf), bones_(bones) {
        for (Bone& b : bones_)
            D3DXMatrixIdentity(&b.offset);
    }
    // Hands out no interface through QueryInterface; callers use the pointer they were given.
    HRESULT QueryInterface(REFIID, void** out) override {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    // Replaces the bone's lists outright, and a count of 0 clears them. Every index is checked
    // before anything is assigned, so a rejected call leaves the bone as it was.
    HRESULT SetBoneInfluence(DWORD bone, DWORD count, const DWORD* vertices, const float* weights) override {
        if (bone >= bones_.size() || (count > 0 && (!vertices || !weights)))
            return D3DERR_INVALIDCALL;
        for (DWORD i = 0; i < count; ++i)
            if (vertices[i] >= vertices_)
                return D3DERR_INVALIDCALL;
        bones_[bone].vertices.assign(vertices, vertices + count);
        bones_[bone].weights.assign(weights, weights + count);
        return D3D_OK;
    }
    DWORD GetNumBoneInfluences(DWORD bone) override {
        return bone < bones_.size() ? DWORD(bones_[bone].vertices.size()) : 0;
    }
    // The caller's arrays must hold GetNumBoneInfluences(bone) entries each.
    HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, float* weights) override {
        if (bone >= bones_.size() || !vertices || !weights)
            return D3DERR_INVALIDCALL;
        const Bone& b = bones_[bone];
        std::copy(b.vertices.begin(), b.vertices.end(), vertices);
        std::copy(b.weights.begin(), b.weights.end(), weights);
        return D3D_OK;
    }
    // Counts how many influence entries name each vertex. A bone listing the same vertex twice
    // counts twice, so two bones on vertex 3, one listing it twice, give 3.
    HRESULT GetMaxVertexInfluences(DWORD* out) override {
        if (!out)
            return D3DERR_INVALIDCALL;
        std::vector<DWORD> perVertex(vertices_, 0);
        DWORD most = 0;
        for (const Bone& b : bones_)
            for (DWORD v : b.vertices)
                most = std::max(most, ++perVertex[v]);
        *out = most;
        return D3D_OK;
    }
    DWORD GetNumBones() override { return DWORD(bones_.size()); }
    HRESULT SetBoneName(DWORD bone, const char* name) override {
        if (bone >= bones_.size() || !name)
            return D3DERR_INVALIDCALL;
        bones_[bone].name = name;
        bones_[bone].named = true;
        return D3D_OK;
    }
    // The pointer stays valid until the bone is renamed or the object is destroyed.
    const char* GetBoneName(DWORD bone) override {
        return bone < bones_.size() && bones_[bone].named ? bones_[bone].name.c_str() : nullptr;
    }
    HRESULT SetBoneOffsetMatrix(DWORD bone, const D3DXMATRIX* m) override {
        if (bone >= bones_.size() || !m)
            return D3DERR_INVALIDCALL;
        bones_[bone].offset = *m;
        return D3D_OK;
    }
    // Points into the bone's storage, so writes through it change the stored offset.
    D3DXMATRIX* GetBoneOffsetMatrix(DWORD bone) override {
        return bone < bones_.size() ? &bones_[bone].offset : nullptr;
    }
    DWORD GetFVF() override { return fvf_; }
    DWORD GetNumVertices() override { return vertices_; }
    HRESULT ConvertToBlendedMesh(ID3DXMesh* mesh, DWORD options, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                 DWORD* faceRemap, ID3DXBuffer** vertexRemap, DWORD* maxFaceInfl,
                                 DWORD* numCombinations, ID3DXBuffer** combinations, ID3DXMesh** out) override {
        return convertToBlendedMesh(*this, mesh, options, adjacencyIn, adjacencyOut, faceRemap, vertexRemap,
                                    maxFaceInfl, numCombinations, combinations, out);
    }

private:
    // Private, so the object cannot be deleted or placed on the stack from outside the class.
    ~SkinInfo() = default;
    DWORD vertices_;
    DWORD fvf_;
    std::vector<Bone> bones_;
};

} // namespace

HRESULT createSkinInfoFromX(const xfile::Object& meshObject, const std::vector<uint32_t>& sourceVertex, DWORD fvf,
                            ID3DXSkinInfo** skin, std::string& error) {
    if (!skin)
        return D3DERR_INVALIDCALL;
    *skin = nullptr;
    // One bone per non-reference SkinWeights child, in child order.
    std::vector<const xfile::Object*> weights;
    for (const xfile::Object& c : meshObject.children)
        if (!c.isReference && c.type == "SkinWeights")
            weights.push_back(&c);
    if (weights.empty())
        return D3D_OK;
    // The Mesh's first number is its file vertex count. With no numbers it is 0, so any index
    // fails.
    const double fileVertices = meshObject.numbers.empty() ? 0.0 : meshObject.numbers[0];
    // File vertex -> the loaded vertices made from it.
    std::multimap<uint32_t, DWORD> madeFrom;
    for (size_t v = 0; v < sourceVertex.size(); ++v)
        madeFrom.emplace(sourceVertex[v], DWORD(v));
    auto* info = new SkinInfo(DWORD(sourceVertex.size()), fvf, DWORD(weights.size()));
    for (size_t b = 0; b < weights.size(); ++b) {
        const xfile::Object& w = *weights[b];
        const double count = w.numbers.empty() ? -1.0 : w.numbers[0];
        // Expected: a name string, then the count, count indices, count weights and 16 matrix
        // numbers. Count 2 needs 1 + 4 + 16 = 21 numbers; !(count >= 0) also rejects NaN.
        if (w.strings.empty() || !(count >= 0) || w.numbers.size() != 1 + 2 * size_t(count) + 16) {
            // The partly built object is released, so nothing leaks and *skin stays null.
            info->Release();
            error = "SkinWeights " + std::to_string(b) + " do not hold what their count says";
            return E_FAIL;
        }
        const size_t n = size_t(count);
        std::vector<DWORD> vertices;
        std::vector<float> values;
        for (size_t i = 0; i < n; ++i) {
            const double index = w.numbers[1 + i];
            if (!(index >= 0 && index < fileVertices)) {
                info->Release();
                error = "SkinWeights \"" + w.strings[0] + "\" name a vertex beyond the mesh";
                return E_FAIL;
            }
            // Each loaded copy of the file vertex receives the same weight. A file vertex with no
            // loaded copy contributes nothing.
            auto [first, last] = madeFrom.equal_range(uint32_t(index));
            for (auto it = first; it != last; ++it) {
                vertices.push_back(it->second);
                values.push_back(float(w.numbers[1 + n + i]));
            }
        }
        float m[16];
        for (size_t i = 0; i < 16; ++i)
            m[i] = float(w.numbers[1 + 2 * n + i]);
        const D3DXMATRIX offset(m);
        info->SetBoneName(DWORD(b), w.strings[0].c_str());
        info->SetBoneOffsetMatrix(DWORD(b), &offset);
        // Every vertex here comes from madeFrom, so all are below the loaded count and the call's
        // range check passes.
        info->SetBoneInfluence(DWORD(b), DWORD(vertices.size()), vertices.data(), values.data());
    }
    *skin = info;
    return D3D_OK;
}

} // namespace dp

HRESULT D3DXCreateSkinInfoFVF(DWORD numVertices, DWORD fvf, DWORD numBones, ID3DXSkinInfo** out) {
    // A bone count above 0xFFFF is rejected before any allocation.
    if (!out || numBones > 0xFFFF)
        return D3DERR_INVALIDCALL;
    *out = new dp::SkinInfo(numVertices, fvf, numBones);
    return D3D_OK;
}

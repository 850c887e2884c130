#pragma once
// Skinned meshes: a .x file's frame hierarchy, mesh containers and
// animation controller. Skinned containers are converted at load to
// vertex-blended meshes in bone combinations and drawn with the device's
// fixed-function vertex blending (world matrices 0 .. k, D3DRS_VERTEXBLEND
// k), in software vertex processing for combinations beyond the device's
// blend-matrix limit. Drawing takes an animation time and advances the
// controller to it.

#include "platform/d3dx9/d3dx9anim.h"
#include "platform/d3dx9/d3dx9anim_controller.h"
#include "platform/d3dx9/d3dx9skin.h"
#include "resources/rz_smart_pointer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dp {

class Runtime;

// A frame as our allocator makes it: the library's record plus the frame's
// matrix combined with everything above it (and the device's world).
struct SkinFrame : D3DXFRAME {
    D3DXMATRIX combinedTransform;
};

struct SkinMeshContainer : D3DXMESHCONTAINER {
    std::vector<IDirect3DTexture9*> textures; // one per material, or null
    ID3DXMesh* unconvertedMesh = nullptr;     // skinned containers only
    DWORD boneCombinationCount = 0;
    DWORD maxFaceInfluences = 0;
    ID3DXBuffer* boneCombinations = nullptr;
    std::vector<D3DXMATRIX*> boneMatrixPointers; // per bone: the combinedTransform of its frame
    std::vector<D3DXMATRIX> boneOffsets;
    DWORD hardwareCombinationCount = 0;
    // Storage behind the library record's pointers.
    std::string nameStorage;
    std::vector<D3DXMATERIAL> materialStorage;
    std::vector<DWORD> adjacencyStorage;

    bool linked() const {
        for (const D3DXMATRIX* m : boneMatrixPointers)
            if (!m)
                return false;
        return true;
    }
    const D3DXBONECOMBINATION* combinations() const {
        return boneCombinations ? static_cast<const D3DXBONECOMBINATION*>(boneCombinations->GetBufferPointer())
                                : nullptr;
    }
};

class CSkinMesh9 {
public:
    explicit CSkinMesh9(IDirect3DDevice9* device);
    ~CSkinMesh9();
    CSkinMesh9(const CSkinMesh9&) = delete;
    CSkinMesh9& operator=(const CSkinMesh9&) = delete;

    // Steps 3 and 4 of creation: the hierarchy from the file's bytes, then
    // the bones linked to their frames. False (the mesh stays empty, drawing
    // nothing) with a reason when the file cannot be loaded.
    bool load(const void* bytes, uint32_t size, std::string& error);

    // Animates to time t and draws every container (see skinned_mesh_draw.cpp).
    void draw(Runtime& rt, float t);

    IDirect3DDevice9* device = nullptr;
    SkinFrame* frameRoot = nullptr;
    ID3DXAnimationController* animationController = nullptr;
    D3DCAPS9 caps{};
    bool overloadMaterial = false;
    bool overloadTexture = false;
    float lastTime = 0.0f;

private:
    void linkBones();
};

using SkinnedMeshHandle = RZSmartPointer<CSkinMesh9, DeleteDestruct<CSkinMesh9>>;

// Makes frames and mesh containers for one CSkinMesh9 being loaded.
class CAllocateHierarchy final : public ID3DXAllocateHierarchy {
public:
    explicit CAllocateHierarchy(CSkinMesh9* mesh) : mesh_(mesh) {}
    HRESULT CreateFrame(const char* Name, D3DXFRAME** ppNewFrame) override;
    HRESULT CreateMeshContainer(const char* Name, const D3DXMESHDATA* pMeshData, const D3DXMATERIAL* pMaterials,
                                const D3DXEFFECTINSTANCE* pEffectInstances, DWORD NumMaterials,
                                const DWORD* pAdjacency, ID3DXSkinInfo* pSkinInfo,
                                D3DXMESHCONTAINER** ppNewMeshContainer) override;
    HRESULT DestroyFrame(D3DXFRAME* pFrameToFree) override;
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* pMeshContainerToFree) override;

private:
    CSkinMesh9* mesh_;
};

// The skinned mesh of the named file: made once per name and shared by
// every later call (the cache lives in the runtime's store).
SkinnedMeshHandle createSkinnedMeshFromFile(Runtime& rt, const std::string& name);

// Frames in the order the skinned-mesh walks use: a frame, then its sibling
// chain (each with everything below it), then its children. Iterative.
template <class Visit> void forEachFrameSiblingsFirst(D3DXFRAME* root, Visit visit) {
    std::vector<D3DXFRAME*> stack;
    if (root)
        stack.push_back(root);
    while (!stack.empty()) {
        D3DXFRAME* frame = stack.back();
        stack.pop_back();
        visit(frame);
        if (frame->pFrameFirstChild)
            stack.push_back(frame->pFrameFirstChild);
        if (frame->pFrameSibling)
            stack.push_back(frame->pFrameSibling);
    }
}

} // namespace dp

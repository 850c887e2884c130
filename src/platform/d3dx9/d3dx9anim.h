#pragma once
// Frame hierarchies: D3DXFRAME, D3DXMESHCONTAINER, the allocator interface
// a loader calls to make and free them, and the tree walks D3DXFrameFind
// and D3DXFrameDestroy. The walks are iterative, so a long chain of
// siblings or a deep tree cannot exhaust the stack.

#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/d3dx9mesh.h"

#include <string>

struct ID3DXSkinInfo;
struct ID3DXAnimationController;
struct ID3DXLoadUserData; // user data loaders are not supported (pass null)
struct D3DXMESHCONTAINER;

enum D3DXMESHDATATYPE : DWORD {
    D3DXMESHTYPE_MESH = 1,
    D3DXMESHTYPE_PMESH = 2,
    D3DXMESHTYPE_PATCHMESH = 3,
};

struct D3DXMESHDATA {
    D3DXMESHDATATYPE Type = D3DXMESHTYPE_MESH;
    ID3DXMesh* pMesh = nullptr; // the only kind loaded here
};

struct D3DXEFFECTDEFAULT {
    char* pParamName;
    DWORD Type;
    DWORD NumBytes;
    void* pValue;
};

struct D3DXEFFECTINSTANCE {
    char* pEffectFilename;
    DWORD NumDefaults;
    D3DXEFFECTDEFAULT* pDefaults;
};

struct D3DXFRAME {
    char* Name;
    D3DXMATRIX TransformationMatrix;
    D3DXMESHCONTAINER* pMeshContainer;
    D3DXFRAME* pFrameSibling;
    D3DXFRAME* pFrameFirstChild;
};

struct D3DXMESHCONTAINER {
    char* Name;
    D3DXMESHDATA MeshData;
    D3DXMATERIAL* pMaterials;
    D3DXEFFECTINSTANCE* pEffects;
    DWORD NumMaterials;
    DWORD* pAdjacency;
    ID3DXSkinInfo* pSkinInfo;
    D3DXMESHCONTAINER* pNextMeshContainer;
};

using LPD3DXFRAME = D3DXFRAME*;
using LPD3DXMESHCONTAINER = D3DXMESHCONTAINER*;

// Supplied by the caller of a hierarchy load: makes and frees the frames and
// mesh containers (which the caller may extend with fields of its own).
struct ID3DXAllocateHierarchy {
    virtual HRESULT CreateFrame(const char* Name, D3DXFRAME** ppNewFrame) = 0;
    virtual HRESULT CreateMeshContainer(const char* Name, const D3DXMESHDATA* pMeshData,
                                        const D3DXMATERIAL* pMaterials, const D3DXEFFECTINSTANCE* pEffectInstances,
                                        DWORD NumMaterials, const DWORD* pAdjacency, ID3DXSkinInfo* pSkinInfo,
                                        D3DXMESHCONTAINER** ppNewMeshContainer) = 0;
    virtual HRESULT DestroyFrame(D3DXFRAME* pFrameToFree) = 0;
    virtual HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* pMeshContainerToFree) = 0;

protected:
    ~ID3DXAllocateHierarchy() = default;
};

using LPD3DXALLOCATEHIERARCHY = ID3DXAllocateHierarchy*;

// The first frame named `Name` in depth-first order (a frame, then its
// children, then its later siblings), or null. Frames without a name never
// match.
D3DXFRAME* D3DXFrameFind(const D3DXFRAME* pFrameRoot, const char* Name);

// Frees the root, its siblings and everything below them through the
// allocator: each frame's mesh containers (along pNextMeshContainer), then
// the frame; children and later siblings before the frames above them.
HRESULT D3DXFrameDestroy(D3DXFRAME* pFrameRoot, ID3DXAllocateHierarchy* pAlloc);

// Builds a file's frames and meshes through the allocator. Top-level frames
// become the root and its siblings in file order; a Mesh outside any frame
// gets an unnamed frame of its own. Each frame is made by CreateFrame and
// then given its FrameTransformMatrix; each Mesh becomes one container, in
// file order, in its own coordinates (frames are not collapsed), with the
// mesh options given, its materials (none without a list), adjacency (three
// entries per face) and its skin information when it has SkinWeights. The
// controller (null when the file has no animation set) plays the file's last
// set on track 0. Any failure, the allocator's included, destroys what was
// built through the allocator and leaves the outputs null.
HRESULT D3DXLoadMeshHierarchyFromXInMemory(const void* Memory, DWORD SizeOfMemory, DWORD MeshOptions,
                                           IDirect3DDevice9* pDevice, ID3DXAllocateHierarchy* pAlloc,
                                           ID3DXLoadUserData* pUserDataLoader, D3DXFRAME** ppFrameHierarchy,
                                           ID3DXAnimationController** ppAnimController);

namespace dp {

// The same, with the reason for a failure.
HRESULT loadMeshHierarchyFromXInMemory(const void* memory, DWORD size, DWORD meshOptions, IDirect3DDevice9* device,
                                       ID3DXAllocateHierarchy* alloc, D3DXFRAME** frameHierarchy,
                                       ID3DXAnimationController** animController, std::string& error);

} // namespace dp

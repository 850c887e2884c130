// CAllocateHierarchy: frames and mesh containers for a skinned mesh. A
// container gets normals when its mesh has none, its materials (a grey one
// when the file has none) with their textures loaded from loose files, and,
// when skinned, its blended mesh in bone combinations.
#include "graphics/mesh_ops.h"
#include "graphics/skinned_mesh.h"
#include "platform/d3dx9/d3dx9tex.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace dp {

namespace {

// Longer names are refused before conversion, and the conversion is bounded to the same count.
constexpr size_t kMaxTextureName = 260; // characters, as the Windows path limit

// Null is accepted because a container's fields may still be empty when it is destroyed.
void release(IUnknown* p) {
    if (p)
        p->Release();
}

// The material's texture from the file system, or null (said once, here).
IDirect3DTexture9* loadMaterialTexture(IDirect3DDevice9* device, const char* name) {
    // Materials without a texture name load nothing and print nothing.
    if (!name || !*name)
        return nullptr;
    const size_t length = std::strlen(name);
    if (length > kMaxTextureName) {
        std::fprintf(stderr, "demoplayer: skinned mesh texture name longer than %zu characters: not loaded\n",
                     kMaxTextureName);
        return nullptr;
    }
    // Converted with dp::fromWindows1252 so the name can be given to the wide-character loader.
    const std::u16string wide = dp::fromWindows1252(name, kMaxTextureName);
    IDirect3DTexture9* texture = nullptr;
    // A texture that fails to load leaves its material slot null, and drawing then binds no
    // texture for it.
    if (FAILED(D3DXCreateTextureFromFileW(device, wide.c_str(), &texture)) || !texture) {
        std::fprintf(stderr, "demoplayer: skinned mesh texture \"%s\" could not be loaded; drawn untextured\n", name);
        return nullptr;
    }
    return texture;
}

} // namespace

// The name is copied into an array that DestroyFrame frees with delete[]; both matrices start as
// identity.
HRESULT CAllocateHierarchy::CreateFrame(const char* name, D3DXFRAME** out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Value-initialised, so the child, sibling and container pointers start null.
    auto* frame = new (std::nothrow) SkinFrame{};
    if (!frame)
        return E_OUTOFMEMORY;
    if (name) {
        frame->Name = new (std::nothrow) char[std::strlen(name) + 1];
        if (!frame->Name) {
            // Only the name allocation failed, so the frame is deleted alone.
            delete frame;
            return E_OUTOFMEMORY;
        }
        std::strcpy(frame->Name, name);
    }
    D3DXMatrixIdentity(&frame->TransformationMatrix);
    D3DXMatrixIdentity(&frame->combinedTransform);
    *out = frame;
    return D3D_OK;
}

HRESULT CAllocateHierarchy::CreateMeshContainer(const char* name, const D3DXMESHDATA* data,
                                                const D3DXMATERIAL* materials, const D3DXEFFECTINSTANCE*,
                                                DWORD materialCount, const DWORD* adjacency, ID3DXSkinInfo* skin,
                                                D3DXMESHCONTAINER** out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Only plain meshes are accepted; any other mesh type gets E_FAIL and no container.
    if (!data || data->Type != D3DXMESHTYPE_MESH || !data->pMesh)
        return E_FAIL;
    ID3DXMesh* mesh = data->pMesh;
    const DWORD fvf = mesh->GetFVF();
    // A mesh whose vertex layout has no FVF code cannot be cloned with a normal added below, so it
    // is refused.
    if (fvf == 0)
        return E_FAIL;
    auto* c = new (std::nothrow) SkinMeshContainer{};
    if (!c)
        return E_OUTOFMEMORY;
    // Any failure after the container exists goes through here, so DestroyMeshContainer releases
    // every reference already taken.
    auto fail = [&](HRESULT hr) {
        DestroyMeshContainer(c);
        return hr;
    };
    if (name) {
        c->nameStorage = name;
        // Name points into the container's own string and lives as long as the container.
        c->Name = c->nameStorage.data();
    }
    c->MeshData.Type = D3DXMESHTYPE_MESH;
    IDirect3DDevice9* device = mesh_->device;
    // A mesh with normals is shared by adding a reference; one without is cloned with normals
    // added and then computed, since drawing lights with normalised normals.
    if (fvf & D3DFVF_NORMAL) {
        mesh->AddRef();
        c->MeshData.pMesh = mesh;
    } else {
        if (FAILED(mesh->CloneMeshFVF(mesh->GetOptions(), fvf | D3DFVF_NORMAL, device, &c->MeshData.pMesh)))
            return fail(E_FAIL);
        D3DXComputeNormals(c->MeshData.pMesh, nullptr);
    }

    const DWORD faces = c->MeshData.pMesh->GetNumFaces();
    // Three entries per face; without file adjacency, every edge is marked as having no neighbour.
    if (adjacency)
        c->adjacencyStorage.assign(adjacency, adjacency + size_t(faces) * 3);
    else
        c->adjacencyStorage.assign(size_t(faces) * 3, 0xFFFFFFFFu);
    c->pAdjacency = c->adjacencyStorage.data();

    // At least one material: a file with none, or with a null array, gets a single grey slot, so
    // NumMaterials is never zero.
    const DWORD m = materialCount > 0 && materials ? materialCount : 1;
    c->textures.assign(m, nullptr);
    if (materialCount > 0 && materials) {
        // Copied so pMaterials never points into the caller's buffer.
        c->materialStorage.assign(materials, materials + m);
        for (DWORD i = 0; i < m; ++i) {
            c->textures[i] = loadMaterialTexture(device, materials[i].pTextureFilename);
            c->materialStorage[i].pTextureFilename = nullptr; // the name is not kept
        }
    } else {
        D3DXMATERIAL grey{};
        grey.MatD3D.Diffuse = {0.5f, 0.5f, 0.5f, 0.0f};
        grey.MatD3D.Specular = {0.5f, 0.5f, 0.5f, 0.0f};
        c->materialStorage.assign(1, grey);
    }
    c->pMaterials = c->materialStorage.data();
    c->NumMaterials = m;

    // The mesh with normals is kept as unconvertedMesh under its own reference, while MeshData
    // receives the blended copy.
    if (skin) {
        skin->AddRef();
        c->pSkinInfo = skin;
        c->unconvertedMesh = c->MeshData.pMesh;
        c->unconvertedMesh->AddRef();
        const DWORD bones = skin->GetNumBones();
        c->boneOffsets.resize(bones);
        // These stay null until the bones are linked; drawing skips the container while any of
        // them is null.
        c->boneMatrixPointers.assign(bones, nullptr);
        for (DWORD b = 0; b < bones; ++b)
            c->boneOffsets[b] = *skin->GetBoneOffsetMatrix(b);
        ID3DXMesh* blended = nullptr;
        // Writes the most bones any face uses and the combination table; each combination is one
        // subset drawn with its own set of bones.
        const HRESULT hr = skin->ConvertToBlendedMesh(
            c->unconvertedMesh, D3DXMESH_MANAGED | D3DXMESHOPT_VERTEXCACHE, c->pAdjacency, nullptr, nullptr, nullptr,
            &c->maxFaceInfluences, &c->boneCombinationCount, &c->boneCombinations, &blended);
        if (FAILED(hr))
            return fail(hr);
        // Drops MeshData's reference to the unblended mesh; unconvertedMesh still holds one.
        c->MeshData.pMesh->Release();
        c->MeshData.pMesh = blended;
        // Leading combinations whose bones fit the device's blend matrices.
        const D3DXBONECOMBINATION* table = c->combinations();
        // Counted only from the start, stopping at the first combination that needs too many
        // matrices: with a limit of 4 and combinations using 3, 5 and 2 bones, the count is 1.
        for (DWORD i = 0; i < c->boneCombinationCount; ++i) {
            DWORD used = 0;
            for (DWORD s = 0; s < c->maxFaceInfluences; ++s)
                if (table[i].BoneId[s] != UINT_MAX)
                    ++used;
            if (used > mesh_->caps.MaxVertexBlendMatrices)
                break;
            ++c->hardwareCombinationCount;
        }
    }
    *out = c;
    return D3D_OK;
}

HRESULT CAllocateHierarchy::DestroyFrame(D3DXFRAME* base) {
    auto* frame = static_cast<SkinFrame*>(base);
    if (frame) {
        // Freed with delete[] to match CreateFrame.
        delete[] frame->Name;
        delete frame;
    }
    return D3D_OK;
}

HRESULT CAllocateHierarchy::DestroyMeshContainer(D3DXMESHCONTAINER* base) {
    auto* c = static_cast<SkinMeshContainer*>(base);
    if (!c)
        return D3D_OK;
    // Every release accepts null, so a container abandoned halfway through CreateMeshContainer is
    // cleaned up here too.
    for (IDirect3DTexture9* t : c->textures)
        release(t);
    release(c->MeshData.pMesh);
    release(c->unconvertedMesh);
    release(c->pSkinInfo);
    release(c->boneCombinations);
    delete c;
    return D3D_OK;
}

} // namespace dp

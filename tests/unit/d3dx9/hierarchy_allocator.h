#pragma once
// An allocator for hierarchy loads in tests: keeps what the loader hands
// over (a reference on the mesh and skin, copies of materials and
// adjacency), records the order of its calls, counts what it frees, and can
// be told to fail its n-th creation.

#include "platform/d3dx9/d3dx9anim.h"
#include "platform/d3dx9/d3dx9skin.h"

#include <cstring>
#include <string>
#include <vector>

namespace dp::xtest {

struct TestContainer : D3DXMESHCONTAINER {
    std::vector<D3DXMATERIAL> materials;
    std::vector<std::string> textureNames;
    std::vector<DWORD> adjacency;
};

class RecordingAllocator final : public ID3DXAllocateHierarchy {
public:
    HRESULT CreateFrame(const char* name, D3DXFRAME** out) override {
        calls.push_back(std::string("frame ") + (name ? name : "(null)"));
        if (++creations == failAt)
            return E_OUTOFMEMORY;
        auto* f = new D3DXFRAME{};
        if (name) {
            f->Name = new char[std::strlen(name) + 1];
            std::strcpy(f->Name, name);
        }
        D3DXMatrixIdentity(&f->TransformationMatrix);
        *out = f;
        ++live;
        return D3D_OK;
    }
    HRESULT CreateMeshContainer(const char* name, const D3DXMESHDATA* data, const D3DXMATERIAL* materials,
                                const D3DXEFFECTINSTANCE* effects, DWORD count, const DWORD* adjacency,
                                ID3DXSkinInfo* skin, D3DXMESHCONTAINER** out) override {
        calls.push_back(std::string("mesh ") + (name ? name : "(null)"));
        sawEffects |= effects != nullptr;
        if (++creations == failAt)
            return E_OUTOFMEMORY;
        auto* c = new TestContainer{};
        if (name) {
            c->Name = new char[std::strlen(name) + 1];
            std::strcpy(c->Name, name);
        }
        c->MeshData = *data;
        data->pMesh->AddRef();
        c->materials.assign(materials, materials + count);
        for (D3DXMATERIAL& m : c->materials) {
            c->textureNames.push_back(m.pTextureFilename ? m.pTextureFilename : "");
            m.pTextureFilename = nullptr;
        }
        c->pMaterials = c->materials.data();
        c->NumMaterials = count;
        c->adjacency.assign(adjacency, adjacency + data->pMesh->GetNumFaces() * 3);
        c->pAdjacency = c->adjacency.data();
        c->pSkinInfo = skin;
        if (skin)
            skin->AddRef();
        *out = c;
        ++live;
        return D3D_OK;
    }
    HRESULT DestroyFrame(D3DXFRAME* f) override {
        delete[] f->Name;
        delete f;
        --live;
        return D3D_OK;
    }
    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* base) override {
        auto* c = static_cast<TestContainer*>(base);
        delete[] c->Name;
        c->MeshData.pMesh->Release();
        if (c->pSkinInfo)
            c->pSkinInfo->Release();
        delete c;
        --live;
        return D3D_OK;
    }

    std::vector<std::string> calls;
    int creations = 0;
    int failAt = 0; // 1-based; 0 never fails
    int live = 0;   // frames and containers made and not yet destroyed
    bool sawEffects = false;
};

} // namespace dp::xtest

// The .x reader and mesh loader on arbitrary bytes, through a trace device:
// the reader, the frame hierarchy load with blended-mesh conversion and
// animation, the load into a mesh, normals, and the tangent clone the
// player's loader makes. Nothing may crash, hang or allocate what a file
// merely claims.
#include "hierarchy_allocator.h"
#include "platform/d3d9/trace/trace_device.h"
#include "platform/d3dx9/d3dx9anim_controller.h"
#include "platform/d3dx9/d3dx9anim_set.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/xfile/xfile_reader.h"

#include <cstdlib>
#include <string>

namespace {

TraceDevice* device() {
    static TraceDevice* d = [] {
        TraceDirect3D9* d3d = createTraceDirect3D9();
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.Windowed = TRUE;
        IDirect3DDevice9* created = nullptr;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &created);
        TraceDevice* t = d3d->lastDevice();
        t->log().setRecording(false);
        return t;
    }();
    return d;
}

const D3DVERTEXELEMENT9 kTangentLayout[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                            {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                            {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                            {0, 32, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
                                            D3DDECL_END()};

// The hierarchy load, each skinned container converted to a blended mesh,
// and the animation played at a few times.
void loadHierarchy(const uint8_t* data, size_t size) {
    dp::xtest::RecordingAllocator alloc;
    D3DXFRAME* root = nullptr;
    ID3DXAnimationController* controller = nullptr;
    std::string why;
    if (FAILED(dp::loadMeshHierarchyFromXInMemory(data, DWORD(size), D3DXMESH_MANAGED, device(), &alloc, &root,
                                                  &controller, why))) {
        if (root || controller || alloc.live != 0 || why.empty())
            std::abort();
        return;
    }
    std::vector<D3DXFRAME*> stack{root};
    while (!stack.empty()) {
        D3DXFRAME* f = stack.back();
        stack.pop_back();
        for (D3DXMESHCONTAINER* c = f->pMeshContainer; c; c = c->pNextMeshContainer) {
            if (!c->pSkinInfo)
                continue;
            ID3DXMesh* blended = nullptr;
            ID3DXBuffer* table = nullptr;
            DWORD n = 0, count = 0;
            if (SUCCEEDED(c->pSkinInfo->ConvertToBlendedMesh(c->MeshData.pMesh, D3DXMESH_MANAGED | 0x4000000u,
                                                             c->pAdjacency, nullptr, nullptr, nullptr, &n, &count,
                                                             &table, &blended))) {
                if (n < 1 || n > 4 || count < 1 || !table)
                    std::abort();
                table->Release();
                blended->Release();
            }
        }
        if (f->pFrameSibling)
            stack.push_back(f->pFrameSibling);
        if (f->pFrameFirstChild)
            stack.push_back(f->pFrameFirstChild);
    }
    if (controller) {
        for (double step : {-0.5, 0.5, 0.7, 0.3})
            controller->AdvanceTime(step, nullptr);
        controller->Release();
    }
    D3DXFrameDestroy(root, &alloc);
    if (alloc.live != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dp::xfile::Document doc;
    dp::xfile::ReadError error;
    if (!dp::xfile::readXFile(data, size, doc, error)) {
        if (error.message.empty())
            std::abort();
        return 0;
    }
    std::vector<ID3DXAnimationSet*> sets;
    std::string reason;
    if (dp::readAnimationSets(doc, sets, reason))
        for (ID3DXAnimationSet* set : sets) {
            for (double t : {-0.5, 0.0, 0.3, 0.7}) {
                D3DXVECTOR3 s, p;
                D3DXQUATERNION r;
                for (UINT i = 0; i < set->GetNumAnimations(); ++i)
                    set->GetSRT(set->GetPeriodicPosition(t), i, &s, &r, &p);
            }
            set->Release();
        }
    loadHierarchy(data, size);
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD count = 0;
    std::string why;
    if (FAILED(dp::loadMeshFromXInMemory(data, DWORD(size), D3DXMESH_SYSTEMMEM, device(), &materials, &count, &mesh,
                                         why)))
        return 0;
    if (count > 0 && !materials)
        std::abort();
    D3DXComputeNormals(mesh, nullptr);
    ID3DXMesh* clone = nullptr;
    if (SUCCEEDED(mesh->CloneMesh(D3DXMESH_MANAGED, kTangentLayout, device(), &clone))) {
        D3DXComputeTangent(clone, 0, 0, 0, 1, nullptr);
        clone->Release();
    }
    if (materials)
        materials->Release();
    mesh->Release();
    return 0;
}

// The .x reader and mesh loader on arbitrary bytes, through a trace device:
// the reader, the skinned mesh (hierarchy, blended conversion, animation
// and draws), the load into a mesh, normals, and the tangent clone the
// player's loader makes. Nothing may crash, hang or allocate what a file
// merely claims.
#include "core/runtime.h"
#include "graphics/skinned_mesh.h"
#include "platform/d3d9/trace/trace_device.h"
#include "platform/d3dx9/d3dx9anim_set.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/xfile/xfile_reader.h"

#include <cstdlib>
#include <string>

namespace {

dp::TraceDevice* device() {
    static dp::TraceDevice* d = [] {
        dp::TraceDirect3D9* d3d = dp::createTraceDirect3D9();
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.Windowed = TRUE;
        IDirect3DDevice9* created = nullptr;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &created);
        dp::TraceDevice* t = d3d->lastDevice();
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

// The hierarchy load through the player's allocator (which converts skinned
// containers to blended meshes), then draws at the times the player's
// edge cases use: a fraction of a cycle, zero, forwards and backwards.
void loadSkinnedMesh(const uint8_t* data, size_t size) {
    static dp::Runtime* rt = [] {
        auto* r = new dp::Runtime();
        r->device = device();
        return r;
    }();
    dp::CSkinMesh9 mesh(device());
    std::string why;
    if (!mesh.load(data, uint32_t(size), why)) {
        if (mesh.frameRoot || mesh.animationController || why.empty())
            std::abort();
        return;
    }
    for (float t : {-0.5f, 0.0f, 0.7f, 0.3f})
        mesh.draw(*rt, t);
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
    loadSkinnedMesh(data, size);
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

// Making skinned meshes: the file's bytes through the database (raw,
// shared), the hierarchy through our allocator, the bones linked to their
// frames; one mesh per file name for the whole run.
#include "core/runtime.h"
#include "graphics/resource_handles.h"
#include "graphics/skinned_mesh.h"
#include "resources/rz_data_handler.h"
#include "resources/rz_database.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace dp {

namespace {

// The runtime's cache of skinned meshes by file name; its handles keep the
// meshes alive until the runtime goes. The files' bytes stay in the
// database's cache as long (a shared raw load); they are freed here, last,
// when nothing can ask for them any more.
struct SkinnedMeshCache {
    std::map<std::string, SkinnedMeshHandle> byName;
    std::vector<char*> fileBytes;

    SkinnedMeshCache() = default;
    SkinnedMeshCache(const SkinnedMeshCache&) = delete;
    SkinnedMeshCache& operator=(const SkinnedMeshCache&) = delete;
    ~SkinnedMeshCache() {
        byName.clear();
        for (char* bytes : fileBytes)
            delete[] bytes;
    }
};

} // namespace

CSkinMesh9::CSkinMesh9(IDirect3DDevice9* d) : device(d) {
    if (device)
        device->GetDeviceCaps(&caps);
}

CSkinMesh9::~CSkinMesh9() {
    if (frameRoot) {
        CAllocateHierarchy alloc(this);
        D3DXFrameDestroy(frameRoot, &alloc);
    }
    if (animationController)
        animationController->Release();
}

bool CSkinMesh9::load(const void* bytes, uint32_t size, std::string& error) {
    if (!device || !bytes || frameRoot)
        return false;
    CAllocateHierarchy alloc(this);
    D3DXFRAME* root = nullptr;
    if (FAILED(dp::loadMeshHierarchyFromXInMemory(bytes, size, D3DXMESH_MANAGED, device, &alloc, &root,
                                                  &animationController, error)))
        return false;
    frameRoot = static_cast<SkinFrame*>(root);
    linkBones();
    return true;
}

// Each skinned container's bones point at the combined matrix of the frame
// named like them. A bone without a frame stops the linking: the
// containers linked so far keep their pointers, the rest are not drawn.
void CSkinMesh9::linkBones() {
    bool stopped = false;
    dp::forEachFrameSiblingsFirst(frameRoot, [&](D3DXFRAME* frame) {
        for (D3DXMESHCONTAINER* base = frame->pMeshContainer; base && !stopped; base = base->pNextMeshContainer) {
            auto* c = static_cast<SkinMeshContainer*>(base);
            if (!c->pSkinInfo)
                continue;
            for (DWORD b = 0; b < c->pSkinInfo->GetNumBones(); ++b) {
                auto* bone = static_cast<SkinFrame*>(D3DXFrameFind(frameRoot, c->pSkinInfo->GetBoneName(b)));
                if (!bone) {
                    const char* name = c->pSkinInfo->GetBoneName(b);
                    std::fprintf(stderr, "demoplayer: skinned mesh bone \"%s\" has no frame; later meshes not drawn\n",
                                 name ? name : "");
                    stopped = true;
                    break;
                }
                c->boneMatrixPointers[b] = &bone->combinedTransform;
            }
        }
    });
}

SkinnedMeshHandle createSkinnedMeshFromFile(Runtime& rt, const std::string& name) {
    SkinnedMeshCache& cache = rt.get<SkinnedMeshCache>();
    if (auto it = cache.byName.find(name); it != cache.byName.end())
        return it->second;
    SkinnedMeshHandle handle;
    if (!rt.device)
        return handle;
    auto* mesh = new CSkinMesh9(rt.device);
    RZSmartPointer<void, NullDestruct<void>> bytes;
    RZDataHandler_Raw raw;
    std::string missing;
    if (!rt.database || !rt.database->load(name, raw, bytes, 0, missing) || !bytes.object) {
        std::fprintf(stderr, "demoplayer: skinned mesh \"%s\": missing from the data set, or empty\n", name.c_str());
    } else {
        if (raw.buffer)
            cache.fileBytes.push_back(raw.buffer);
        // A cache hit on bytes another part loaded runs no handler.
        const int32_t size = raw.buffer ? raw.bufferSize : rt.database->getSize(name);
        std::string error;
        if (!mesh->load(bytes.object, uint32_t(std::max(size, 0)), error))
            std::fprintf(stderr, "demoplayer: skinned mesh \"%s\": %s\n", name.c_str(), error.c_str());
    }
    bindCreated(rt, handle, mesh);
    cache.byName[name] = handle;
    return handle;
}

} // namespace dp

// D3DXLoadMeshHierarchyFromXInMemory on our .x reader: frames and mesh
// containers made through the caller's allocator, walked with an explicit
// stack (the reader already bounds how deep objects nest).
#include "platform/d3dx9/d3dx9anim.h"
#include "platform/d3dx9/d3dx9anim_controller.h"
#include "platform/d3dx9/d3dx9anim_set.h"
#include "platform/d3dx9/d3dx9mesh_xload.h"
#include "platform/d3dx9/d3dx9skin.h"
#include "platform/d3dx9/xfile/xfile_reader.h"

#include <unordered_map>
#include <vector>

namespace dp {
namespace {

using xfile::Object;

// Only direct children are searched, references excluded, and the first match wins.
const Object* childOfType(const Object& o, const char* type) {
    for (const Object& c : o.children)
        if (!c.isReference && c.type == type)
            return &c;
    return nullptr;
}

// Releases a COM object at the end of a scope.
template <class T> struct Held {
    T* p = nullptr;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (p)
            p->Release();
    }
};

// Builds the frame tree for one document; each instance is meant for a single build call.
class HierarchyBuilder {
public:
    HierarchyBuilder(const xfile::Document& doc, DWORD options, IDirect3DDevice9* device,
                     ID3DXAllocateHierarchy* alloc, std::string& error)
        : doc_(doc), options_(options), device_(device), alloc_(alloc), error_(error) {}

    // The hierarchy, or null with `error` set (what was built is destroyed).
    D3DXFRAME* build() {
        // newFrame and addContainer link everything into the tree the moment it is made, so
        // destroying from root_ frees every partly built piece.
        if (!walk()) {
            if (root_)
                D3DXFrameDestroy(root_, alloc_);
            root_ = nullptr;
        } else if (!root_) {
            // A walk that succeeds but makes nothing still yields null, with nothing to destroy.
            error_ = "the file holds no frame or mesh";
        }
        return root_;
    }

private:
    struct Item {
        const Object* object;
        D3DXFRAME* parent; // null at the top level
    };

    bool walk() {
        std::vector<Item> stack;
        // Pushed in reverse so they pop in file order, which keeps top-level siblings in file
        // order.
        for (auto it = doc_.objects.rbegin(); it != doc_.objects.rend(); ++it)
            stack.push_back({&*it, nullptr});
        while (!stack.empty()) {
            const Item item = stack.back();
            stack.pop_back();
            const Object* o = item.object;
            if (o->isReference) {
                // A frame may name a mesh declared elsewhere; references to
                // frames are not followed (they could form a cycle).
                const Object* target = item.parent ? xfile::findNamed(doc_, o->name) : nullptr;
                if (!target || target->type != "Mesh")
                    continue;
                o = target;
            }
            if (o->type == "Frame") {
                D3DXFRAME* frame = newFrame(o->name, item.parent);
                if (!frame)
                    return false;
                // Fewer than 16 numbers leaves the matrix as CreateFrame set it.
                if (const Object* t = childOfType(*o, "FrameTransformMatrix"); t && t->numbers.size() >= 16) {
                    float m[16];
                    for (int i = 0; i < 16; ++i)
                        m[i] = float(t->numbers[size_t(i)]);
                    frame->TransformationMatrix = D3DXMATRIX(m);
                }
                // Reversed for the same file-order reason; child types other than Frame, Mesh or
                // references to a Mesh, FrameTransformMatrix included, are skipped when popped.
                for (auto it = o->children.rbegin(); it != o->children.rend(); ++it)
                    stack.push_back({&*it, frame});
            } else if (o->type == "Mesh") {
                D3DXFRAME* frame = item.parent;
                // Each top-level mesh gets its own unnamed frame, appended as a sibling after
                // earlier top-level frames.
                if (!frame && !(frame = newFrame({}, nullptr)))
                    return false;
                if (!addContainer(*o, frame))
                    return false;
            }
        }
        return true;
    }

    D3DXFRAME* newFrame(const std::string& name, D3DXFRAME* parent) {
        D3DXFRAME* frame = nullptr;
        // An empty name reaches the allocator as null; a success that returns no frame counts as
        // failure.
        if (FAILED(alloc_->CreateFrame(name.empty() ? nullptr : name.c_str(), &frame)) || !frame) {
            error_ = "the allocator could not make frame \"" + name + "\"";
            return nullptr;
        }
        // The links are cleared here rather than trusting whatever the allocator left in them.
        frame->pMeshContainer = nullptr;
        frame->pFrameSibling = nullptr;
        frame->pFrameFirstChild = nullptr;
        // Linked at once, so a later failure destroys it with the rest.
        D3DXFRAME*& last = lastChild_[parent];
        if (last)
            last->pFrameSibling = frame;
        else if (parent)
            parent->pFrameFirstChild = frame;
        else
            root_ = frame;
        last = frame;
        return frame;
    }

    bool addContainer(const Object& meshObject, D3DXFRAME* frame) {
        // These release the mesh, materials and skin at scope end, so a container keeps them only
        // by taking its own references.
        Held<ID3DXMesh> mesh;
        Held<ID3DXBuffer> materials;
        DWORD materialCount = 0;
        std::vector<uint32_t> sourceVertex;
        std::string why;
        if (FAILED(loadXMeshObject(doc_, meshObject, options_, device_, &materials.p, &materialCount, &mesh.p,
                                   sourceVertex, why))) {
            error_ = "mesh \"" + meshObject.name + "\": " + why;
            return false;
        }
        // Three entries per face; an epsilon of 0 joins faces only through vertices at exactly
        // equal positions.
        std::vector<DWORD> adjacency(size_t(mesh.p->GetNumFaces()) * 3);
        mesh.p->GenerateAdjacency(0.0f, adjacency.data());
        Held<ID3DXSkinInfo> skin;
        // The sourceVertex list filled by the mesh load is handed on to the skin reader; skin.p
        // can stay null.
        if (FAILED(createSkinInfoFromX(meshObject, sourceVertex, mesh.p->GetFVF(), &skin.p, why))) {
            error_ = "mesh \"" + meshObject.name + "\": " + why;
            return false;
        }
        D3DXMESHDATA data;
        data.Type = D3DXMESHTYPE_MESH;
        data.pMesh = mesh.p;
        // The records point into the materials buffer and stay valid only until it is released at
        // scope end.
        const auto* records =
            materials.p ? static_cast<const D3DXMATERIAL*>(materials.p->GetBufferPointer()) : nullptr;
        D3DXMESHCONTAINER* container = nullptr;
        if (FAILED(alloc_->CreateMeshContainer(meshObject.name.empty() ? nullptr : meshObject.name.c_str(), &data,
                                               records, nullptr, materialCount, adjacency.data(), skin.p,
                                               &container))) {
            error_ = "the allocator refused mesh \"" + meshObject.name + "\"";
            return false;
        }
        // An allocator that succeeds without a container drops this mesh, and the load goes on.
        if (!container)
            return true;
        container->pNextMeshContainer = nullptr;
        // Containers are appended per frame, so a frame's meshes stay in file order.
        D3DXMESHCONTAINER*& last = lastContainer_[frame];
        if (last)
            last->pNextMeshContainer = container;
        else
            frame->pMeshContainer = container;
        last = container;
        return true;
    }

    const xfile::Document& doc_;
    DWORD options_;
    IDirect3DDevice9* device_;
    ID3DXAllocateHierarchy* alloc_;
    std::string& error_;
    D3DXFRAME* root_ = nullptr;
    // Keyed by parent frame; lastContainer_ is keyed by the owning frame.
    std::unordered_map<D3DXFRAME*, D3DXFRAME*> lastChild_; // key null: the top level
    std::unordered_map<D3DXFRAME*, D3DXMESHCONTAINER*> lastContainer_;
};

} // namespace

HRESULT loadMeshHierarchyFromXInMemory(const void* memory, DWORD size, DWORD meshOptions, IDirect3DDevice9* device,
                                       ID3DXAllocateHierarchy* alloc, D3DXFRAME** frameHierarchy,
                                       ID3DXAnimationController** animController, std::string& error) {
    // Both outputs are nulled first, so every failure below leaves them null.
    if (frameHierarchy)
        *frameHierarchy = nullptr;
    if (animController)
        *animController = nullptr;
    if (!memory || !device || !alloc || !frameHierarchy)
        return D3DERR_INVALIDCALL;
    xfile::Document doc;
    xfile::ReadError readError;
    if (!xfile::readXFile(static_cast<const uint8_t*>(memory), size, doc, readError)) {
        error = readError.describe();
        return E_FAIL;
    }
    std::vector<ID3DXAnimationSet*> sets;
    // Sets are read before any frame exists; from here each failure path releases them.
    if (!readAnimationSets(doc, sets, error))
        return E_FAIL;
    // The builder writes its reason into error when it returns null.
    D3DXFRAME* root = HierarchyBuilder(doc, meshOptions, device, alloc, error).build();
    if (!root) {
        for (ID3DXAnimationSet* s : sets)
            s->Release();
        return E_FAIL;
    }
    if (animController && !sets.empty()) {
        if (FAILED(createAnimationController(root, std::move(sets), animController))) {
            // The built hierarchy is destroyed through the allocator so the outputs stay null.
            D3DXFrameDestroy(root, alloc);
            error = "the animation controller could not be made";
            return E_FAIL;
        }
    } else {
        // When no controller is requested or the file has no animation set, the sets are released.
        for (ID3DXAnimationSet* s : sets)
            s->Release();
    }
    *frameHierarchy = root;
    return D3D_OK;
}

} // namespace dp

HRESULT D3DXLoadMeshHierarchyFromXInMemory(const void* memory, DWORD size, DWORD meshOptions,
                                           IDirect3DDevice9* device, ID3DXAllocateHierarchy* alloc,
                                           ID3DXLoadUserData*, D3DXFRAME** frameHierarchy,
                                           ID3DXAnimationController** animController) {
    // The user data loader is ignored, and the failure reason is dropped.
    std::string error;
    return dp::loadMeshHierarchyFromXInMemory(memory, size, meshOptions, device, alloc, frameHierarchy,
                                              animController, error);
}

#pragma once
// Process-wide mesh state kept in the Runtime: the subset-count table of
// file loads, the locked-vertex record,
// the rest positions of the wobble (one copy per mesh), the letter cache
// and what was said about loads, so each warning is written once.

#include "graphics/mesh_handles.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace dp {

// A reference on a mesh held by the state (the table entries keep their
// meshes alive, so an address is never reused by another mesh).
class MeshRef {
public:
    MeshRef() = default;
    explicit MeshRef(ID3DXMesh* m) : mesh_(m) {
        if (mesh_)
            mesh_->AddRef();
    }
    MeshRef(const MeshRef& o) : MeshRef(o.mesh_) {}
    MeshRef& operator=(const MeshRef& o) {
        MeshRef copy(o);
        std::swap(mesh_, copy.mesh_);
        return *this;
    }
    ~MeshRef() {
        if (mesh_)
            mesh_->Release();
    }
    ID3DXMesh* get() const { return mesh_; }

private:
    ID3DXMesh* mesh_ = nullptr;
};

struct LockedVertices {
    MeshRef mesh;            // the mesh whose buffer the pointer is into
    uint8_t* data = nullptr; // its vertex data (our meshes keep it after unlock)
    size_t bytes = 0;        // vertex count x stride of that mesh
    bool released = false;   // releaseVertex was called since the lock
    bool dirty = false;      // written after release: upload before the next draw
};

struct RestPositions {
    MeshRef mesh;
    std::vector<float> xyz;
};

struct MeshLoadRecord {
    int options = 0; // the loader options of the first shared load of a name
    bool warnedOptions = false;
};

struct MeshState {
    std::map<ID3DXMesh*, std::pair<MeshRef, uint32_t>> subsetCounts;
    LockedVertices locked;
    std::map<ID3DXMesh*, RestPositions> restPositions;
    std::map<int8_t, MeshHandle> letterCache;

    std::map<std::string, MeshLoadRecord> loads;
    std::set<std::string> failedLoads;
};

} // namespace dp

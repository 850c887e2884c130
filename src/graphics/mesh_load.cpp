// Loading meshes from .x files through the database, with the options of
// each script function, and the subset-count table of shared loads.
#include "core/runtime.h"
#include "graphics/mesh_handler.h"
#include "graphics/mesh_ops.h"
#include "graphics/mesh_state.h"
#include "resources/rz_database.h"

#include <cstdio>

namespace dp {
namespace {

void configure(RZDataHandler_Mesh& h, MeshLoadKind kind) {
    switch (kind) {
    case MeshLoadKind::Shared: break;
    case MeshLoadKind::Editable: h.editable = true; break;
    case MeshLoadKind::WithTangents:
        h.editable = true;
        h.tangents = true;
        break;
    case MeshLoadKind::WithBinormals:
        h.editable = h.computeNormals = h.tangents = h.binormals = true;
        break;
    case MeshLoadKind::UniqueInstance: break;
    case MeshLoadKind::UniqueEditable: h.editable = true; break;
    }
}

} // namespace

MeshHandle createMeshFromFile(Runtime& rt, const std::string& name, MeshLoadKind kind) {
    MeshHandle handle;
    if (!rt.database || !rt.device)
        return handle;
    MeshState& state = rt.get<MeshState>();
    RZDataHandler_Mesh handler(rt.device);
    configure(handler, kind);
    const bool unique = kind == MeshLoadKind::UniqueInstance || kind == MeshLoadKind::UniqueEditable;
    const bool cached = !unique && rt.database->isLoaded(name);
    if (cached) {
        // The first load's options stay: say once that a later request
        // asked for others.
        MeshLoadRecord& record = state.loads[name];
        if (record.options != int(kind) && !record.warnedOptions) {
            record.warnedOptions = true;
            std::fprintf(stderr,
                         "demoplayer: mesh \"%s\": already loaded with other options; the first load's layout is "
                         "used\n",
                         name.c_str());
        }
    }
    std::string missing;
    const bool ok = rt.database->load(name, handler, handle, unique ? RZDatabase::kLoadPrivate : 0, missing);
    if (!ok) {
        // A failed load is not cached and would be tried again every frame:
        // say why once.
        if (state.failedLoads.insert(name).second) {
            if (!missing.empty())
                std::fprintf(stderr, "demoplayer: mesh \"%s\": missing from the data set, or empty\n", name.c_str());
            else
                std::fprintf(stderr, "demoplayer: mesh \"%s\": %s\n", name.c_str(),
                             handler.lastError.empty() ? "already loaded as another kind of resource"
                                                      : handler.lastError.c_str());
        }
        return handle;
    }
    // Only a load made by this call sets the subset count: a cache hit ran
    // no handler and its count is already recorded.
    if (!unique && !cached && handle.object) {
        state.loads[name].options = int(kind);
        state.subsetCounts[handle.object] = {MeshRef(handle.object), handler.materialCount};
        if (handler.materialCount == 0)
            std::fprintf(stderr,
                         "demoplayer: mesh \"%s\": the file has no materials, so draw() draws no subset of it\n",
                         name.c_str());
    }
    return handle;
}

} // namespace dp

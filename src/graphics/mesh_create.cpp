// Meshes made by code: the teapot (and, with the font code, extruded text).
#include "core/runtime.h"
#include "graphics/mesh_ops.h"
#include "graphics/mesh_state.h"
#include "graphics/resource_handles.h"

namespace dp {

MeshHandle createTeapot(Runtime& rt) {
    MeshHandle handle;
    if (!rt.device)
        return handle;
    ID3DXMesh* mesh = nullptr;
    if (SUCCEEDED(D3DXCreateTeapot(rt.device, &mesh, nullptr)))
        bindCreated(rt, handle, mesh);
    return handle;
}

} // namespace dp

#pragma once
// The handle behind the script type mesh. Other code (physics playback)
// draws meshes through dp::drawMesh (graphics/mesh_draw.h).

#include "platform/d3dx9/d3dx9mesh.h"
#include "resources/rz_smart_pointer.h"

namespace dp {

using MeshHandle = RZSmartPointer<ID3DXMesh, DXReleaseDestruct<ID3DXMesh>>;

} // namespace dp

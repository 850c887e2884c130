/*
 * Turns .x bytes from the resource database into a mesh: it loads them into the pool the caller
 * chose, drops the material buffer but keeps its count, and can recompute normals. When tangents
 * or binormals are asked for, it clones the mesh into one of two vertex layouts and computes them
 * there. The caller sets the option fields before load and reads materialCount and lastError back
 * afterwards.
 */
#include "graphics/mesh_handler.h"

#include "platform/d3dx9/d3dx9mesh.h"

namespace {

// Position 0, normal 12, texcoord 24 (8 bytes), tangent 32: a vertex of 44 bytes.
const D3DVERTEXELEMENT9 kTangentLayout[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                            {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                            {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                            {0, 32, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
                                            D3DDECL_END()};

// The tangent layout plus a binormal at 44, so a vertex is 56 bytes; the tangent offset stays at
// 32 in both.
const D3DVERTEXELEMENT9 kBinormalLayout[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                             {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                             {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                             {0, 32, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TANGENT, 0},
                                             {0, 44, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0},
                                             D3DDECL_END()};

} // namespace

bool RZDataHandler_Mesh::load(const void* data, int32_t size, void*& object, std::string&) {
    object = nullptr;
    // Reset first so that a failed load leaves the caller reading 0 materials and no object.
    materialCount = 0;
    if (!device || !data || size <= 0) {
        lastError = "no data";
        return false;
    }
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD count = 0;
    // The error parameter is not written; the loader's reason goes to lastError instead. Editable
    // meshes go to system memory, others get flags 0.
    if (FAILED(dp::loadMeshFromXInMemory(data, DWORD(size), editable ? D3DXMESH_SYSTEMMEM : 0, device, &materials,
                                         &count, &mesh, lastError)) ||
        !mesh)
        return false;
    // The material records are not applied to anything: scripts set their
    // own materials and textures.
    if (materials)
        materials->Release();
    materialCount = count;
    // Done before the clone so the cloned vertices copy the recomputed normals.
    if (computeNormals)
        D3DXComputeNormals(mesh, nullptr);
    if (binormals || tangents) {
        ID3DXMesh* clone = nullptr;
        mesh->CloneMesh(D3DXMESH_MANAGED, binormals ? kBinormalLayout : kTangentLayout, device, &clone);
        // If CloneMesh fails, the original mesh is kept without tangents and load still succeeds.
        if (clone) {
            // Tangents are computed on the clone from texture stage 0; the old mesh is released
            // only once the clone exists.
            D3DXComputeTangent(clone, 0, 0, 0, 1, nullptr);
            mesh->Release();
            mesh = clone;
        }
    }
    object = mesh;
    return true;
}

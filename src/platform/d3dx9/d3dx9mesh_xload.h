#pragma once
// One Mesh data object of a .x document made into an ID3DXMesh in its own
// coordinates (no frame transform), for loaders that keep a file's meshes
// apart (the frame hierarchy loader).

#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/xfile/xfile_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dp {

// `sourceVertex` gets, for every vertex of the mesh, the index of the file
// vertex it was made from (vertices split for another normal share their
// source's index). Materials as D3DXLoadMeshFromXInMemory returns them; none
// (a count of 0 and no buffer) without a material list.
HRESULT loadXMeshObject(const xfile::Document& doc, const xfile::Object& meshObject, DWORD options,
                        IDirect3DDevice9* device, ID3DXBuffer** materials, DWORD* materialCount, ID3DXMesh** mesh,
                        std::vector<uint32_t>& sourceVertex, std::string& error);

} // namespace dp

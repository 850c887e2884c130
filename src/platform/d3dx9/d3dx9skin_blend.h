#pragma once
// ConvertToBlendedMesh for any skin information (through its interface).

#include "platform/d3dx9/d3dx9skin.h"

namespace dp {

HRESULT convertToBlendedMesh(ID3DXSkinInfo& skin, ID3DXMesh* mesh, DWORD options, const DWORD* adjacencyIn,
                             DWORD* adjacencyOut, DWORD* faceRemap, ID3DXBuffer** vertexRemap, DWORD* maxFaceInfl,
                             DWORD* numCombinations, ID3DXBuffer** combinations, ID3DXMesh** out);

} // namespace dp

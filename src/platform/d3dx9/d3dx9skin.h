#pragma once
// Skin information (which bones move which vertices, and how much) and its
// conversion to a vertex-blended mesh split into bone combinations, for the
// device's non-indexed vertex blending.

#include "platform/d3dx9/d3dx9math.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/xfile/xfile_model.h"

#include <cstdint>
#include <string>
#include <vector>

#define D3DXMESHOPT_COMPACT 0x01000000u
#define D3DXMESHOPT_ATTRSORT 0x02000000u
#define D3DXMESHOPT_VERTEXCACHE 0x04000000u
#define D3DXMESHOPT_STRIPREORDER 0x08000000u

// One combination of a blended mesh: its faces and vertices (contiguous
// ranges) and the bones of its matrix slots (UINT_MAX for an unused slot).
struct D3DXBONECOMBINATION {
    DWORD AttribId; // the material of its faces
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
    DWORD* BoneId; // maxFaceInfluences entries, in the same buffer
};

using LPD3DXBONECOMBINATION = D3DXBONECOMBINATION*;

struct ID3DXSkinInfo : IUnknown {
    virtual HRESULT SetBoneInfluence(DWORD Bone, DWORD NumInfluences, const DWORD* pVertices,
                                     const float* pWeights) = 0;
    virtual DWORD GetNumBoneInfluences(DWORD Bone) = 0;
    virtual HRESULT GetBoneInfluence(DWORD Bone, DWORD* pVertices, float* pWeights) = 0;
    virtual HRESULT GetMaxVertexInfluences(DWORD* pMaxVertexInfluences) = 0;
    virtual DWORD GetNumBones() = 0;
    virtual HRESULT SetBoneName(DWORD Bone, const char* pName) = 0;
    virtual const char* GetBoneName(DWORD Bone) = 0;
    virtual HRESULT SetBoneOffsetMatrix(DWORD Bone, const D3DXMATRIX* pBoneTransform) = 0;
    virtual D3DXMATRIX* GetBoneOffsetMatrix(DWORD Bone) = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetNumVertices() = 0;
    // The mesh (same vertices as this skin, an FVF with XYZ) as a blended
    // one: faces grouped, per material in face order, greedily into
    // combinations of at most n bones, where n (*pMaxFaceInfl) is the most
    // bones a face's corners use, at most 4 (a face with more keeps its four
    // heaviest, the weights renormalised). Vertices used by several
    // combinations are duplicated; XYZB(n-1) replaces XYZ (XYZ when n is 1)
    // and holds the weights of slots 0 .. n-2, the last implied as the device
    // blends. The new mesh's attribute ids are combination indices. The
    // optimisation flags are accepted and change no order.
    virtual HRESULT ConvertToBlendedMesh(ID3DXMesh* pMesh, DWORD Options, const DWORD* pAdjacencyIn,
                                         DWORD* pAdjacencyOut, DWORD* pFaceRemap, ID3DXBuffer** ppVertexRemap,
                                         DWORD* pMaxFaceInfl, DWORD* pNumBoneCombinations,
                                         ID3DXBuffer** ppBoneCombinationTable, ID3DXMesh** ppMesh) = 0;
};

using LPD3DXSKININFO = ID3DXSkinInfo*;

// Skin information for NumVertices vertices and NumBones bones (no
// influences, unnamed, identity offsets).
HRESULT D3DXCreateSkinInfoFVF(DWORD NumVertices, DWORD FVF, DWORD NumBones, ID3DXSkinInfo** ppSkinInfo);

namespace dp {

// The skin information of a Mesh data object from its SkinWeights (bones
// in their order), for the loaded mesh whose vertex i was made from file
// vertex sourceVertex[i]: split vertices inherit their source's weights.
// *skin stays null when the Mesh has no SkinWeights; a SkinWeights object
// that does not fit its mesh fails with a reason.
HRESULT createSkinInfoFromX(const xfile::Object& meshObject, const std::vector<uint32_t>& sourceVertex, DWORD fvf,
                            ID3DXSkinInfo** skin, std::string& error);

} // namespace dp

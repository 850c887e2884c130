#pragma once
// The D3DX mesh subset: ID3DXBuffer, ID3DXMesh, loading from .x files in
// memory, normals and tangents, and the generated shapes (teapot, text).
// Every mesh keeps a system-memory copy of its vertices, indices and
// attributes, so locks work whatever pool the device buffers live in; an
// unlock uploads the copy.

#include "platform/d3d9/d3d9.h"
#include "platform/os/gdi_fonts.h"

#include <string>

#define D3DXMESH_32BIT 0x001u
#define D3DXMESH_DONOTCLIP 0x002u
#define D3DXMESH_VB_SYSTEMMEM 0x010u
#define D3DXMESH_VB_MANAGED 0x020u
#define D3DXMESH_IB_SYSTEMMEM 0x100u
#define D3DXMESH_IB_MANAGED 0x200u
#define D3DXMESH_SYSTEMMEM 0x110u
#define D3DXMESH_MANAGED 0x220u

#define MAX_FVF_DECL_SIZE (MAXD3DDECLLENGTH + 1)

struct ID3DXMesh;

struct D3DXATTRIBUTERANGE {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
};

struct D3DXMATERIAL {
    D3DMATERIAL9 MatD3D;
    char* pTextureFilename; // points into the same buffer, or null
};

struct ID3DXBuffer : IUnknown {
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

struct ID3DXBaseMesh : IUnknown {
    virtual HRESULT DrawSubset(DWORD AttribId) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0; // 0 when the layout is a declaration only
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9 Declaration[MAX_FVF_DECL_SIZE]) = 0;
    virtual DWORD GetNumBytesPerVertex() = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** ppDevice) = 0;
    virtual HRESULT CloneMeshFVF(DWORD Options, DWORD FVF, IDirect3DDevice9* pD3DDevice, ID3DXMesh** ppCloneMesh) = 0;
    virtual HRESULT CloneMesh(DWORD Options, const D3DVERTEXELEMENT9* pDeclaration, IDirect3DDevice9* pD3DDevice,
                              ID3DXMesh** ppCloneMesh) = 0;
    virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** ppVB) = 0;
    virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** ppIB) = 0;
    virtual HRESULT LockVertexBuffer(DWORD Flags, void** ppData) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD Flags, void** ppData) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* pAttribTable, DWORD* pAttribTableSize) = 0;
    // Three entries per face: the face across each edge (v0v1, v1v2, v2v0)
    // or 0xFFFFFFFF. Edges match by position within `Epsilon`.
    virtual HRESULT GenerateAdjacency(float Epsilon, DWORD* pAdjacency) = 0;
};

struct ID3DXMesh : ID3DXBaseMesh {
    virtual HRESULT LockAttributeBuffer(DWORD Flags, DWORD** ppData) = 0;
    // Rebuilds the attribute table from runs of equal ids.
    virtual HRESULT UnlockAttributeBuffer() = 0;
};

using LPD3DXBUFFER = ID3DXBuffer*;
using LPD3DXMESH = ID3DXMesh*;
using LPD3DXBASEMESH = ID3DXBaseMesh*;

HRESULT D3DXCreateBuffer(DWORD NumBytes, ID3DXBuffer** ppBuffer);

HRESULT D3DXCreateMesh(DWORD NumFaces, DWORD NumVertices, DWORD Options, const D3DVERTEXELEMENT9* pDeclaration,
                       IDirect3DDevice9* pD3DDevice, ID3DXMesh** ppMesh);
HRESULT D3DXCreateMeshFVF(DWORD NumFaces, DWORD NumVertices, DWORD Options, DWORD FVF, IDirect3DDevice9* pD3DDevice,
                          ID3DXMesh** ppMesh);

HRESULT D3DXDeclaratorFromFVF(DWORD FVF, D3DVERTEXELEMENT9 pDeclarator[MAX_FVF_DECL_SIZE]);
// D3DERR_INVALIDCALL when the declaration has no FVF equivalent.
HRESULT D3DXFVFFromDeclarator(const D3DVERTEXELEMENT9* pDeclarator, DWORD* pFVF);
UINT D3DXGetDeclVertexSize(const D3DVERTEXELEMENT9* pDecl, DWORD Stream);
UINT D3DXGetDeclLength(const D3DVERTEXELEMENT9* pDecl);

HRESULT D3DXLoadMeshFromXInMemory(const void* Memory, DWORD SizeOfMemory, DWORD Options, IDirect3DDevice9* pD3DDevice,
                                  ID3DXBuffer** ppAdjacency, ID3DXBuffer** ppMaterials,
                                  ID3DXBuffer** ppEffectInstances, DWORD* pNumMaterials, ID3DXMesh** ppMesh);

// Angle-weighted face normals summed per vertex; vertices that are split
// stay split (the adjacency is not used).
HRESULT D3DXComputeNormals(ID3DXBaseMesh* pMesh, const DWORD* pAdjacency);
// Tangents (dP/du) and binormals (dP/dv) made orthogonal to the normal.
HRESULT D3DXComputeTangent(ID3DXMesh* Mesh, DWORD TexStage, DWORD TangentIndex, DWORD BinormIndex, DWORD Wrap,
                           const DWORD* pAdjacency);


// The teapot: 1178 vertices, 2256 triangles, XYZ | NORMAL, managed.
HRESULT D3DXCreateTeapot(IDirect3DDevice9* pDevice, ID3DXMesh** ppMesh, ID3DXBuffer** ppAdjacency);

// Extruded text in the font selected into `hDC` (see platform/os/gdi_fonts.h):
// one em is 1.0, the baseline at y = 0, the front cap at z = 0 facing +z,
// the back at z = -Extrusion. Fails when the text draws no triangle. Glyph
// metrics are not produced.
HRESULT D3DXCreateTextW(IDirect3DDevice9* pDevice, HDC hDC, LPCWSTR pText, float Deviation, float Extrusion,
                        ID3DXMesh** ppMesh, ID3DXBuffer** ppAdjacency, void* pGlyphMetrics);

namespace dp {

// Extruded text straight from a font file (tests use it to stay independent
// of the machine's font set); `error` says why it failed.
HRESULT createTextMesh(IDirect3DDevice9* device, const std::string& fontPath, int faceIndex, const std::u16string& text,
                       float deviation, float extrusion, ID3DXMesh** mesh, std::string& error);

// D3DXLoadMeshFromXInMemory with the reason for a failure.
HRESULT loadMeshFromXInMemory(const void* memory, DWORD size, DWORD options, IDirect3DDevice9* device,
                              ID3DXBuffer** materials, DWORD* materialCount, ID3DXMesh** mesh, std::string& error);

} // namespace dp

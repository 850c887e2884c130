/*
 * Implements ID3DXMesh by holding the vertex bytes, index bytes and one attribute DWORD per face
 * in system-memory vectors, next to the device vertex buffer, index buffer and vertex declaration
 * object that drawing uses. create sizes everything from the face count, vertex count, options and
 * layout. The shape builders then write through vertices() and setIndex, and must call commit
 * before handing the mesh out, because only commit uploads both buffers and rebuilds the attribute
 * table from attributes_. Because the constructor and destructor are private, instances come only
 * from create and end only through the class's own members.
 */
#pragma once
// Our ID3DXMesh: the system-memory copy is the truth; device buffers are
// refreshed from it when a lock ends.

#include "platform/d3dx9/d3dx9mesh.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace dp {

// Where an element of a vertex layout sits, or -1.
int declOffset(const D3DVERTEXELEMENT9* decl, BYTE usage, BYTE usageIndex, BYTE type);

class MeshObject final : public ID3DXMesh {
public:
    // Creates the device objects; false (and the object unusable) on failure.
    static HRESULT create(DWORD numFaces, DWORD numVertices, DWORD options, const D3DVERTEXELEMENT9* decl,
                          IDirect3DDevice9* device, MeshObject** out);

    // Atomic pre-increment returns the count after this reference is added.
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    HRESULT QueryInterface(REFIID riid, void** ppvObj) override;

    HRESULT DrawSubset(DWORD AttribId) override;
    DWORD GetNumFaces() override { return numFaces_; }
    DWORD GetNumVertices() override { return numVertices_; }
    DWORD GetFVF() override { return fvf_; }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9 Declaration[MAX_FVF_DECL_SIZE]) override;
    DWORD GetNumBytesPerVertex() override { return stride_; }
    DWORD GetOptions() override { return options_; }
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    HRESULT CloneMeshFVF(DWORD Options, DWORD FVF, IDirect3DDevice9* pD3DDevice, ID3DXMesh** ppCloneMesh) override;
    HRESULT CloneMesh(DWORD Options, const D3DVERTEXELEMENT9* pDeclaration, IDirect3DDevice9* pD3DDevice,
                      ID3DXMesh** ppCloneMesh) override;
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** ppVB) override;
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** ppIB) override;
    HRESULT LockVertexBuffer(DWORD Flags, void** ppData) override;
    HRESULT UnlockVertexBuffer() override;
    HRESULT LockIndexBuffer(DWORD Flags, void** ppData) override;
    HRESULT UnlockIndexBuffer() override;
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* pAttribTable, DWORD* pAttribTableSize) override;
    HRESULT GenerateAdjacency(float Epsilon, DWORD* pAdjacency) override;
    HRESULT LockAttributeBuffer(DWORD Flags, DWORD** ppData) override;
    HRESULT UnlockAttributeBuffer() override;

    // Direct access for our own D3DX code.
    std::vector<uint8_t>& vertices() { return vertices_; }
    const std::vector<D3DVERTEXELEMENT9>& declaration() const { return decl_; }
    UINT index(size_t k) const;
    // Hides the index width: each index takes two or four bytes of indices_, depending on the
    // D3DXMESH_32BIT option.
    void setIndex(size_t k, UINT value);
    std::vector<DWORD>& attributes() { return attributes_; }
    bool uses32BitIndices() const { return (options_ & D3DXMESH_32BIT) != 0; }
    // Uploads everything and rebuilds the attribute table.
    void commit();

private:
    // Only create can make a MeshObject, so every instance goes through its device setup.
    MeshObject() = default;
    ~MeshObject() override;
    void uploadVertices();
    void uploadIndices();
    void rebuildAttributeTable();

    // Starts at 1 because create hands its caller the first reference.
    std::atomic<ULONG> refs_{1};
    IDirect3DDevice9* device_ = nullptr;
    DWORD options_ = 0;
    DWORD fvf_ = 0;
    // Bytes per vertex in vertices_; GetNumBytesPerVertex reports it.
    DWORD stride_ = 0;
    DWORD numFaces_ = 0;
    DWORD numVertices_ = 0;
    std::vector<D3DVERTEXELEMENT9> decl_; // with its end marker
    std::vector<uint8_t> vertices_;
    // Raw bytes because their width, 16 or 32 bits, is chosen by options_.
    std::vector<uint8_t> indices_;
    std::vector<DWORD> attributes_;
    // Attribute ranges derived from attributes_; they are rebuilt only by commit, so writing
    // attributes without a commit leaves them stale.
    std::vector<D3DXATTRIBUTERANGE> table_;
    IDirect3DVertexBuffer9* vb_ = nullptr;
    IDirect3DIndexBuffer9* ib_ = nullptr;
    IDirect3DVertexDeclaration9* declObject_ = nullptr;
};

} // namespace dp

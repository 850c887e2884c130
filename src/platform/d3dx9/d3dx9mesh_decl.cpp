// Vertex layouts as FVF codes and as declarations, ID3DXBuffer, and empty
// meshes made by code.
#include "platform/d3d9/fvf.h"
#include "platform/d3d9/ref_counted.h"
#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/d3dx9/d3dx9mesh_object.h"

#include <atomic>
#include <vector>

namespace {

// The bytes start zeroed, since std::vector value-initialises them; a size of 0 is accepted.
class Buffer final : public dp::RefCounted<ID3DXBuffer> {
public:
    explicit Buffer(DWORD size) : bytes_(size) {}
    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return DWORD(bytes_.size()); }

private:
    ~Buffer() override = default;
    std::vector<unsigned char> bytes_;
};

// Every element built here sits in stream 0 with the default method, the only shape an FVF layout
// has.
D3DVERTEXELEMENT9 element(WORD offset, BYTE type, BYTE usage, BYTE index) {
    return {0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
}

} // namespace

// Plain new throws std::bad_alloc on exhaustion rather than returning an error code.
HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = new Buffer(numBytes);
    return D3D_OK;
}

UINT D3DXGetDeclLength(const D3DVERTEXELEMENT9* decl) {
    if (!decl)
        return 0;
    UINT n = 0;
    // Counts the elements before the 0xFF stream marker of D3DDECL_END, stopping at
    // MAXD3DDECLLENGTH + 1, a length MeshObject::create rejects.
    while (decl[n].Stream != 0xFF && n <= MAXD3DDECLLENGTH)
        ++n;
    return n;
}

UINT D3DXGetDeclVertexSize(const D3DVERTEXELEMENT9* decl, DWORD stream) {
    UINT size = 0;
    // The size is the furthest element end, not a sum: FLOAT3 at 0 and D3DCOLOR at 12 give max(12,
    // 16) = 16, and unused gaps count.
    for (UINT i = 0, n = D3DXGetDeclLength(decl); i < n; ++i)
        if (decl[i].Stream == stream)
            size = std::max<UINT>(size, decl[i].Offset + dp::declTypeSize(decl[i].Type));
    return size;
}

HRESULT D3DXDeclaratorFromFVF(DWORD fvf, D3DVERTEXELEMENT9 out[MAX_FVF_DECL_SIZE]) {
    const dp::FvfLayout l = dp::fvfLayout(fvf);
    // A layout without a position fails, since every declaration made here starts with one.
    if (!l.valid || !out || l.position < 0)
        return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> e;
    if (l.positionFloats == 4 && (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW)
        e.push_back(element(WORD(l.position), D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0));
    else
        e.push_back(element(WORD(l.position), l.positionFloats == 4 ? D3DDECLTYPE_FLOAT4 : D3DDECLTYPE_FLOAT3,
                            D3DDECLUSAGE_POSITION, 0));
    if (l.blendWeightCount > 0) {
        // When the last beta slot holds indices it is not a weight: three betas with
        // lastBetaUByte4 give a FLOAT2 weight at blendWeights and UBYTE4 indices at blendWeights +
        // 8.
        const int weights = l.blendWeightCount - ((l.lastBetaUByte4 || l.lastBetaColor) ? 1 : 0);
        // FLOAT1 to FLOAT4 are consecutive type codes, so adding count - 1 picks the matching
        // width.
        if (weights > 0)
            e.push_back(element(WORD(l.blendWeights), BYTE(D3DDECLTYPE_FLOAT1 + weights - 1),
                                D3DDECLUSAGE_BLENDWEIGHT, 0));
        if (l.lastBetaUByte4 || l.lastBetaColor)
            e.push_back(element(WORD(l.blendWeights + 4 * weights),
                                l.lastBetaUByte4 ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR,
                                D3DDECLUSAGE_BLENDINDICES, 0));
    }
    if (l.normal >= 0)
        e.push_back(element(WORD(l.normal), D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0));
    if (l.pointSize >= 0)
        e.push_back(element(WORD(l.pointSize), D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0));
    if (l.diffuse >= 0)
        e.push_back(element(WORD(l.diffuse), D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0));
    if (l.specular >= 0)
        e.push_back(element(WORD(l.specular), D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1));
    for (int t = 0; t < l.texCoordCount; ++t)
        e.push_back(element(WORD(l.texCoord[t]), BYTE(D3DDECLTYPE_FLOAT1 + l.texCoordSize[t] - 1),
                            D3DDECLUSAGE_TEXCOORD, BYTE(t)));
    e.push_back(D3DDECL_END());
    // out must have room for MAX_FVF_DECL_SIZE entries; only e.size() of them, terminator
    // included, are written.
    std::copy(e.begin(), e.end(), out);
    return D3D_OK;
}

HRESULT D3DXFVFFromDeclarator(const D3DVERTEXELEMENT9* decl, DWORD* out) {
    if (!decl || !out)
        return D3DERR_INVALIDCALL;
    // Only the layouts an FVF code can describe, in FVF order and packed.
    DWORD fvf = 0;
    UINT offset = 0;
    UINT i = 0;
    const UINT n = D3DXGetDeclLength(decl);
    // Consumes the next element only when it matches exactly and sits at the running packed
    // offset, which then grows by the type's size.
    auto at = [&](BYTE usage, BYTE index, BYTE type) {
        if (i < n && decl[i].Stream == 0 && decl[i].Usage == usage && decl[i].UsageIndex == index &&
            decl[i].Type == type && decl[i].Offset == offset) {
            offset += dp::declTypeSize(type);
            ++i;
            return true;
        }
        return false;
    };
    if (at(D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3))
        fvf |= D3DFVF_XYZ;
    else if (at(D3DDECLUSAGE_POSITIONT, 0, D3DDECLTYPE_FLOAT4))
        fvf |= D3DFVF_XYZRHW;
    else
        return D3DERR_INVALIDCALL;
    if (fvf == D3DFVF_XYZ) {
        for (BYTE w = 0; w < 4; ++w)
            if (at(D3DDECLUSAGE_BLENDWEIGHT, 0, BYTE(D3DDECLTYPE_FLOAT1 + w))) {
                // The XYZB1 to XYZB4 position codes are two apart, so a FLOAT3 weight (w = 2)
                // gives XYZB1 + 4 = XYZB3; the plain XYZ bits are replaced, not combined.
                fvf = D3DFVF_XYZB1 + 2u * w;
                break;
            }
    }
    if (at(D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3))
        fvf |= D3DFVF_NORMAL;
    if (at(D3DDECLUSAGE_PSIZE, 0, D3DDECLTYPE_FLOAT1))
        fvf |= D3DFVF_PSIZE;
    if (at(D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR))
        fvf |= D3DFVF_DIFFUSE;
    if (at(D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR))
        fvf |= D3DFVF_SPECULAR;
    // sets counts the texture sets found and goes into the code's count field, so two sets add 2
    // << D3DFVF_TEXCOUNT_SHIFT.
    DWORD sets = 0;
    for (BYTE t = 0; t < 8 && i < n; ++t) {
        bool found = false;
        for (BYTE size = 0; size < 4 && !found; ++size)
            if (at(D3DDECLUSAGE_TEXCOORD, t, BYTE(D3DDECLTYPE_FLOAT1 + size))) {
                found = true;
                // FLOAT2 needs no flag because two components are the FVF default; usage indices
                // must run 0, 1, 2 without a gap, as the first miss ends the walk.
                if (size == 0)
                    fvf |= D3DFVF_TEXCOORDSIZE1(t);
                else if (size == 2)
                    fvf |= D3DFVF_TEXCOORDSIZE3(t);
                else if (size == 3)
                    fvf |= D3DFVF_TEXCOORDSIZE4(t);
            }
        if (!found)
            break;
        ++sets;
    }
    // Any element the walk did not consume, such as blend indices or one in a second stream, makes
    // the layout inexpressible.
    if (i != n)
        return D3DERR_INVALIDCALL;
    *out = fvf | (sets << D3DFVF_TEXCOUNT_SHIFT);
    return D3D_OK;
}

HRESULT D3DXCreateMesh(DWORD numFaces, DWORD numVertices, DWORD options, const D3DVERTEXELEMENT9* decl,
                       IDirect3DDevice9* device, ID3DXMesh** out) {
    if (!out)
        return D3DERR_INVALIDCALL;
    dp::MeshObject* mesh = nullptr;
    // mesh stays null unless create succeeds, so *out is null on every failure here.
    const HRESULT hr = dp::MeshObject::create(numFaces, numVertices, options, decl, device, &mesh);
    *out = mesh;
    return hr;
}

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** out) {
    D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
    // An FVF code with no position or an invalid layout is reported as D3DERR_INVALIDCALL before
    // any mesh is made.
    if (FAILED(D3DXDeclaratorFromFVF(fvf, decl)))
        return D3DERR_INVALIDCALL;
    return D3DXCreateMesh(numFaces, numVertices, options, decl, device, out);
}

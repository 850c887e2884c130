/*
 * Implements dp::MeshObject, which keeps system-memory copies of its vertices, indices and
 * per-face attribute ids beside the device vertex buffer, index buffer and vertex declaration.
 * Lock methods return pointers into the copies; unlocking vertices or indices uploads the whole
 * copy, and unlocking attributes rebuilds the table of runs of equal ids with their vertex ranges.
 * DrawSubset walks that table, CloneMesh builds a new mesh through create and copies elements by
 * usage, and GenerateAdjacency pairs reversed edges between vertices at one snapped position.
 * declOffset finds an element's byte offset for this and other files.
 */
#include "platform/d3dx9/d3dx9mesh_object.h"

#include "platform/d3d9/fvf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace dp {

// Returns the first stream-0 element matching usage, index and exact type, or -1, so a FLOAT4
// normal counts as absent; decl must end with D3DDECL_END.
int declOffset(const D3DVERTEXELEMENT9* decl, BYTE usage, BYTE usageIndex, BYTE type) {
    for (const D3DVERTEXELEMENT9* e = decl; e->Stream != 0xFF; ++e)
        if (e->Stream == 0 && e->Usage == usage && e->UsageIndex == usageIndex && e->Type == type)
            return e->Offset;
    return -1;
}

HRESULT MeshObject::create(DWORD numFaces, DWORD numVertices, DWORD options, const D3DVERTEXELEMENT9* decl,
                           IDirect3DDevice9* device, MeshObject** out) {
    // Zero faces or vertices are rejected, and these early failures leave *out untouched.
    if (!out || !decl || !device || numFaces == 0 || numVertices == 0)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    const UINT length = D3DXGetDeclLength(decl);
    if (length == 0 || length > MAXD3DDECLLENGTH)
        return D3DERR_INVALIDCALL;
    const UINT stride = D3DXGetDeclVertexSize(decl, 0);
    // Caps each byte size at 31 bits so the UINT sizes passed to the device cannot wrap; 12 bytes
    // per face is three 32-bit indices.
    if (stride == 0 || uint64_t(numVertices) * stride > 0x7FFFFFFFu || uint64_t(numFaces) * 12 > 0x7FFFFFFFu)
        return D3DERR_INVALIDCALL;
    auto* m = new MeshObject();
    m->device_ = device;
    device->AddRef();
    // 16-bit indices only reach 65535, so 65536 or more vertices force 32-bit indices whatever the
    // options say.
    if (numVertices > 0xFFFF)
        options |= D3DXMESH_32BIT;
    m->options_ = options;
    m->decl_.assign(decl, decl + length + 1);
    DWORD fvf = 0;
    // fvf_ stays 0 when the declaration has no FVF form; DrawSubset then binds declObject_
    // instead.
    m->fvf_ = SUCCEEDED(D3DXFVFFromDeclarator(decl, &fvf)) ? fvf : 0;
    m->stride_ = stride;
    m->numFaces_ = numFaces;
    m->numVertices_ = numVertices;
    m->vertices_.assign(size_t(numVertices) * stride, 0);
    m->indices_.assign(size_t(numFaces) * 3 * (m->uses32BitIndices() ? 4 : 2), 0);
    m->attributes_.assign(numFaces, 0);
    // SYSTEMMEM wins when both pool bits are set; with neither, the buffer goes to
    // D3DPOOL_DEFAULT.
    const D3DPOOL vbPool = (options & D3DXMESH_VB_SYSTEMMEM) ? D3DPOOL_SYSTEMMEM
                           : (options & D3DXMESH_VB_MANAGED)  ? D3DPOOL_MANAGED
                                                              : D3DPOOL_DEFAULT;
    const D3DPOOL ibPool = (options & D3DXMESH_IB_SYSTEMMEM) ? D3DPOOL_SYSTEMMEM
                           : (options & D3DXMESH_IB_MANAGED)  ? D3DPOOL_MANAGED
                                                              : D3DPOOL_DEFAULT;
    HRESULT hr = device->CreateVertexBuffer(UINT(m->vertices_.size()), D3DUSAGE_WRITEONLY, m->fvf_, vbPool, &m->vb_,
                                            nullptr);
    if (SUCCEEDED(hr))
        hr = device->CreateIndexBuffer(UINT(m->indices_.size()), D3DUSAGE_WRITEONLY,
                                       m->uses32BitIndices() ? D3DFMT_INDEX32 : D3DFMT_INDEX16, ibPool, &m->ib_,
                                       nullptr);
    if (SUCCEEDED(hr))
        hr = device->CreateVertexDeclaration(decl, &m->declObject_);
    // Any device failure releases the partly built mesh and returns the device's error with *out
    // still null.
    if (FAILED(hr)) {
        m->Release();
        return hr;
    }
    m->rebuildAttributeTable();
    *out = m;
    return D3D_OK;
}

MeshObject::~MeshObject() {
    if (declObject_)
        declObject_->Release();
    if (ib_)
        ib_->Release();
    if (vb_)
        vb_->Release();
    if (device_)
        device_->Release();
}

ULONG MeshObject::Release() {
    const ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

// Every interface request fails, IUnknown included, and *ppvObj is cleared when given.
HRESULT MeshObject::QueryInterface(REFIID, void** ppvObj) {
    if (ppvObj)
        *ppvObj = nullptr;
    return E_NOINTERFACE;
}

HRESULT MeshObject::DrawSubset(DWORD attribId) {
    // Stream, indices and layout are bound once, and only if some non-empty range has the id; an
    // unknown id draws nothing and still returns D3D_OK.
    bool first = true;
    for (const D3DXATTRIBUTERANGE& r : table_) {
        if (r.AttribId != attribId || r.FaceCount == 0)
            continue;
        if (first) {
            device_->SetStreamSource(0, vb_, 0, stride_);
            device_->SetIndices(ib_);
            if (fvf_)
                device_->SetFVF(fvf_);
            else
                device_->SetVertexDeclaration(declObject_);
            first = false;
        }
        device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, r.VertexStart, r.VertexCount, r.FaceStart * 3,
                                      r.FaceCount);
    }
    return D3D_OK;
}

HRESULT MeshObject::GetDeclaration(D3DVERTEXELEMENT9 declaration[MAX_FVF_DECL_SIZE]) {
    if (!declaration)
        return D3DERR_INVALIDCALL;
    std::copy(decl_.begin(), decl_.end(), declaration);
    return D3D_OK;
}

HRESULT MeshObject::GetDevice(IDirect3DDevice9** ppDevice) {
    if (!ppDevice)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *ppDevice = device_;
    return D3D_OK;
}

HRESULT MeshObject::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** out) {
    D3DVERTEXELEMENT9 decl[MAX_FVF_DECL_SIZE];
    if (FAILED(D3DXDeclaratorFromFVF(fvf, decl)))
        return D3DERR_INVALIDCALL;
    return CloneMesh(options, decl, device, out);
}

HRESULT MeshObject::CloneMesh(DWORD options, const D3DVERTEXELEMENT9* decl, IDirect3DDevice9* device,
                              ID3DXMesh** out) {
    if (!out || !decl || !device)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    MeshObject* clone = nullptr;
    // Index width follows the requested options (and the vertex count).
    HRESULT hr = create(numFaces_, numVertices_, options, decl, device, &clone);
    if (FAILED(hr))
        return hr;
    // Elements are matched by usage and usage index; bytes of the shorter
    // of two float elements are copied, anything unmatched stays zero.
    for (const D3DVERTEXELEMENT9* to = decl; to->Stream != 0xFF; ++to) {
        for (const D3DVERTEXELEMENT9& from : decl_) {
            if (from.Stream != 0 || from.Usage != to->Usage || from.UsageIndex != to->UsageIndex)
                continue;
            const bool floats = from.Type <= D3DDECLTYPE_FLOAT4 && to->Type <= D3DDECLTYPE_FLOAT4;
            if (!floats && from.Type != to->Type)
                break;
            // Example: a FLOAT3 source into a FLOAT2 target copies 8 bytes (x, y); FLOAT2 into
            // FLOAT4 copies 8 and leaves z and w zero. Only the first matching source element is
            // used.
            const UINT bytes = std::min(declTypeSize(from.Type), declTypeSize(to->Type));
            for (DWORD v = 0; v < numVertices_; ++v)
                std::memcpy(clone->vertices_.data() + size_t(v) * clone->stride_ + to->Offset,
                            vertices_.data() + size_t(v) * stride_ + from.Offset, bytes);
            break;
        }
    }
    // In-range index values stay below the vertex count, which create has already tied to the
    // index width, so a 16-bit clone does not truncate them.
    for (size_t k = 0; k < size_t(numFaces_) * 3; ++k)
        clone->setIndex(k, index(k));
    clone->attributes_ = attributes_;
    clone->commit();
    *out = clone;
    return D3D_OK;
}

HRESULT MeshObject::GetVertexBuffer(IDirect3DVertexBuffer9** ppVB) {
    if (!ppVB)
        return D3DERR_INVALIDCALL;
    vb_->AddRef();
    *ppVB = vb_;
    return D3D_OK;
}

HRESULT MeshObject::GetIndexBuffer(IDirect3DIndexBuffer9** ppIB) {
    if (!ppIB)
        return D3DERR_INVALIDCALL;
    ib_->AddRef();
    *ppIB = ib_;
    return D3D_OK;
}

// Flags are ignored and no lock state is kept; writes stay in the copy until UnlockVertexBuffer
// uploads it.
HRESULT MeshObject::LockVertexBuffer(DWORD, void** ppData) {
    if (!ppData)
        return D3DERR_INVALIDCALL;
    *ppData = vertices_.data();
    return D3D_OK;
}

HRESULT MeshObject::UnlockVertexBuffer() {
    uploadVertices();
    return D3D_OK;
}

HRESULT MeshObject::LockIndexBuffer(DWORD, void** ppData) {
    if (!ppData)
        return D3DERR_INVALIDCALL;
    *ppData = indices_.data();
    return D3D_OK;
}

HRESULT MeshObject::UnlockIndexBuffer() {
    uploadIndices();
    return D3D_OK;
}

HRESULT MeshObject::LockAttributeBuffer(DWORD, DWORD** ppData) {
    if (!ppData)
        return D3DERR_INVALIDCALL;
    *ppData = attributes_.data();
    return D3D_OK;
}

HRESULT MeshObject::UnlockAttributeBuffer() {
    rebuildAttributeTable();
    return D3D_OK;
}

HRESULT MeshObject::GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) {
    if (!size)
        return D3DERR_INVALIDCALL;
    // With a null table only the size is written, so a caller can size its array first; otherwise
    // the array must hold that many entries.
    if (table)
        std::copy(table_.begin(), table_.end(), table);
    *size = DWORD(table_.size());
    return D3D_OK;
}

HRESULT MeshObject::GenerateAdjacency(float epsilon, DWORD* adjacency) {
    if (!adjacency)
        return D3DERR_INVALIDCALL;
    const int pos = declOffset(decl_.data(), D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3);
    // Vertices at one position (within epsilon, snapped to a grid of that
    // size) share an id, so split vertices still join their faces.
    std::vector<DWORD> id(numVertices_);
    std::map<std::tuple<int64_t, int64_t, int64_t>, DWORD> ids;
    // A zero or negative epsilon means exact matching on the float bit patterns, so 0.0 and -0.0
    // are different positions.
    const double cell = epsilon > 0 ? double(epsilon) : 0.0;
    for (DWORD v = 0; v < numVertices_; ++v) {
        float p[3] = {0, 0, 0};
        if (pos >= 0)
            std::memcpy(p, vertices_.data() + size_t(v) * stride_ + size_t(pos), 12);
        std::tuple<int64_t, int64_t, int64_t> key;
        // Example: epsilon 0.01 puts x = 0.1234 in cell llround(12.34) = 12; points within epsilon
        // but either side of a cell boundary, like 0.0149 and 0.0151, get different cells.
        if (cell > 0)
            key = {int64_t(std::llround(p[0] / cell)), int64_t(std::llround(p[1] / cell)),
                   int64_t(std::llround(p[2] / cell))};
        else {
            int32_t b[3];
            std::memcpy(b, p, 12);
            key = {b[0], b[1], b[2]};
        }
        // emplace keeps the first vertex seen at a key, so later vertices there take its number as
        // their id.
        id[v] = ids.emplace(key, v).first->second;
    }
    std::map<std::pair<DWORD, DWORD>, DWORD> edges; // directed edge -> face * 3 + edge
    for (DWORD f = 0; f < numFaces_; ++f)
        for (DWORD e = 0; e < 3; ++e) {
            adjacency[f * 3 + e] = 0xFFFFFFFFu;
            // Directed edge from corner e to corner e + 1 by id; when two faces share one directed
            // edge, only the first is kept.
            edges.emplace(std::make_pair(id[index(f * 3 + e)], id[index(f * 3 + (e + 1) % 3)]), f * 3 + e);
        }
    for (DWORD f = 0; f < numFaces_; ++f)
        for (DWORD e = 0; e < 3; ++e) {
            // A consistently wound neighbour runs the same edge backwards, so the reversed pair is
            // looked up; a face never counts as its own neighbour.
            auto it = edges.find({id[index(f * 3 + (e + 1) % 3)], id[index(f * 3 + e)]});
            if (it != edges.end() && it->second / 3 != f)
                adjacency[f * 3 + e] = it->second / 3;
        }
    return D3D_OK;
}

UINT MeshObject::index(size_t k) const {
    if (uses32BitIndices()) {
        uint32_t v;
        std::memcpy(&v, indices_.data() + k * 4, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, indices_.data() + k * 2, 2);
    return v;
}

void MeshObject::setIndex(size_t k, UINT value) {
    if (uses32BitIndices()) {
        const uint32_t v = value;
        std::memcpy(indices_.data() + k * 4, &v, 4);
    } else {
        const uint16_t v = uint16_t(value);
        std::memcpy(indices_.data() + k * 2, &v, 2);
    }
}

void MeshObject::commit() {
    uploadVertices();
    uploadIndices();
    rebuildAttributeTable();
}

void MeshObject::uploadVertices() {
    void* p = nullptr;
    // Locks the whole buffer; a failed lock is not reported and leaves the device buffer as it
    // was.
    if (SUCCEEDED(vb_->Lock(0, 0, &p, 0)) && p) {
        std::memcpy(p, vertices_.data(), vertices_.size());
        vb_->Unlock();
    }
}

void MeshObject::uploadIndices() {
    void* p = nullptr;
    if (SUCCEEDED(ib_->Lock(0, 0, &p, 0)) && p) {
        std::memcpy(p, indices_.data(), indices_.size());
        ib_->Unlock();
    }
}

namespace {

// The lowest and highest vertex the indices [first, last) use, clamped to the
// vertex count as the table has always been.
template <typename Index>
void vertexRange(const uint8_t* indices, size_t first, size_t last, UINT vertices, UINT& lo, UINT& hi) {
    lo = 0xFFFFFFFFu;
    hi = 0;
    for (size_t k = first; k < last; ++k) {
        Index v;
        std::memcpy(&v, indices + k * sizeof(Index), sizeof(Index));
        // Indices past the end are clamped to the last vertex, so a range never reaches past
        // numVertices_.
        const UINT i = std::min<UINT>(v, vertices - 1);
        lo = std::min(lo, i);
        hi = std::max(hi, i);
    }
}

} // namespace

void MeshObject::rebuildAttributeTable() {
    table_.clear();
    const DWORD* attributes = attributes_.data();
    // Runs of equal ids, not distinct ids: attributes {0, 0, 1, 0} give ranges (id 0, faces 0-1),
    // (id 1, face 2) and (id 0, face 3), and DrawSubset(0) draws both id 0 ranges.
    for (DWORD f = 0; f < numFaces_;) {
        DWORD end = f + 1;
        while (end < numFaces_ && attributes[end] == attributes[f])
            ++end;
        table_.push_back({attributes[f], f, end - f, 0, 0});
        f = end;
    }
    for (D3DXATTRIBUTERANGE& r : table_) {
        UINT lo = 0, hi = 0;
        const size_t first = size_t(r.FaceStart) * 3, last = size_t(r.FaceStart + r.FaceCount) * 3;
        if (uses32BitIndices())
            vertexRange<uint32_t>(indices_.data(), first, last, numVertices_, lo, hi);
        else
            vertexRange<uint16_t>(indices_.data(), first, last, numVertices_, lo, hi);
        r.VertexStart = lo;
        // Example: a range whose indices use vertices 4 to 9 gets VertexStart 4 and VertexCount 6;
        // ranges are never empty, so lo is always set.
        r.VertexCount = hi - lo + 1;
    }
}

} // namespace dp

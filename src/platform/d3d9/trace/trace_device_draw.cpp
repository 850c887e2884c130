// Draw calls: nothing is drawn; each record keeps copies of the vertices and
// indices the draw reads and a snapshot of the device state.

#include <algorithm>
#include <cstring>

#include "platform/d3d9/fvf.h"
#include "platform/d3d9/trace/trace_args.h"
#include "platform/d3d9/trace/trace_device_impl.h"

namespace dp {

using namespace trace_args;

namespace {

// Copies [first, first + count) elements of `size` bytes from a buffer of
// `available` bytes, keeping only what lies inside it.
void copyRange(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t available,
               unsigned long long firstByte, unsigned long long bytes) {
    // Both positions are byte offsets and byte counts. A start at or past the end leaves `out`
    // unchanged, so the record keeps an empty vector.
    if (firstByte >= available) return;
    // The end is clipped to the buffer. For example, with available 100, firstByte 96 and bytes 8,
    // only bytes 96 to 99 are copied.
    const unsigned long long end = std::min<unsigned long long>(firstByte + bytes, available);
    out.assign(data + firstByte, data + end);
}

// Upper bound on what one draw record copies, so a bogus count cannot make
// the log allocate absurd amounts.
constexpr unsigned long long kMaxDrawCopyBytes = 64ull << 20;

} // namespace

// The record gets the FVF, stride, vertex count and state before any check, so a rejected draw
// still shows what was asked for.
HRESULT TraceDeviceImpl::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                       UINT PrimitiveCount) {
    TraceRecord& r = record(TraceCall::DrawPrimitive, {u(PrimitiveType), u(StartVertex), u(PrimitiveCount)});
    // A count of zero is rejected as invalid just below.
    const UINT vertices = dp::primitiveVertexCount(PrimitiveType, PrimitiveCount);
    const dp::VertexStream& stream = state_.streams[0];
    TraceVertexBuffer* vb = asTraceVertexBuffer(stream.buffer);
    r.fvf = state_.fvf;
    r.vertexStride = stream.stride;
    r.vertexCount = vertices;
    r.state = snapshot();
    // Fails when stream 0 holds no trace vertex buffer or has stride 0, as after a user-pointer
    // draw clears it.
    if (vertices == 0 || !vb || stream.stride == 0) return logged(r, D3DERR_INVALIDCALL);
    // Widening to 64 bits keeps the products from wrapping. For example, offset 16, StartVertex 3
    // and stride 24 give first byte 88, and 6 vertices need 144 bytes, so the buffer must hold at
    // least 232.
    const unsigned long long first =
        stream.offset + static_cast<unsigned long long>(StartVertex) * stream.stride;
    const unsigned long long bytes = static_cast<unsigned long long>(vertices) * stream.stride;
    if (first + bytes > vb->bytes().size()) return logged(r, D3DERR_INVALIDCALL);
    // A valid range over kMaxDrawCopyBytes is kept only up to that size, so vertexData can be
    // shorter than vertexCount times the stride.
    copyRange(r.vertexData, vb->bytes().data(), vb->bytes().size(), first,
              std::min(bytes, kMaxDrawCopyBytes));
    // Outside a scene the draw fails, but the record still shows what it would have drawn.
    return logged(r, drawAllowed() ? D3D_OK : D3DERR_INVALIDCALL);
}

// indexCount counts indices, not vertices. The vertex span copied is sized by MinVertexIndex +
// NumVertices.
HRESULT TraceDeviceImpl::DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex,
                                              UINT MinVertexIndex, UINT NumVertices, UINT startIndex,
                                              UINT primCount) {
    TraceRecord& r =
        record(TraceCall::DrawIndexedPrimitive, {u(PrimitiveType), i32(BaseVertexIndex), u(MinVertexIndex),
                                                 u(NumVertices), u(startIndex), u(primCount)});
    const UINT indexCount = dp::primitiveVertexCount(PrimitiveType, primCount);
    const dp::VertexStream& stream = state_.streams[0];
    TraceVertexBuffer* vb = asTraceVertexBuffer(stream.buffer);
    TraceIndexBuffer* ib = asTraceIndexBuffer(state_.indices);
    r.fvf = state_.fvf;
    r.vertexStride = stream.stride;
    r.indexCount = indexCount;
    r.state = snapshot();
    // A negative base vertex is rejected because the vertex copy starts at the base vertex's byte
    // position.
    if (indexCount == 0 || !vb || !ib || stream.stride == 0 || BaseVertexIndex < 0)
        return logged(r, D3DERR_INVALIDCALL);
    r.indexFormat = ib->desc().Format;
    // Any format other than D3DFMT_INDEX32 is read as 16-bit indices.
    const UINT indexSize = r.indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    const unsigned long long indexFirst = static_cast<unsigned long long>(startIndex) * indexSize;
    const unsigned long long indexBytes = static_cast<unsigned long long>(indexCount) * indexSize;
    // Only the index range is bounds-checked. The vertex range below is clipped by copyRange
    // instead of failing the call.
    if (indexFirst + indexBytes > ib->bytes().size()) return logged(r, D3DERR_INVALIDCALL);
    copyRange(r.indexData, ib->bytes().data(), ib->bytes().size(), indexFirst,
              std::min(indexBytes, kMaxDrawCopyBytes));
    // Vertices from the base vertex up to the last one the draw may address,
    // so that index i is vertex i of the copy.
    const unsigned long long vertexCount = static_cast<unsigned long long>(MinVertexIndex) + NumVertices;
    // For example, offset 0, BaseVertexIndex 10, MinVertexIndex 0, NumVertices 4 and stride 32
    // copy bytes 320 to 447, which is four vertices.
    const unsigned long long first =
        stream.offset + static_cast<unsigned long long>(BaseVertexIndex) * stream.stride;
    const unsigned long long bytes = std::min(vertexCount * stream.stride, kMaxDrawCopyBytes);
    copyRange(r.vertexData, vb->bytes().data(), vb->bytes().size(), first, bytes);
    // The count comes from what was actually copied, so a span clipped at the buffer end gives
    // fewer vertices, or none if it starts past the end. The stride is nonzero here because of the
    // check above.
    r.vertexCount = static_cast<UINT>(r.vertexData.size() / stream.stride);
    return logged(r, drawAllowed() ? D3D_OK : D3DERR_INVALIDCALL);
}

// The caller's vertices are copied in full. A size over kMaxDrawCopyBytes is rejected instead of
// truncated, unlike DrawPrimitive.
HRESULT TraceDeviceImpl::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                         const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) {
    TraceRecord& r =
        record(TraceCall::DrawPrimitiveUP, {u(PrimitiveType), u(PrimitiveCount), u(VertexStreamZeroStride)});
    const UINT vertices = dp::primitiveVertexCount(PrimitiveType, PrimitiveCount);
    r.fvf = state_.fvf;
    r.vertexStride = VertexStreamZeroStride;
    r.vertexCount = vertices;
    const unsigned long long bytes = static_cast<unsigned long long>(vertices) * VertexStreamZeroStride;
    if (vertices == 0 || !pVertexStreamZeroData || VertexStreamZeroStride == 0 || bytes > kMaxDrawCopyBytes) {
        r.state = snapshot();
        return logged(r, D3DERR_INVALIDCALL);
    }
    const auto* data = static_cast<const std::uint8_t*>(pVertexStreamZeroData);
    r.vertexData.assign(data, data + bytes);
    // The snapshot is taken before stream 0 is cleared, so it shows the bindings in effect during
    // the draw.
    r.state = snapshot();
    // Outside a scene the draw fails, but the record still shows what it would have drawn.
    if (!drawAllowed()) return logged(r, D3DERR_INVALIDCALL);
    // Drawing from user memory leaves stream 0 unset.
    rebind<IDirect3DVertexBuffer9>(state_.streams[0].buffer, nullptr);
    // Offset and stride go to zero too, so a later DrawPrimitive without SetStreamSource fails its
    // stride check. The clearing happens only on success, not after a draw refused outside a
    // scene.
    state_.streams[0].offset = 0;
    state_.streams[0].stride = 0;
    return logged(r, D3D_OK);
}

// The vertex copy covers positions 0 through MinVertexIndex + NumVertices - 1, so each index
// addresses its own vertex in the copied bytes.
HRESULT TraceDeviceImpl::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex,
                                                UINT NumVertices, UINT PrimitiveCount, const void* pIndexData,
                                                D3DFORMAT IndexDataFormat, const void* pVertexStreamZeroData,
                                                UINT VertexStreamZeroStride) {
    TraceRecord& r = record(TraceCall::DrawIndexedPrimitiveUP,
                            {u(PrimitiveType), u(MinVertexIndex), u(NumVertices), u(PrimitiveCount),
                             u(IndexDataFormat), u(VertexStreamZeroStride)});
    const UINT indexCount = dp::primitiveVertexCount(PrimitiveType, PrimitiveCount);
    // This is worked out before the format is validated, and an unsupported format is rejected by
    // the check below.
    const UINT indexSize = IndexDataFormat == D3DFMT_INDEX32 ? 4 : 2;
    const unsigned long long vertexCount = static_cast<unsigned long long>(MinVertexIndex) + NumVertices;
    const unsigned long long vertexBytes = vertexCount * VertexStreamZeroStride;
    const unsigned long long indexBytes = static_cast<unsigned long long>(indexCount) * indexSize;
    r.fvf = state_.fvf;
    r.vertexStride = VertexStreamZeroStride;
    r.indexCount = indexCount;
    r.indexFormat = IndexDataFormat;
    // Unlike the buffer-based indexed draw, this rejects NumVertices 0, formats other than INDEX16
    // and INDEX32, and either copy exceeding kMaxDrawCopyBytes.
    if (indexCount == 0 || NumVertices == 0 || !pIndexData || !pVertexStreamZeroData ||
        VertexStreamZeroStride == 0 ||
        (IndexDataFormat != D3DFMT_INDEX16 && IndexDataFormat != D3DFMT_INDEX32) ||
        vertexBytes > kMaxDrawCopyBytes || indexBytes > kMaxDrawCopyBytes) {
        r.state = snapshot();
        return logged(r, D3DERR_INVALIDCALL);
    }
    const auto* indices = static_cast<const std::uint8_t*>(pIndexData);
    r.indexData.assign(indices, indices + indexBytes);
    const auto* vertices = static_cast<const std::uint8_t*>(pVertexStreamZeroData);
    r.vertexData.assign(vertices, vertices + vertexBytes);
    // For example, MinVertexIndex 2, NumVertices 4 and stride 20 copy 120 bytes and record 6
    // vertices.
    r.vertexCount = static_cast<UINT>(vertexCount);
    r.state = snapshot();
    if (!drawAllowed()) return logged(r, D3DERR_INVALIDCALL);
    // Drawing from user memory leaves stream 0 and the index buffer unset.
    rebind<IDirect3DVertexBuffer9>(state_.streams[0].buffer, nullptr);
    state_.streams[0].offset = 0;
    state_.streams[0].stride = 0;
    // The index binding is dropped along with stream 0, so a later DrawIndexedPrimitive needs both
    // SetIndices and SetStreamSource again.
    rebind<IDirect3DIndexBuffer9>(state_.indices, nullptr);
    return logged(r, D3D_OK);
}

}  // namespace dp

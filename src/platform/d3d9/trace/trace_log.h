#pragma once
// The call log of the trace backend: one record per call, in call order,
// with every argument and, for draws, copies of the vertex and index data
// and a snapshot of the device state at the time of the draw.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/trace/trace_calls.h"

namespace dp {

struct TraceDeviceState;

// One argument. Integers (DWORD, UINT, enums) are DWORD; signed ones (INT,
// BOOL) INT; resources are kept by identity only (never dereference them
// later, they may be gone); pointed-to structures are copied, and a null
// pointer to a structure is std::monostate.
using TraceValue = std::variant<std::monostate, DWORD, INT, float, const IUnknown*, D3DMATRIX, D3DLIGHT9,
                                D3DMATERIAL9, D3DVIEWPORT9, RECT, POINT, D3DBOX, std::vector<float>,
                                std::vector<INT>, std::vector<D3DRECT>, std::vector<D3DVERTEXELEMENT9>>;

struct TraceRecord {
    TraceCall call{};
    std::string name;
    std::vector<TraceValue> args;
    HRESULT result = D3D_OK;

    // Draw calls only. vertexData starts at the first vertex the draw can
    // address (vertex 0 of the user pointer, or the base vertex of stream 0)
    // and holds vertexCount vertices of vertexStride bytes each; indexData
    // holds the draw's indices in their format.
    std::vector<std::uint8_t> vertexData;
    std::vector<std::uint8_t> indexData;
    UINT vertexStride = 0;
    UINT vertexCount = 0;
    UINT indexCount = 0;
    D3DFORMAT indexFormat = D3DFMT_UNKNOWN;
    DWORD fvf = 0;
    // The device state when the draw was made (null when snapshots are off).
    std::shared_ptr<const TraceDeviceState> state;

    bool isQuery() const { return traceCallIsQuery(call); }

    // Typed access to argument i; a wrong type or index throws
    // std::bad_variant_access / std::out_of_range, which fails the test.
    template <class T> const T& get(std::size_t i) const { return std::get<T>(args.at(i)); }
    DWORD u(std::size_t i) const; // DWORD, or INT reinterpreted
    INT i(std::size_t i) const;   // INT, or DWORD reinterpreted
    float f(std::size_t i) const;
    const IUnknown* object(std::size_t i) const;
    bool isNull(std::size_t i) const; // monostate or a null resource

    // The draw's vertex v (0-based in vertexData) read as a T at byte offset.
    template <class T> T vertexAt(UINT v, UINT offset = 0) const {
        T out{};
        const std::size_t at = static_cast<std::size_t>(v) * vertexStride + offset;
        if (at + sizeof(T) <= vertexData.size()) std::memcpy(&out, vertexData.data() + at, sizeof(T));
        return out;
    }
    // Index k of the draw (16- or 32-bit format).
    UINT indexAt(UINT k) const;

    // Components of the draw's vertex v, found through the FVF the draw was
    // made with (zero when the FVF has no such component, or for draws made
    // through a vertex declaration).
    struct TexCoord {
        float u = 0.0f;
        float v = 0.0f;
    };
    D3DVECTOR position(UINT v) const;
    float rhw(UINT v) const; // fourth position float of XYZRHW / XYZW
    D3DVECTOR normal(UINT v) const;
    D3DCOLOR diffuse(UINT v) const;
    D3DCOLOR specular(UINT v) const;
    TexCoord texCoord(UINT v, int set = 0) const;

    // "SetRenderState(137, 0)"; for messages and dumps.
    std::string toString() const;
};

class TraceLog {
public:
    const std::vector<TraceRecord>& records() const { return records_; }
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    const TraceRecord& operator[](std::size_t i) const { return records_.at(i); }
    const TraceRecord& back() const { return records_.back(); }
    void clear() { records_.clear(); }

    // While paused, calls are not recorded (state still changes).
    void setRecording(bool on) { recording_ = on; }
    bool recording() const { return recording_; }
    // Draw records carry a copy of the whole device state (a few kilobytes);
    // long runs that do not look at it can switch it off.
    void setDrawSnapshots(bool on) { snapshots_ = on; }
    bool drawSnapshots() const { return snapshots_ && recording_; }

    std::vector<const TraceRecord*> filter(TraceCall call) const;
    std::vector<const TraceRecord*> filter(const std::function<bool(const TraceRecord&)>& keep) const;
    std::size_t count(TraceCall call) const;
    // The last record of that call, or null.
    const TraceRecord* last(TraceCall call) const;

    // Logged names in order, optionally without the queries.
    std::vector<std::string> names(bool includeQueries = true) const;
    // One toString() per line.
    std::string dump(bool includeQueries = true) const;

    // Backend side: appends a record (returned for further filling). While
    // not recording it returns a scratch record that is thrown away.
    TraceRecord& append(TraceCall call, std::vector<TraceValue> args);

private:
    std::vector<TraceRecord> records_;
    TraceRecord scratch_;
    bool recording_ = true;
    bool snapshots_ = true;
};

}  // namespace dp

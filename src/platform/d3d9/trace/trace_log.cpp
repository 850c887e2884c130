/*
 * Implements the call log of the trace backend. Call names and query flags come from tables
 * expanded from DP_TRACE_CALLS and indexed by the TraceCall value. Each record offers typed
 * accessors for its arguments, decodes draw vertices through the FVF layout, and renders itself as
 * text by visiting each argument with ValueText. TraceLog::append is the one writer: it adds a
 * record while recording and otherwise hands back a reset scratch record, and the query methods
 * scan records_ in call order. Argument accessors throw on a wrong index or type, while vertex and
 * index reads outside the copied data return zero.
 */
#include "platform/d3d9/trace/trace_log.h"

#include <cstdio>

#include "platform/d3d9/fvf.h"
#include <sstream>

namespace dp {

namespace {

// Each DP_TRACE_CALLS entry contributes its name here and its query flag to kQueries in the same
// order, so both tables are looked up by the numeric TraceCall value. That lookup is right only
// while the enum lists the calls in the same order, starting at zero.
constexpr const char* kNames[] = {
#define DP_TRACE_NAME(id, name, query) name,
    DP_TRACE_CALLS(DP_TRACE_NAME)
#undef DP_TRACE_NAME
};

constexpr bool kQueries[] = {
#define DP_TRACE_QUERY(id, name, query) query,
    DP_TRACE_CALLS(DP_TRACE_QUERY)
#undef DP_TRACE_QUERY
};

constexpr std::size_t kCallCount = sizeof(kNames) / sizeof(kNames[0]);

// Formats with %g, at most six significant digits: 0.5 becomes "0.5" and 0.0000001 becomes
// "1e-07".
std::string floatText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// Joins the text of each element with commas inside brackets: {1, 2} gives "[1, 2]" and an empty
// sequence gives "[]".
template <class Seq, class F> std::string listText(const Seq& seq, F each) {
    std::string out = "[";
    bool first = true;
    for (const auto& x : seq) {
        if (!first) out += ", ";
        first = false;
        out += each(x);
    }
    return out + "]";
}

// One overload per TraceValue alternative, as std::visit requires; DWORD and INT keep separate
// overloads so each prints with its own signedness.
struct ValueText {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(DWORD v) const { return std::to_string(v); }
    std::string operator()(INT v) const { return std::to_string(v); }
    std::string operator()(float v) const { return floatText(v); }
    // Resources are printed by address only, since the record keeps their identity and nothing
    // else.
    std::string operator()(const IUnknown* p) const {
        if (!p) return "null";
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(p));
        return buf;
    }
    // Prints the sixteen values in row order, separated by single spaces with none before the
    // first.
    std::string operator()(const D3DMATRIX& m) const {
        std::string out = "matrix{";
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out += (r || c ? " " : "") + floatText(m.m[r][c]);
        return out + "}";
    }
    std::string operator()(const D3DLIGHT9& l) const {
        return "light{type " + std::to_string(l.Type) + ", diffuse " + colour(l.Diffuse) + ", pos (" +
               floatText(l.Position.x) + " " + floatText(l.Position.y) + " " + floatText(l.Position.z) +
               "), dir (" + floatText(l.Direction.x) + " " + floatText(l.Direction.y) + " " +
               floatText(l.Direction.z) + "), range " + floatText(l.Range) + "}";
    }
    std::string operator()(const D3DMATERIAL9& m) const {
        return "material{diffuse " + colour(m.Diffuse) + ", ambient " + colour(m.Ambient) + ", specular " +
               colour(m.Specular) + ", emissive " + colour(m.Emissive) + ", power " + floatText(m.Power) +
               "}";
    }
    std::string operator()(const D3DVIEWPORT9& v) const {
        return "viewport{" + std::to_string(v.X) + " " + std::to_string(v.Y) + " " + std::to_string(v.Width) +
               " " + std::to_string(v.Height) + " " + floatText(v.MinZ) + " " + floatText(v.MaxZ) + "}";
    }
    std::string operator()(const RECT& r) const {
        return "rect{" + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
               std::to_string(r.right) + " " + std::to_string(r.bottom) + "}";
    }
    std::string operator()(const POINT& p) const {
        return "point{" + std::to_string(p.x) + " " + std::to_string(p.y) + "}";
    }
    std::string operator()(const D3DBOX& b) const {
        return "box{" + std::to_string(b.Left) + " " + std::to_string(b.Top) + " " + std::to_string(b.Right) +
               " " + std::to_string(b.Bottom) + " " + std::to_string(b.Front) + " " + std::to_string(b.Back) +
               "}";
    }
    std::string operator()(const std::vector<float>& v) const { return listText(v, floatText); }
    std::string operator()(const std::vector<INT>& v) const {
        return listText(v, [](INT x) { return std::to_string(x); });
    }
    std::string operator()(const std::vector<D3DRECT>& v) const {
        return listText(v, [](const D3DRECT& r) {
            return "{" + std::to_string(r.x1) + " " + std::to_string(r.y1) + " " + std::to_string(r.x2) +
                   " " + std::to_string(r.y2) + "}";
        });
    }
    std::string operator()(const std::vector<D3DVERTEXELEMENT9>& v) const {
        return listText(v, [](const D3DVERTEXELEMENT9& e) {
            return "{" + std::to_string(e.Stream) + " " + std::to_string(e.Offset) + " " +
                   std::to_string(e.Type) + " " + std::to_string(e.Method) + " " + std::to_string(e.Usage) +
                   " " + std::to_string(e.UsageIndex) + "}";
        });
    }
    static std::string colour(const D3DCOLORVALUE& c) {
        return "(" + floatText(c.r) + " " + floatText(c.g) + " " + floatText(c.b) + " " + floatText(c.a) +
               ")";
    }
};

} // namespace

const char* traceCallName(TraceCall call) {
    const auto i = static_cast<std::size_t>(call);
    return i < kCallCount ? kNames[i] : "?";
}

bool traceCallIsQuery(TraceCall call) {
    const auto i = static_cast<std::size_t>(call);
    return i < kCallCount && kQueries[i];
}

// An INT argument is reinterpreted, so INT -1 reads as 0xFFFFFFFF; any type other than INT or
// DWORD throws std::bad_variant_access.
DWORD TraceRecord::u(std::size_t index) const {
    const TraceValue& v = args.at(index);
    if (const INT* s = std::get_if<INT>(&v)) return static_cast<DWORD>(*s);
    return std::get<DWORD>(v);
}

INT TraceRecord::i(std::size_t index) const {
    const TraceValue& v = args.at(index);
    if (const DWORD* w = std::get_if<DWORD>(&v)) return static_cast<INT>(*w);
    return std::get<INT>(v);
}

float TraceRecord::f(std::size_t index) const {
    return std::get<float>(args.at(index));
}

const IUnknown* TraceRecord::object(std::size_t index) const {
    const TraceValue& v = args.at(index);
    if (std::holds_alternative<std::monostate>(v)) return nullptr;
    return std::get<const IUnknown*>(v);
}

// True only for an empty argument or a null resource; a DWORD or INT zero counts as a value, not
// as null.
bool TraceRecord::isNull(std::size_t index) const {
    const TraceValue& v = args.at(index);
    if (std::holds_alternative<std::monostate>(v)) return true;
    const IUnknown* const* p = std::get_if<const IUnknown*>(&v);
    return p && *p == nullptr;
}

// Reads index k in native byte order from the copied index data: 32 bits for D3DFMT_INDEX32 and 16
// bits for any other format. The bound uses size_t so (k + 1) times the width cannot overflow. An
// index past the data gives 0; for example, k = 3 of a 16-bit list holding 6 bytes needs 8 bytes
// and returns 0.
UINT TraceRecord::indexAt(UINT k) const {
    if (indexFormat == D3DFMT_INDEX32) {
        std::uint32_t v = 0;
        if ((static_cast<std::size_t>(k) + 1) * 4 <= indexData.size())
            std::memcpy(&v, indexData.data() + static_cast<std::size_t>(k) * 4, 4);
        return v;
    }
    std::uint16_t v = 0;
    if ((static_cast<std::size_t>(k) + 1) * 2 <= indexData.size())
        std::memcpy(&v, indexData.data() + static_cast<std::size_t>(k) * 2, 2);
    return v;
}

D3DVECTOR TraceRecord::position(UINT v) const {
    // The layout is recomputed from the stored FVF on each call; a negative offset marks a
    // component the FVF lacks.
    const dp::FvfLayout l = dp::fvfLayout(fvf);
    return l.position < 0 ? D3DVECTOR{} : vertexAt<D3DVECTOR>(v, static_cast<UINT>(l.position));
}

float TraceRecord::rhw(UINT v) const {
    const dp::FvfLayout l = dp::fvfLayout(fvf);
    // Reads the float at byte offset 12 of the vertex, and only when the layout has a four-float
    // position; otherwise the result is zero.
    return l.positionFloats == 4 ? vertexAt<float>(v, 12) : 0.0f;
}

D3DVECTOR TraceRecord::normal(UINT v) const {
    const dp::FvfLayout l = dp::fvfLayout(fvf);
    return l.normal < 0 ? D3DVECTOR{} : vertexAt<D3DVECTOR>(v, static_cast<UINT>(l.normal));
}

D3DCOLOR TraceRecord::diffuse(UINT v) const {
    const dp::FvfLayout l = dp::fvfLayout(fvf);
    return l.diffuse < 0 ? 0u : vertexAt<D3DCOLOR>(v, static_cast<UINT>(l.diffuse));
}

D3DCOLOR TraceRecord::specular(UINT v) const {
    const dp::FvfLayout l = dp::fvfLayout(fvf);
    return l.specular < 0 ? 0u : vertexAt<D3DCOLOR>(v, static_cast<UINT>(l.specular));
}

// A set outside the coordinate count of the FVF yields zeros. v is read 4 bytes after u only when
// the set has two or more components, so a one-component set leaves v at zero.
TraceRecord::TexCoord TraceRecord::texCoord(UINT v, int set) const {
    const dp::FvfLayout l = dp::fvfLayout(fvf);
    if (set < 0 || set >= l.texCoordCount) return {};
    TexCoord out;
    out.u = vertexAt<float>(v, static_cast<UINT>(l.texCoord[set]));
    if (l.texCoordSize[set] >= 2) out.v = vertexAt<float>(v, static_cast<UINT>(l.texCoord[set] + 4));
    return out;
}

// The HRESULT is appended in hexadecimal only for failures, so a successful call prints as just
// its name and arguments.
std::string TraceRecord::toString() const {
    std::string out = name + "(";
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (k) out += ", ";
        out += std::visit(ValueText{}, args[k]);
    }
    out += ")";
    if (FAILED(result)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, " -> 0x%08X", static_cast<unsigned>(result));
        out += buf;
    }
    return out;
}

std::vector<const TraceRecord*> TraceLog::filter(TraceCall call) const {
    return filter([call](const TraceRecord& r) { return r.call == call; });
}

// The returned pointers address elements of records_ and become invalid after a later append or
// clear.
std::vector<const TraceRecord*> TraceLog::filter(const std::function<bool(const TraceRecord&)>& keep) const {
    std::vector<const TraceRecord*> out;
    for (const TraceRecord& r : records_)
        if (keep(r)) out.push_back(&r);
    return out;
}

std::size_t TraceLog::count(TraceCall call) const {
    std::size_t n = 0;
    for (const TraceRecord& r : records_)
        n += r.call == call ? 1 : 0;
    return n;
}

// Scans from the end, so the most recent matching record is returned.
const TraceRecord* TraceLog::last(TraceCall call) const {
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
        if (it->call == call) return &*it;
    return nullptr;
}

std::vector<std::string> TraceLog::names(bool includeQueries) const {
    std::vector<std::string> out;
    for (const TraceRecord& r : records_)
        if (includeQueries || !r.isQuery()) out.push_back(r.name);
    return out;
}

std::string TraceLog::dump(bool includeQueries) const {
    std::string out;
    for (const TraceRecord& r : records_)
        if (includeQueries || !r.isQuery()) out += r.toString() + "\n";
    return out;
}

// While recording, the record is added to records_; otherwise scratch_ is reset and returned, so
// each unrecorded call overwrites the previous one. A reference into records_ can be invalidated
// by the next append when the vector grows, so a caller must finish filling one record before
// logging another call.
TraceRecord& TraceLog::append(TraceCall call, std::vector<TraceValue> args) {
    TraceRecord& r = recording_ ? records_.emplace_back() : (scratch_ = TraceRecord{});
    r.call = call;
    r.name = traceCallName(call);
    r.args = std::move(args);
    return r;
}

}  // namespace dp

/*
 * Reads a conformance case file from JSON text into the CaseFile model and checks every field, so
 * replay needs no further checks. readCaseFile parses the text, checks the format tag and reads
 * each case through readCase. readCase reads the case header and then each step through readStep,
 * passing along a ReadState that records the FVF in effect and the names of the resources made so
 * far. Every problem is thrown as a ReadError from fail. Each layer catches it and adds where it
 * happened, so the message grows from the innermost field outward. On any error, readCaseFile
 * leaves the output empty and returns false with the message.
 */
#include "tools/d3d9replay/case_reader.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>

#include "platform/d3d9/fvf.h"
#include "tools/d3d9replay/d3d_names.h"

namespace dp::replay {

using nlohmann::json;

// Maps each Op to its case-file name. Probe also stands for ProbeGrid and ProbeRegion, which are
// read into the same op.
const char* opName(Op op) {
    switch (op) {
    case Op::SetRenderState: return "SetRenderState";
    case Op::SetTextureStageState: return "SetTextureStageState";
    case Op::SetSamplerState: return "SetSamplerState";
    case Op::SetTransform: return "SetTransform";
    case Op::SetFVF: return "SetFVF";
    case Op::SetMaterial: return "SetMaterial";
    case Op::SetLight: return "SetLight";
    case Op::LightEnable: return "LightEnable";
    case Op::SetViewport: return "SetViewport";
    case Op::SetScissorRect: return "SetScissorRect";
    case Op::SetClipPlane: return "SetClipPlane";
    case Op::Clear: return "Clear";
    case Op::BeginScene: return "BeginScene";
    case Op::EndScene: return "EndScene";
    case Op::DrawPrimitiveUP: return "DrawPrimitiveUP";
    case Op::DrawIndexedPrimitiveUP: return "DrawIndexedPrimitiveUP";
    case Op::CreateTexture: return "CreateTexture";
    case Op::CreateCubeTexture: return "CreateCubeTexture";
    case Op::CreateVolumeTexture: return "CreateVolumeTexture";
    case Op::SetTexture: return "SetTexture";
    case Op::SetLOD: return "SetLOD";
    case Op::CreateRenderTarget: return "CreateRenderTarget";
    case Op::SetRenderTarget: return "SetRenderTarget";
    case Op::SetDepthStencilSurface: return "SetDepthStencilSurface";
    case Op::Probe: return "Probe";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

namespace {

// Thrown inside the reader only; readCaseFile turns it into the message.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every validation failure goes through here, so callers treat it as never returning.
[[noreturn]] void fail(const std::string& message) { throw ReadError(message); }

// Returns the member or fails naming the missing key. Unlike optional, a member that is present
// with the value null is still returned.
const json& member(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) fail(std::string("missing \"") + key + "\"");
    return *it;
}

// A key whose value is JSON null counts as absent, so case files may write null for any optional
// field.
const json* optional(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string text(const json& v, const char* what) {
    if (!v.is_string()) fail(std::string("\"") + what + "\" must be a string");
    return v.get<std::string>();
}

// Integers are accepted too, since is_number covers them. Non-finite values are refused.
double number(const json& v, const char* what) {
    if (!v.is_number()) fail(std::string("\"") + what + "\" must be a number");
    const double d = v.get<double>();
    if (!std::isfinite(d)) fail(std::string("\"") + what + "\" is not finite");
    return d;
}

// The range is checked before narrowing, so 1e39 fails instead of becoming infinity in the float.
float floatValue(const json& v, const char* what) {
    const double d = number(v, what);
    if (std::fabs(d) > std::numeric_limits<float>::max()) fail(std::string("\"") + what + "\" is out of float range");
    return static_cast<float>(d);
}

// Unsigned JSON integers above INT64_MAX are clamped to INT64_MAX before the range check, so they
// fail as out of range instead of wrapping to a negative value. For example, 2^64-1 is reported as
// 9223372036854775807.
int64_t integer(const json& v, const char* what, int64_t lo, int64_t hi) {
    if (!v.is_number_integer()) fail(std::string("\"") + what + "\" must be an integer");
    const int64_t i = v.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX))
                                             : v.get<int64_t>();
    if (i < lo || i > hi)
        fail(std::string("\"") + what + "\" is " + std::to_string(i) + ", outside " + std::to_string(lo) + ".." +
             std::to_string(hi));
    return i;
}

// Parses a decimal string, or a hexadecimal one with a 0x prefix, into a DWORD. For example,
// "0x1F" gives 31 and "31" gives 31. An empty string, a sign, any other character, or a value
// above 0xFFFFFFFF gives nullopt.
std::optional<DWORD> parseNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int base = 10;
    // Exactly "0x" has size 2, so it skips this branch and then fails as decimal on the 'x'.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    uint64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        // The value is checked after every digit, so v is at most 0xFFFFFFFF before each multiply,
        // and v * 16 + 15 cannot overflow 64 bits.
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<DWORD>(v);
}

// Only spaces are removed, not tabs.
std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// D3DFVF_TEXCOORDSIZEn(i)
std::optional<DWORD> texCoordSizeMacro(std::string_view s) {
    // Accepts only the exact spelling, such as "D3DFVF_TEXCOORDSIZE2(1)", which gives size digit
    // '2' and set 1. Spaces inside the parentheses fail because parseNumber does not skip them.
    constexpr std::string_view prefix = "D3DFVF_TEXCOORDSIZE";
    // At least four characters must follow the prefix: the size digit, '(', one index digit and
    // ')'.
    if (s.substr(0, prefix.size()) != prefix || s.size() < prefix.size() + 4) return std::nullopt;
    const char n = s[prefix.size()];
    if (s[prefix.size() + 1] != '(' || s.back() != ')') return std::nullopt;
    // The index lies between '(' and the final ')'. Sets above 7 are refused.
    const auto i = parseNumber(s.substr(prefix.size() + 2, s.size() - prefix.size() - 3));
    if (!i || *i > 7) return std::nullopt;
    switch (n) {
    case '1': return D3DFVF_TEXCOORDSIZE1(*i);
    case '2': return D3DFVF_TEXCOORDSIZE2(*i);
    case '3': return D3DFVF_TEXCOORDSIZE3(*i);
    case '4': return D3DFVF_TEXCOORDSIZE4(*i);
    default: return std::nullopt;
    }
}

// A value: a name, several joined with '|', a hexadecimal string, or a JSON
// integer (or boolean).
DWORD value(const json& v, const char* what) {
    // A boolean gives 1 or 0.
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_integer()) {
        // Negative integers down to INT32_MIN are accepted and wrap into the DWORD, so -1 becomes
        // 0xFFFFFFFF.
        const int64_t i = integer(v, what, INT32_MIN, UINT32_MAX);
        return static_cast<DWORD>(i);
    }
    if (!v.is_string()) fail(std::string("\"") + what + "\" must be a name, a hexadecimal string or an integer");
    const std::string s = v.get<std::string>();
    // Each '|'-separated part is tried as a number, then as a constant name, then as a
    // texture-coordinate-size macro, and the results are ORed. For example, "D3DFVF_XYZ | 0x100"
    // ORs the constant's value with 256.
    DWORD result = 0;
    std::string_view rest = s;
    while (true) {
        const size_t bar = rest.find('|');
        // Each part is trimmed, so spaces around '|' are allowed.
        const std::string_view part = trim(rest.substr(0, bar));
        std::optional<DWORD> d = parseNumber(part);
        if (!d) d = lookupName(NameGroup::Constant, part);
        if (!d) d = texCoordSizeMacro(part);
        if (!d) fail(std::string("unknown name \"") + std::string(part) + "\" in \"" + what + "\"");
        result |= *d;
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    return result;
}

// A colour is a JSON integer from 0 to 0xFFFFFFFF or a decimal or hexadecimal string. Unlike
// value, it does not accept names, booleans or negative numbers.
uint32_t color(const json& v, const char* what) {
    if (v.is_number_integer()) return static_cast<uint32_t>(integer(v, what, 0, UINT32_MAX));
    if (!v.is_string()) fail(std::string("\"") + what + "\" must be a colour string 0xAARRGGBB");
    const auto d = parseNumber(v.get<std::string>());
    if (!d) fail(std::string("\"") + what + "\" is not a colour: \"" + v.get<std::string>() + "\"");
    return *d;
}

std::vector<uint32_t> colors(const json& v, const char* what) {
    if (!v.is_array()) fail(std::string("\"") + what + "\" must be a list of colours");
    std::vector<uint32_t> out;
    for (const json& c : v) out.push_back(color(c, what));
    return out;
}

// Looks the name up in one group only, so a sampler-state name is refused where a render state is
// expected.
DWORD namedIn(NameGroup group, const json& v, const char* what, const char* kind) {
    const std::string s = text(v, what);
    const auto d = lookupName(group, s);
    if (!d) fail(std::string("unknown ") + kind + " \"" + s + "\"");
    return *d;
}

// ">=" is searched for first, so text containing both ">=" and ':' is read as a numeric minimum.
CapRequirement capRequirement(const std::string& s) {
    CapRequirement r;
    r.text = s;
    size_t split = s.find(">=");
    std::string field, rest;
    if (split != std::string::npos) {
        r.isFlag = false;
        field = s.substr(0, split);
        rest = s.substr(split + 2);
        char* end = nullptr;
        r.minimum = std::strtod(rest.c_str(), &end);
        // strtod must consume all of the text after ">=", so an empty minimum or trailing
        // characters fail.
        if (rest.empty() || *end != '\0' || !std::isfinite(r.minimum)) fail("bad capability minimum \"" + s + "\"");
    } else {
        split = s.find(':');
        if (split == std::string::npos) fail("capability \"" + s + "\" is neither Field:FLAG nor Field>=N");
        field = s.substr(0, split);
        rest = s.substr(split + 1);
        // The flag is looked up among the general constants, not in a group of its own.
        const auto flag = lookupName(NameGroup::Constant, rest);
        if (!flag) fail("unknown capability flag \"" + rest + "\"");
        r.flag = *flag;
    }
    // The field name is checked last, for both forms.
    const CapField* f = lookupCapField(field);
    if (!f) fail("unknown capability field \"" + field + "\"");
    r.field = f;
    return r;
}

// A missing or null "requires" gives an empty list.
std::vector<CapRequirement> requirements(const json& object) {
    std::vector<CapRequirement> out;
    if (const json* r = optional(object, "requires")) {
        if (!r->is_array()) fail("\"requires\" must be a list");
        for (const json& c : *r) out.push_back(capRequirement(text(c, "requires")));
    }
    return out;
}

D3DCOLORVALUE colorValue(const json& v, const char* what) {
    if (!v.is_array() || v.size() != 4) fail(std::string("\"") + what + "\" must be four floats r, g, b, a");
    return {floatValue(v[0], what), floatValue(v[1], what), floatValue(v[2], what), floatValue(v[3], what)};
}

D3DVECTOR vector3(const json& v, const char* what) {
    if (!v.is_array() || v.size() != 3) fail(std::string("\"") + what + "\" must be three floats");
    return {floatValue(v[0], what), floatValue(v[1], what), floatValue(v[2], what)};
}

// The array is taken by reference so its length N drives the size check.
template <size_t N> void floats(const json& v, const char* what, float (&out)[N]) {
    if (!v.is_array() || v.size() != N) fail(std::string("\"") + what + "\" must be " + std::to_string(N) + " floats");
    for (size_t i = 0; i < N; ++i) out[i] = floatValue(v[i], what);
}

// Each edge is read as a 32-bit signed integer, and no order between the edges is checked here.
RECT rectOf(const json& v, const char* what) {
    if (!v.is_array() || v.size() != 4) fail(std::string("\"") + what + "\" must be left, top, right, bottom");
    RECT r;
    r.left = static_cast<LONG>(integer(v[0], what, INT32_MIN, INT32_MAX));
    r.top = static_cast<LONG>(integer(v[1], what, INT32_MIN, INT32_MAX));
    r.right = static_cast<LONG>(integer(v[2], what, INT32_MIN, INT32_MAX));
    r.bottom = static_cast<LONG>(integer(v[3], what, INT32_MIN, INT32_MAX));
    return r;
}

// Fills step.probe for all three probe ops. Mask, tolerance and label are shared by all three.
// Grid returns early and reads no expect, also, broken or cond, while Region and Point differ only
// in how they read their position.
void readProbe(const json& s, Step& step, ProbeKind kind) {
    Probe& p = step.probe;
    p.kind = kind;
    if (const json* m = optional(s, "mask")) p.mask = color(*m, "mask");
    if (const json* t = optional(s, "tolerance")) p.tolerance = static_cast<int>(integer(*t, "tolerance", 0, 255));
    if (const json* l = optional(s, "label")) p.label = text(*l, "label");
    if (kind == ProbeKind::Grid) {
        // Grid coordinates, the row count and each row's length are all bounded by kMaxEdge.
        p.x = static_cast<int>(integer(member(s, "x"), "x", 0, kMaxEdge));
        p.y = static_cast<int>(integer(member(s, "y"), "y", 0, kMaxEdge));
        const json& rows = member(s, "rows");
        if (!rows.is_array() || rows.empty() || rows.size() > kMaxEdge) fail("\"rows\" must be a list of colour rows");
        for (const json& row : rows) {
            p.rows.push_back(colors(row, "rows"));
            if (p.rows.back().size() > kMaxEdge) fail("a probe row is too long");
        }
        return;
    }
    if (kind == ProbeKind::Region) {
        p.rect = rectOf(member(s, "rect"), "rect");
        // The rect is half-open, so right and bottom may equal kMaxEdge, and {0,0,1,1} is the
        // smallest rect accepted.
        if (p.rect.left < 0 || p.rect.top < 0 || p.rect.right > static_cast<LONG>(kMaxEdge) ||
            p.rect.bottom > static_cast<LONG>(kMaxEdge) || p.rect.left >= p.rect.right || p.rect.top >= p.rect.bottom)
            fail("probe \"rect\" is empty or out of range");
    } else {
        p.x = static_cast<int>(integer(member(s, "x"), "x", 0, kMaxEdge));
        p.y = static_cast<int>(integer(member(s, "y"), "y", 0, kMaxEdge));
    }
    // "expect" may be left out when conditions give every expectation.
    if (const json* e = optional(s, "expect")) {
        p.expect = colors(*e, "expect");
        if (p.expect.empty()) fail("\"expect\" is empty");
    }
    if (const json* also = optional(s, "also")) {
        if (!also->is_array()) fail("\"also\" must be a list");
        for (const json& a : *also) {
            AcceptedColors ac;
            // An object entry may give "color", "colors" or "expect", and each later key replaces
            // the colours of the earlier ones. Its tolerance defaults to 0, whereas a bare colour
            // takes the probe's tolerance.
            if (a.is_object()) {
                if (const json* c = optional(a, "color")) ac.colors.push_back(color(*c, "also"));
                if (const json* c = optional(a, "colors")) ac.colors = colors(*c, "also");
                if (const json* c = optional(a, "expect")) ac.colors = colors(*c, "also");
                if (const json* t = optional(a, "tolerance"))
                    ac.tolerance = static_cast<int>(integer(*t, "tolerance", 0, 255));
                if (ac.colors.empty()) fail("an \"also\" entry names no colour");
            } else {
                ac.colors.push_back(color(a, "also"));
                ac.tolerance = p.tolerance;
            }
            p.also.push_back(std::move(ac));
        }
    }
    if (const json* b = optional(s, "broken")) p.broken = colors(*b, "broken");
    // Each condition lists the colours expected either when a capability check has a given result
    // or when an earlier step failed.
    if (const json* cond = optional(s, "cond")) {
        if (!cond->is_array()) fail("\"cond\" must be a list");
        for (const json& c : *cond) {
            if (!c.is_object()) fail("a \"cond\" entry must be an object");
            ProbeCondition pc;
            const json& when = member(c, "if");
            if (!when.is_object()) fail("\"if\" must be an object");
            if (const json* caps = optional(when, "caps")) {
                pc.caps = capRequirement(text(*caps, "caps"));
                // With "caps", the "is" member is required and says whether the condition holds
                // when the capability is present or when it is absent.
                const json& is = member(when, "is");
                if (!is.is_boolean()) fail("\"is\" must be true or false");
                pc.is = is.get<bool>();
            } else if (const json* id = optional(when, "step_failed")) {
                pc.onCaps = false;
                pc.stepId = text(*id, "step_failed");
            } else {
                fail("\"if\" needs \"caps\" or \"step_failed\"");
            }
            pc.expect = colors(member(c, "expect"), "expect");
            if (pc.expect.empty()) fail("a \"cond\" entry expects nothing");
            p.cond.push_back(std::move(pc));
        }
    }
    // A probe needs expected colours, either from expect or from at least one condition.
    if (p.expect.empty() && p.cond.empty()) fail("missing \"expect\"");
}

// One vertex as the FVF lays it out: position, blend weights, normal, point
// size, diffuse, specular, then each coordinate set.
void packVertex(const json& v, const FvfLayout& l, std::vector<uint8_t>& out) {
    if (!v.is_array()) fail("a vertex must be a list of its members");
    size_t i = 0;
    // The vertex is appended as one stride of zeroed bytes, and each member is then written at the
    // offset the layout gives, so bytes no member covers stay zero.
    const size_t base = out.size();
    out.resize(base + l.stride, 0);
    // next consumes members in order and fails when the list runs short. The check at the end
    // fails when members are left over.
    auto next = [&]() -> const json& {
        if (i >= v.size()) fail("a vertex has " + std::to_string(v.size()) + " members, fewer than its FVF needs");
        return v[i++];
    };
    auto putFloat = [&](int offset, const json& x) {
        const float f = floatValue(x, "vertex");
        std::memcpy(&out[base + static_cast<size_t>(offset)], &f, 4);
    };
    auto putDword = [&](int offset, DWORD d) { std::memcpy(&out[base + static_cast<size_t>(offset)], &d, 4); };
    for (int k = 0; k < l.positionFloats; ++k) putFloat(l.position + 4 * k, next());
    for (int k = 0; k < l.blendWeightCount; ++k) {
        const json& x = next();
        // When lastBetaUByte4 or lastBetaColor is set, the last blend weight is written as a DWORD
        // parsed like a colour. With three weights, for example, that gives two floats and one
        // DWORD.
        const bool lastDword = k + 1 == l.blendWeightCount && (l.lastBetaUByte4 || l.lastBetaColor);
        if (lastDword) putDword(l.blendWeights + 4 * k, color(x, "vertex"));
        else putFloat(l.blendWeights + 4 * k, x);
    }
    // A negative offset marks a member that the layout lacks.
    if (l.normal >= 0)
        for (int k = 0; k < 3; ++k) putFloat(l.normal + 4 * k, next());
    if (l.pointSize >= 0) putFloat(l.pointSize, next());
    if (l.diffuse >= 0) putDword(l.diffuse, color(next(), "vertex"));
    if (l.specular >= 0) putDword(l.specular, color(next(), "vertex"));
    for (int t = 0; t < l.texCoordCount; ++t)
        for (int k = 0; k < l.texCoordSize[t]; ++k) putFloat(l.texCoord[t] + 4 * k, next());
    if (i != v.size()) fail("a vertex has " + std::to_string(v.size()) + " members, more than its FVF has");
}

// The FVF is the one from the most recent SetFVF step before this draw in the same case, as
// ReadState recorded it.
void readVertices(const json& s, Step& step, DWORD fvf, bool haveFvf) {
    if (!haveFvf) fail("a draw before any SetFVF");
    const FvfLayout l = fvfLayout(fvf);
    // Layouts without a position or with a zero stride are refused, since the stride later divides
    // the packed bytes into a vertex count.
    if (!l.valid || l.stride == 0 || l.positionFloats == 0) fail("the FVF in effect cannot be drawn with");
    step.stride = l.stride;
    const json& vs = member(s, "vertices");
    if (!vs.is_array() || vs.empty()) fail("\"vertices\" must be a non-empty list");
    // At most 65536 vertices, the number a 16-bit index can address.
    if (vs.size() > 65536) fail("too many vertices");
    for (const json& v : vs) packVertex(v, l, step.vertices);
}

// Reads one fill. L8 texels are plain integers from 0 to 255, while the other formats take
// colours. Ramp fills carry no data.
void readFill(const json& f, TextureFill& fill, D3DFORMAT format) {
    if (!f.is_object()) fail("a texture fill must be an object");
    const std::string kind = text(member(f, "kind"), "kind");
    if (kind == "texels") {
        fill.kind = FillKind::Texels;
        const json& rows = member(f, "rows");
        if (!rows.is_array()) fail("\"rows\" must be a list");
        for (const json& row : rows) {
            if (!row.is_array()) fail("a texel row must be a list");
            std::vector<uint32_t> r;
            for (const json& t : row) {
                if (format == D3DFMT_L8) r.push_back(static_cast<uint32_t>(integer(t, "texel", 0, 255)));
                else r.push_back(color(t, "texel"));
            }
            fill.rows.push_back(std::move(r));
        }
    } else if (kind == "solid") {
        fill.kind = FillKind::Solid;
        fill.color = color(member(f, "color"), "color");
    } else if (kind == "halves") {
        fill.kind = FillKind::Halves;
        fill.left = color(member(f, "left"), "left");
        fill.right = color(member(f, "right"), "right");
    } else if (kind == "ramp2d") {
        fill.kind = FillKind::Ramp2d;
    } else if (kind == "ramp3d") {
        fill.kind = FillKind::Ramp3d;
    } else {
        fail("unknown texture fill \"" + kind + "\"");
    }
}

// One fill per level, from the top level down; a texel list must have the
// level's size (volumes take texel lists only for single-slice levels).
std::vector<TextureFill> readFills(const json& list, D3DFORMAT format, UINT levels, UINT width, UINT height,
                                   UINT depth) {
    if (!list.is_array()) fail("texture data must be a list of fills, one per level");
    // full is the length of the mip chain for the largest edge. For 8, the shifts 8>>1 through
    // 8>>3 are nonzero, so full = 4.
    UINT full = 1;
    while ((std::max({width, height, depth}) >> full) > 0) ++full;
    // A levels value of 0 stands for the full chain, so up to full fills are then allowed.
    if (list.size() > (levels ? levels : full)) fail("more fills than levels");
    std::vector<TextureFill> out(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        readFill(list[i], out[i], format);
        if (out[i].kind != FillKind::Texels) continue;
        // Each level halves its size but never goes below 1. For example, level 3 of a 16x8
        // texture is 2x1 and level 4 is 1x1.
        const UINT w = std::max(1u, width >> i), h = std::max(1u, height >> i), d = std::max(1u, depth >> i);
        // A volume level with more than one slice cannot take texel rows, so a depth-4 volume
        // accepts texels only from level 2 on.
        if (d != 1) fail("texel lists fill single-slice levels only");
        if (out[i].rows.size() != h) fail("level " + std::to_string(i) + " needs " + std::to_string(h) + " texel rows");
        for (const auto& row : out[i].rows)
            if (row.size() != w)
                fail("level " + std::to_string(i) + " needs rows of " + std::to_string(w) + " texels");
    }
    return out;
}

D3DFORMAT textureFormat(const json& s) {
    // The format goes through value, so it may be written as a name or a number, but only the
    // three listed formats pass.
    const DWORD f = value(member(s, "format"), "format");
    if (f != D3DFMT_A8R8G8B8 && f != D3DFMT_X8R8G8B8 && f != D3DFMT_L8)
        fail("texture format must be D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8 or D3DFMT_L8");
    return static_cast<D3DFORMAT>(f);
}

// Edges range from 1 to kMaxEdge.
UINT edge(const json& s, const char* key) {
    return static_cast<UINT>(integer(member(s, key), key, 1, kMaxEdge));
}

// Callers form the product in 64 bits before this check.
void checkTexels(uint64_t count) {
    if (count > kMaxTexels) fail("the texture is too large for a case");
}

// levels may be 0, meaning the full chain, up to the number of nonzero halvings plus one. A 4-wide
// texture allows at most 3.
UINT levelsOf(const json& s, UINT largestEdge) {
    UINT full = 1;
    while ((largestEdge >> full) > 0) ++full;
    const UINT levels = static_cast<UINT>(integer(member(s, "levels"), "levels", 0, 16));
    if (levels > full) fail("more levels than the size allows");
    return levels;
}

// Records the kind of each named resource, so later steps can check that a name refers to the
// right kind.
enum class Made { Texture, CubeTexture, VolumeTexture, RenderTarget };

// What earlier steps of the case left for later ones: the FVF in effect and
// the names of the resources made so far.
struct ReadState {
    DWORD fvf = 0;
    bool haveFvf = false;
    std::map<std::string, Made> names;

    // A name must be non-empty, unique within the case and not "backbuffer", which SetRenderTarget
    // reserves for the back buffer.
    void add(const std::string& name, Made kind) {
        if (name.empty() || name == "backbuffer") fail("a resource needs a name other than \"" + name + "\"");
        if (!names.emplace(name, kind).second) fail("\"" + name + "\" is made twice");
    }
    // Steps may use only the names of resources made by earlier steps of the same case.
    Made find(const std::string& name) const {
        auto it = names.find(name);
        if (it == names.end()) fail("nothing named \"" + name + "\" was made before");
        return it->second;
    }
};

// Turns one JSON step into a Step according to its "op" and reads only the fields that op uses.
// Steps that create resources or set the FVF also update rs, so the order of steps in the file
// matters.
Step readStep(const json& s, ReadState& rs) {
    if (!s.is_object()) fail("a step must be an object");
    const std::string op = text(member(s, "op"), "op");
    Step step;
    step.requires_ = requirements(s);
    if (const json* id = optional(s, "id")) step.id = text(*id, "id");
    if (op == "SetRenderState") {
        step.op = Op::SetRenderState;
        step.state = namedIn(NameGroup::RenderState, member(s, "state"), "state", "render state");
        // A "float" member is stored as its bit pattern in the DWORD value, for render states
        // whose DWORD holds a float.
        if (const json* f = optional(s, "float")) {
            const float x = floatValue(*f, "float");
            std::memcpy(&step.value, &x, 4);
        } else {
            step.value = value(member(s, "value"), "value");
        }
    } else if (op == "SetTextureStageState") {
        step.op = Op::SetTextureStageState;
        step.index = static_cast<DWORD>(integer(member(s, "stage"), "stage", 0, 7));
        step.state = namedIn(NameGroup::StageState, member(s, "type"), "type", "texture stage state");
        step.value = value(member(s, "value"), "value");
    } else if (op == "SetSamplerState") {
        step.op = Op::SetSamplerState;
        step.index = static_cast<DWORD>(integer(member(s, "sampler"), "sampler", 0, 15));
        step.state = namedIn(NameGroup::SamplerState, member(s, "type"), "type", "sampler state");
        step.value = value(member(s, "value"), "value");
    } else if (op == "SetTransform") {
        step.op = Op::SetTransform;
        const std::string name = text(member(s, "state"), "state");
        constexpr std::string_view world = "D3DTS_WORLDMATRIX(";
        // "D3DTS_WORLDMATRIX(n)" is spelled out in case files and becomes 256 + n, with n up to
        // 255. For example, "D3DTS_WORLDMATRIX(3)" gives 259.
        if (name.rfind(world, 0) == 0 && name.size() > world.size() + 1 && name.back() == ')') {
            const auto n = parseNumber(std::string_view(name).substr(world.size(), name.size() - world.size() - 1));
            if (!n || *n > 255) fail("bad world matrix index in \"" + name + "\"");
            step.state = 256 + *n;
        } else {
            const auto d = lookupName(NameGroup::Transform, name);
            if (!d) fail("unknown transform \"" + name + "\"");
            step.state = *d;
        }
        float m[16];
        floats(member(s, "matrix"), "matrix", m);
        // The 16 floats fill the matrix row by row, starting with _11.
        std::memcpy(&step.matrix.m[0][0], m, sizeof m);
    } else if (op == "SetFVF") {
        step.op = Op::SetFVF;
        step.value = value(member(s, "fvf"), "fvf");
        // Every later draw in this case packs its vertices with this FVF.
        rs.fvf = step.value;
        rs.haveFvf = true;
    } else if (op == "SetMaterial") {
        step.op = Op::SetMaterial;
        const json& m = member(s, "material");
        if (!m.is_object()) fail("\"material\" must be an object");
        step.material.Diffuse = colorValue(member(m, "Diffuse"), "Diffuse");
        step.material.Ambient = colorValue(member(m, "Ambient"), "Ambient");
        step.material.Specular = colorValue(member(m, "Specular"), "Specular");
        step.material.Emissive = colorValue(member(m, "Emissive"), "Emissive");
        step.material.Power = floatValue(member(m, "Power"), "Power");
    } else if (op == "SetLight") {
        step.op = Op::SetLight;
        step.index = static_cast<DWORD>(integer(member(s, "index"), "index", 0, 65535));
        const json& l = member(s, "light");
        if (!l.is_object()) fail("\"light\" must be an object");
        D3DLIGHT9& light = step.light;
        // Type takes any value. Colours, vectors and floats left out of the file default to zero.
        light.Type = static_cast<D3DLIGHTTYPE>(value(member(l, "Type"), "Type"));
        auto col = [&](const char* k) {
            const json* c = optional(l, k);
            return c ? colorValue(*c, k) : D3DCOLORVALUE{0, 0, 0, 0};
        };
        auto vec = [&](const char* k) {
            const json* c = optional(l, k);
            return c ? vector3(*c, k) : D3DVECTOR{0, 0, 0};
        };
        auto f = [&](const char* k) {
            const json* c = optional(l, k);
            return c ? floatValue(*c, k) : 0.0f;
        };
        light.Diffuse = col("Diffuse");
        light.Specular = col("Specular");
        light.Ambient = col("Ambient");
        light.Position = vec("Position");
        light.Direction = vec("Direction");
        light.Range = f("Range");
        light.Falloff = f("Falloff");
        light.Attenuation0 = f("Attenuation0");
        light.Attenuation1 = f("Attenuation1");
        light.Attenuation2 = f("Attenuation2");
        light.Theta = f("Theta");
        light.Phi = f("Phi");
    } else if (op == "LightEnable") {
        step.op = Op::LightEnable;
        step.index = static_cast<DWORD>(integer(member(s, "index"), "index", 0, 65535));
        step.value = value(member(s, "enable"), "enable");
    } else if (op == "SetViewport") {
        step.op = Op::SetViewport;
        // The viewport is checked here only for fitting into DWORDs.
        step.viewport.X = static_cast<DWORD>(integer(member(s, "x"), "x", 0, UINT32_MAX));
        step.viewport.Y = static_cast<DWORD>(integer(member(s, "y"), "y", 0, UINT32_MAX));
        step.viewport.Width = static_cast<DWORD>(integer(member(s, "width"), "width", 0, UINT32_MAX));
        step.viewport.Height = static_cast<DWORD>(integer(member(s, "height"), "height", 0, UINT32_MAX));
        step.viewport.MinZ = floatValue(member(s, "minz"), "minz");
        step.viewport.MaxZ = floatValue(member(s, "maxz"), "maxz");
    } else if (op == "SetScissorRect") {
        step.op = Op::SetScissorRect;
        step.rect = rectOf(member(s, "rect"), "rect");
    } else if (op == "SetClipPlane") {
        step.op = Op::SetClipPlane;
        step.index = static_cast<DWORD>(integer(member(s, "index"), "index", 0, 31));
        floats(member(s, "plane"), "plane", step.plane);
    } else if (op == "Clear") {
        step.op = Op::Clear;
        step.clearFlags = value(member(s, "flags"), "flags");
        step.clearColor = color(member(s, "color"), "color");
        step.clearZ = floatValue(member(s, "z"), "z");
        step.clearStencil = static_cast<DWORD>(integer(member(s, "stencil"), "stencil", 0, UINT32_MAX));
        const json* rects = optional(s, "rects");
        // count may appear without rects, but rects without count fail. rects may list more
        // rectangles than count, and all of them are kept.
        if (const json* count = optional(s, "count")) {
            step.clearCount = static_cast<DWORD>(integer(*count, "count", 0, 4096));
        } else if (rects) {
            fail("\"rects\" without \"count\"");
        }
        if (rects) {
            if (!rects->is_array() || rects->size() < step.clearCount)
                fail("\"rects\" must list at least \"count\" rectangles");
            step.clearHasRects = true;
            for (const json& r : *rects) {
                const RECT rc = rectOf(r, "rects");
                step.clearRects.push_back({rc.left, rc.top, rc.right, rc.bottom});
            }
        }
    } else if (op == "BeginScene") {
        step.op = Op::BeginScene;
    } else if (op == "EndScene") {
        step.op = Op::EndScene;
    } else if (op == "DrawPrimitiveUP" || op == "DrawIndexedPrimitiveUP") {
        const bool indexed = op == "DrawIndexedPrimitiveUP";
        step.op = indexed ? Op::DrawIndexedPrimitiveUP : Op::DrawPrimitiveUP;
        const DWORD type = value(member(s, "type"), "type");
        if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) fail("unknown primitive type");
        step.primitive = static_cast<D3DPRIMITIVETYPE>(type);
        step.primitiveCount = static_cast<UINT>(integer(member(s, "count"), "count", 1, 65536));
        readVertices(s, step, rs.fvf, rs.haveFvf);
        // Each vertex added exactly one stride of bytes, so dividing by the stride gives the
        // vertex count.
        const size_t vertexCount = step.vertices.size() / step.stride;
        // needed is the number of vertices, or of indices when drawing indexed, that the primitive
        // count requires.
        const UINT needed = primitiveVertexCount(step.primitive, step.primitiveCount);
        if (indexed) {
            if (value(member(s, "index_format"), "index_format") != D3DFMT_INDEX16)
                fail("\"index_format\" must be D3DFMT_INDEX16");
            step.minIndex = static_cast<UINT>(integer(member(s, "min_index"), "min_index", 0, 65535));
            step.numVertices = static_cast<UINT>(integer(member(s, "num_vertices"), "num_vertices", 1, 65536));
            // minIndex is at most 65535 and numVertices at most 65536, so their sum cannot
            // overflow a UINT.
            if (step.minIndex + step.numVertices > vertexCount)
                fail("\"min_index\" + \"num_vertices\" reach past the vertex list");
            const json& idx = member(s, "indices");
            if (!idx.is_array()) fail("\"indices\" must be a list");
            for (const json& i : idx) {
                // Every index must lie in [minIndex, minIndex + numVertices). For example,
                // min_index 2 with num_vertices 3 admits 2, 3 and 4.
                const auto v = static_cast<uint16_t>(integer(i, "indices", 0, 65535));
                if (v < step.minIndex || v >= step.minIndex + step.numVertices)
                    fail("an index lies outside min_index .. min_index + num_vertices");
                step.indices.push_back(v);
            }
            // Indices beyond the number needed are kept.
            if (step.indices.size() < needed) fail("fewer indices than the primitive count needs");
        } else if (vertexCount < needed) {
            fail("fewer vertices than the primitive count needs");
        }
    } else if (op == "CreateTexture") {
        step.op = Op::CreateTexture;
        step.name = text(member(s, "name"), "name");
        step.width = edge(s, "width");
        step.height = edge(s, "height");
        // The product is formed in 64 bits before the limit check.
        checkTexels(uint64_t(step.width) * step.height);
        step.levels = levelsOf(s, std::max(step.width, step.height));
        step.usage = value(member(s, "usage"), "usage");
        step.format = textureFormat(s);
        step.pool = static_cast<D3DPOOL>(value(member(s, "pool"), "pool"));
        if (const json* d = optional(s, "data"))
            step.fills = readFills(*d, step.format, step.levels, step.width, step.height, 1);
        rs.add(step.name, Made::Texture);
    } else if (op == "CreateCubeTexture") {
        step.op = Op::CreateCubeTexture;
        step.name = text(member(s, "name"), "name");
        step.width = step.height = edge(s, "edge");
        // A cube counts six faces of edge by edge texels.
        checkTexels(uint64_t(step.width) * step.height * 6);
        step.levels = levelsOf(s, step.width);
        step.usage = value(member(s, "usage"), "usage");
        step.format = textureFormat(s);
        step.pool = static_cast<D3DPOOL>(value(member(s, "pool"), "pool"));
        const json& faces = member(s, "faces");
        if (!faces.is_object()) fail("\"faces\" must map face names to fills");
        for (const auto& [face, fills] : faces.items()) {
            const auto f = lookupName(NameGroup::CubeFace, face);
            if (!f) fail("unknown cube face \"" + face + "\"");
            // Each face's fills are checked against a square of the edge size. Faces not named in
            // the object keep empty fill lists.
            step.faces[*f] = readFills(fills, step.format, step.levels, step.width, step.width, 1);
        }
        rs.add(step.name, Made::CubeTexture);
    } else if (op == "CreateVolumeTexture") {
        step.op = Op::CreateVolumeTexture;
        step.name = text(member(s, "name"), "name");
        step.width = edge(s, "width");
        step.height = edge(s, "height");
        step.depth = edge(s, "depth");
        checkTexels(uint64_t(step.width) * step.height * step.depth);
        step.levels = levelsOf(s, std::max({step.width, step.height, step.depth}));
        step.usage = value(member(s, "usage"), "usage");
        step.format = textureFormat(s);
        step.pool = static_cast<D3DPOOL>(value(member(s, "pool"), "pool"));
        if (const json* d = optional(s, "data"))
            step.fills = readFills(*d, step.format, step.levels, step.width, step.height, step.depth);
        rs.add(step.name, Made::VolumeTexture);
    } else if (op == "SetTexture") {
        step.op = Op::SetTexture;
        step.index = static_cast<DWORD>(integer(member(s, "stage"), "stage", 0, 15));
        const json& t = member(s, "texture");
        // A null texture unbinds the stage. Otherwise the name must belong to an earlier texture
        // of any kind, not to a render target.
        step.nullSurface = t.is_null();
        if (!step.nullSurface) {
            step.name = text(t, "texture");
            if (rs.find(step.name) == Made::RenderTarget) fail("\"" + step.name + "\" is not a texture");
        }
    } else if (op == "SetLOD") {
        step.op = Op::SetLOD;
        step.name = text(member(s, "texture"), "texture");
        if (rs.find(step.name) == Made::RenderTarget) fail("\"" + step.name + "\" is not a texture");
        step.value = static_cast<DWORD>(integer(member(s, "lod"), "lod", 0, 15));
    } else if (op == "CreateRenderTarget") {
        step.op = Op::CreateRenderTarget;
        step.name = text(member(s, "name"), "name");
        step.width = edge(s, "width");
        step.height = edge(s, "height");
        checkTexels(uint64_t(step.width) * step.height);
        const DWORD f = value(member(s, "format"), "format");
        if (f != D3DFMT_A8R8G8B8 && f != D3DFMT_X8R8G8B8) fail("render target format must be D3DFMT_A8R8G8B8 or X8R8G8B8");
        step.format = static_cast<D3DFORMAT>(f);
        step.multisample = static_cast<D3DMULTISAMPLE_TYPE>(value(member(s, "multisample"), "multisample"));
        step.lockable = value(member(s, "lockable"), "lockable") != 0;
        rs.add(step.name, Made::RenderTarget);
    } else if (op == "SetRenderTarget") {
        step.op = Op::SetRenderTarget;
        // Render target slots range from 0 to 3.
        step.index = static_cast<DWORD>(integer(member(s, "index"), "index", 0, 3));
        const json& t = member(s, "target");
        // An object target names a plain texture and a level, and cube and volume textures are
        // refused.
        if (t.is_object()) {
            step.target = TargetKind::TextureLevel;
            step.name = text(member(t, "texture"), "texture");
            step.value = static_cast<DWORD>(integer(member(t, "level"), "level", 0, 15));
            if (rs.find(step.name) != Made::Texture) fail("\"" + step.name + "\" is not a texture");
        } else if (t.is_null()) {
            step.target = TargetKind::Surface;
            step.nullSurface = true;
        } else {
            step.name = text(t, "target");
            // The reserved name "backbuffer" selects the back buffer, and any other name must
            // belong to a render target made earlier.
            step.target = step.name == "backbuffer" ? TargetKind::BackBuffer : TargetKind::Surface;
            if (step.target == TargetKind::Surface && rs.find(step.name) != Made::RenderTarget)
                fail("\"" + step.name + "\" is not a render target");
        }
    } else if (op == "SetDepthStencilSurface") {
        step.op = Op::SetDepthStencilSurface;
        const json& t = member(s, "surface");
        step.nullSurface = t.is_null();
        // Only null or "auto" is accepted.
        if (!step.nullSurface && text(t, "surface") != "auto") fail("\"surface\" must be null or \"auto\"");
    } else if (op == "Probe") {
        step.op = Op::Probe;
        readProbe(s, step, ProbeKind::Point);
    } else if (op == "ProbeGrid") {
        step.op = Op::Probe;
        readProbe(s, step, ProbeKind::Grid);
    } else if (op == "ProbeRegion") {
        step.op = Op::Probe;
        readProbe(s, step, ProbeKind::Region);
    } else {
        fail("unknown call \"" + op + "\"");
    }
    return step;
}

// Reads one case. Errors are prefixed with the case's position in the file until its id is known,
// and with the id after that.
Case readCase(const json& c, size_t index) {
    Case out;
    std::string where = "case #" + std::to_string(index + 1);
    try {
        if (!c.is_object()) fail("a case must be an object");
        out.id = text(member(c, "id"), "id");
        if (out.id.empty()) fail("empty \"id\"");
        where = "case \"" + out.id + "\"";
        if (const json* f = optional(c, "feature")) out.feature = text(*f, "feature");
        if (const json* f = optional(c, "from")) out.from = text(*f, "from");
        if (const json* n = optional(c, "notes")) out.notes = text(*n, "notes");
        out.requires_ = requirements(c);
    } catch (const ReadError& e) {
        // Both ReadError and the JSON library's exceptions are rethrown as ReadError with the
        // prefix added, so readCaseFile sees one kind of error.
        fail(where + ": " + e.what());
    } catch (const json::exception& e) {
        fail(where + ": " + e.what());
    }
    const json* steps = nullptr;
    try {
        steps = &member(c, "steps");
        if (!steps->is_array()) fail("\"steps\" must be a list");
    } catch (const ReadError& e) {
        fail(where + ": " + e.what());
    }
    ReadState rs;
    for (size_t i = 0; i < steps->size(); ++i) {
        const json& s = (*steps)[i];
        // The op text is fetched here without validation so that the message can name it even when
        // readStep fails before reading it.
        std::string opText = "?";
        if (s.is_object())
            if (auto it = s.find("op"); it != s.end() && it->is_string()) opText = it->get<std::string>();
        try {
            out.steps.push_back(readStep(s, rs));
        } catch (const ReadError& e) {
            fail(where + ", step " + std::to_string(i + 1) + " (" + opText + "): " + e.what());
        } catch (const json::exception& e) {
            fail(where + ", step " + std::to_string(i + 1) + " (" + opText + "): " + e.what());
        }
    }
    // Conditions may only name steps of the same case that come earlier.
    for (size_t i = 0; i < out.steps.size(); ++i)
        for (const ProbeCondition& pc : out.steps[i].probe.cond) {
            // Capability conditions do not depend on any earlier step.
            if (pc.onCaps) continue;
            bool found = false;
            // Only the steps before i are searched, so a probe cannot rely on itself or on a later
            // step. Ids need not be unique, and any earlier match counts.
            for (size_t j = 0; j < i && !found; ++j) found = out.steps[j].id == pc.stepId;
            if (!found)
                fail(where + ", step " + std::to_string(i + 1) + " (Probe): no earlier step has the id \"" +
                     pc.stepId + "\"");
        }
    return out;
}

}  // namespace

// Reads the whole file. On success out holds every case in file order. On failure out is empty and
// error holds the message.
bool readCaseFile(std::string_view textIn, CaseFile& out, std::string& error) {
    // out is cleared first so that a failed JSON parse also leaves it empty.
    out = {};
    json root;
    try {
        root = json::parse(textIn.begin(), textIn.end());
    } catch (const json::exception& e) {
        error = std::string("not a JSON file: ") + e.what();
        return false;
    }
    try {
        if (!root.is_object()) fail("the file must hold a JSON object");
        const std::string format = text(member(root, "format"), "format");
        // Only this exact format tag is accepted.
        if (format != "d3d9-ffp-conformance/1") fail("unknown format \"" + format + "\"");
        const json& cases = member(root, "cases");
        if (!cases.is_array()) fail("\"cases\" must be a list");
        for (size_t i = 0; i < cases.size(); ++i) {
            out.cases.push_back(readCase(cases[i], i));
            // Each new case id is compared with every earlier one, so a duplicate is reported as
            // soon as it appears.
            for (size_t j = 0; j + 1 < out.cases.size(); ++j)
                if (out.cases[j].id == out.cases.back().id) fail("case \"" + out.cases.back().id + "\" appears twice");
        }
    } catch (const ReadError& e) {
        error = e.what();
        out = {};
        return false;
    } catch (const json::exception& e) {
        error = e.what();
        out = {};
        return false;
    }
    return true;
}

}  // namespace dp::replay

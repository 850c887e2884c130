// Little-endian fields, strings as a 32-bit length and the bytes, counts
// before repeated items.
#include "platform/d3dx9/fx_wire.h"

#include <cstdint>
#include <cstring>

namespace dp::fx {
namespace {

// Accumulates the encoding in its own string; take() hands the bytes over by moving them out, so
// each Writer is used for one message and then discarded.
class Writer {
public:
    void u32(uint32_t v) {
        // Lowest byte first: 0x01020304 goes out as the bytes 04 03 02 01, the order Reader::u32
        // shifts them back from.
        for (int i = 0; i < 4; ++i)
            out_ += char((v >> (8 * i)) & 0xFF);
    }
    void f64(double v) {
        uint64_t bits;
        // The double's bit pattern, copied with memcpy rather than through a cast, travels as two
        // u32 fields, low half first, which is the order Reader::f64 joins them in.
        std::memcpy(&bits, &v, 8);
        u32(uint32_t(bits));
        u32(uint32_t(bits >> 32));
    }
    void str(std::string_view s) {
        u32(uint32_t(s.size()));
        out_.append(s);
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// Reads forward from pos_ over a view of the caller's bytes, which must outlive it. Each method
// returns false when what is left cannot hold the field or the value breaks its limit; callers
// stop at the first false, so a part-consumed field after a failure is never read.
class Reader {
public:
    explicit Reader(std::string_view bytes) : in_(bytes) {}
    bool u32(uint32_t& v) {
        // pos_ only grows by amounts already checked against what is left, so in_.size() - pos_
        // never wraps.
        if (in_.size() - pos_ < 4)
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(static_cast<unsigned char>(in_[pos_ + size_t(i)])) << (8 * i);
        pos_ += 4;
        return true;
    }
    // Rejects values above limit: with limit 3, a component of 3 is read and 4 fails.
    bool u32(unsigned& v, uint32_t limit) {
        uint32_t x = 0;
        if (!u32(x) || x > limit)
            return false;
        v = x;
        return true;
    }
    // Only 0 and 1 are flags; a 2 is treated as damage, not as true.
    bool flag(bool& v) {
        uint32_t x = 0;
        if (!u32(x) || x > 1)
            return false;
        v = x != 0;
        return true;
    }
    bool f64(double& v) {
        uint32_t lo = 0, hi = 0;
        if (!u32(lo) || !u32(hi))
            return false;
        const uint64_t bits = (uint64_t(hi) << 32) | lo;
        std::memcpy(&v, &bits, 8);
        return true;
    }
    bool str(std::string& s) {
        uint32_t n = 0;
        // A length larger than the remaining bytes fails here, so assign never copies past the end
        // or allocates more than the input holds.
        if (!u32(n) || n > in_.size() - pos_)
            return false;
        s.assign(in_.substr(pos_, n));
        pos_ += n;
        return true;
    }
    // A count of items that take at least `minBytes` each: no more than
    // what is left could hold.
    bool count(uint32_t& n, size_t minBytes) {
        // With 100 bytes left and minBytes 8 at most 12 items pass, so a damaged count cannot make
        // the caller's resize allocate far beyond the input.
        return u32(n) && n <= (in_.size() - pos_) / minBytes;
    }
    // The decoders require this after the last field, so trailing bytes make a message count as
    // damaged.
    bool atEnd() const { return pos_ == in_.size(); }

private:
    std::string_view in_;
    size_t pos_ = 0;
};

// Registers and stages fit well below these; anything larger is damage.
constexpr uint32_t kMaxRegister = 1u << 16;

// Field order here and in readResult must match one for one; bools go out as 0 or 1.
void writeResult(Writer& w, const CompiledShader& s) {
    w.u32(s.ok);
    w.u32(s.vertex);
    w.str(s.glsl);
    w.str(s.errors);
    w.u32(uint32_t(s.constants.size()));
    for (const ConstantBinding& b : s.constants) {
        w.str(b.parameter);
        w.u32(b.reg);
        w.u32(b.component);
        w.u32(b.registers);
        w.u32(b.columnMajor);
    }
    w.u32(uint32_t(s.samplers.size()));
    for (const SamplerBinding& b : s.samplers) {
        w.str(b.parameter);
        w.u32(b.stage);
    }
}

bool readResult(Reader& r, CompiledShader& s) {
    uint32_t n = 0;
    // 20 is the smallest constant binding (a 4-byte name length and four u32s); the sampler count
    // below uses 8 (a name length and the stage).
    if (!r.flag(s.ok) || !r.flag(s.vertex) || !r.str(s.glsl) || !r.str(s.errors) || !r.count(n, 20))
        return false;
    // Safe to size up front: count already bounded n by the bytes left.
    s.constants.resize(n);
    for (ConstantBinding& b : s.constants)
        if (!r.str(b.parameter) || !r.u32(b.reg, kMaxRegister) || !r.u32(b.component, 3) ||
            !r.u32(b.registers, kMaxRegister) || !r.flag(b.columnMajor))
            return false;
    if (!r.count(n, 8))
        return false;
    s.samplers.resize(n);
    for (SamplerBinding& b : s.samplers)
        if (!r.str(b.parameter) || !r.u32(b.stage, 15))
            return false;
    return true;
}

// Must stay in step with readRequest field for field.
void writeRequest(Writer& w, const ShaderRequest& q) {
    w.str(q.source);
    w.str(q.profile);
    w.u32(q.vertex);
    w.u32(q.textureShader);
    w.str(q.resourceName);
    w.u32(uint32_t(q.samplerRegisters.size()));
    for (const auto& [name, reg] : q.samplerRegisters) {
        w.str(name);
        // A register of 3 travels as 4; readRequest subtracts the 1 again.
        w.u32(uint32_t(reg + 1)); // -1 (none) travels as 0
    }
    w.u32(uint32_t(q.rowMajor.size()));
    for (const std::string& name : q.rowMajor)
        w.str(name);
}

bool readRequest(Reader& r, ShaderRequest& q) {
    uint32_t n = 0;
    // A sampler entry needs at least 8 bytes (name length and register), a rowMajor name at least
    // 4.
    if (!r.str(q.source) || !r.str(q.profile) || !r.flag(q.vertex) || !r.flag(q.textureShader) ||
        !r.str(q.resourceName) || !r.count(n, 8))
        return false;
    // Cleared so q holds only what this message carries; a name sent twice keeps its last
    // register.
    q.samplerRegisters.clear();
    for (uint32_t i = 0; i < n; ++i) {
        std::string name;
        unsigned reg = 0;
        // Limit 16 keeps the decoded register within -1 to 15.
        if (!r.str(name) || !r.u32(reg, 16))
            return false;
        q.samplerRegisters[name] = int(reg) - 1;
    }
    if (!r.count(n, 4))
        return false;
    q.rowMajor.clear();
    for (uint32_t i = 0; i < n; ++i) {
        std::string name;
        if (!r.str(name))
            return false;
        // A repeated name is kept once.
        q.rowMajor.insert(std::move(name));
    }
    return true;
}

// The smallest encoded request and result: counts of what a length allows.
constexpr size_t kMinRequestBytes = 4 * 7;
// A result's six fixed u32s are ok, vertex, two string lengths and two counts; a request's seven
// are three string lengths, two flags and two counts.
constexpr size_t kMinResultBytes = 4 * 6;

} // namespace

std::string encodeRequest(const ShaderRequest& q) {
    Writer w;
    writeRequest(w, q);
    return w.take();
}

bool decodeRequest(std::string_view bytes, ShaderRequest& q) {
    Reader r(bytes);
    // Any bytes after the one request make it damaged.
    return readRequest(r, q) && r.atEnd();
}

std::string encodeRequests(const std::vector<ShaderRequest>& requests) {
    Writer w;
    w.u32(uint32_t(requests.size()));
    for (const ShaderRequest& q : requests)
        writeRequest(w, q);
    return w.take();
}

bool decodeRequests(std::string_view bytes, std::vector<ShaderRequest>& out) {
    Reader r(bytes);
    uint32_t n = 0;
    if (!r.count(n, kMinRequestBytes))
        return false;
    // Each request takes at least kMinRequestBytes, so count has already capped n.
    std::vector<ShaderRequest> requests(n);
    for (ShaderRequest& q : requests)
        if (!readRequest(r, q))
            return false;
    if (!r.atEnd())
        return false;
    // Assigned only once everything decoded, so on failure the caller's vector keeps its old
    // contents.
    out = std::move(requests);
    return true;
}

std::string encodeResult(const CompiledShader& shader) {
    Writer w;
    writeResult(w, shader);
    return w.take();
}

bool decodeResult(std::string_view bytes, CompiledShader& out) {
    Reader r(bytes);
    CompiledShader s;
    // Decoded into a local so that a failure leaves out as it was.
    if (!readResult(r, s) || !r.atEnd())
        return false;
    out = std::move(s);
    return true;
}

std::string encodeResponses(const std::vector<CompiledShader>& shaders, const TranslateTimes& times) {
    Writer w;
    // The two times come before the count; decodeResponses reads them in that order.
    w.f64(times.glslang);
    w.f64(times.cross);
    w.u32(uint32_t(shaders.size()));
    for (const CompiledShader& s : shaders)
        writeResult(w, s);
    return w.take();
}

bool decodeResponses(std::string_view bytes, std::vector<CompiledShader>& out, TranslateTimes& times) {
    Reader r(bytes);
    TranslateTimes t;
    uint32_t n = 0;
    if (!r.f64(t.glslang) || !r.f64(t.cross) || !r.count(n, kMinResultBytes))
        return false;
    // n is capped by count at 24 bytes per result.
    std::vector<CompiledShader> shaders(n);
    for (CompiledShader& s : shaders)
        if (!readResult(r, s))
            return false;
    if (!r.atEnd())
        return false;
    out = std::move(shaders);
    // Like out, times changes only on success.
    times = t;
    return true;
}

} // namespace dp::fx

/*
 * Implements the script functions that compute values on their own: log texts cut to fixed
 * lengths, random numbers drawn from a ScriptRandom passed in, scalar math done in double and
 * rounded back to float, and conversions between numbers and text. The functions keep no state of
 * their own. Each takes everything it needs as arguments, and the three formatted log texts share
 * formatCut for their length limit.
 */
#include "scriptapi/global_function_ops.h"

#include <cmath>
#include <cstdio>

#include "scriptapi/script_random.h"

namespace dp {

namespace {

// snprintf into a buffer of limit + 1 bytes: the text is cut at limit.
template <class... Args> std::string formatCut(std::size_t limit, const char* format, Args... args) {
    // The extra byte beyond limit holds the NUL that snprintf always writes, so at most limit
    // characters of text land in the string.
    std::string out(limit + 1, '\0');
    int n = std::snprintf(out.data(), out.size(), format, args...);
    // snprintf returns the full untruncated length. With limit 127 and 200 formatted characters, n
    // is 200 and the string is cut to 127. A negative n (a formatting error) leaves it empty.
    out.resize(n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), limit));
    return out;
}

} // namespace

std::string logTextFloat(std::string_view label, float v) {
    // %.*s prints exactly label.size() bytes, so the label needs no terminating NUL.
    return formatCut(kLogValueLimit, "%.*s %f", static_cast<int>(label.size()), label.data(), double(v));
}

std::string logTextVector(std::string_view label, const D3DXVECTOR3& v) {
    return formatCut(kLogValueLimit, "%.*s %f %f %f", static_cast<int>(label.size()), label.data(), double(v.x),
                     double(v.y), double(v.z));
}

std::string logTextMatrix(std::string_view label, const D3DXMATRIX& m) {
    return formatCut(kLogMatrixLimit, "%.*s\n%f %f %f %f\n%f %f %f %f\n%f %f %f %f\n%f %f %f %f",
                     static_cast<int>(label.size()), label.data(), double(m._11), double(m._12), double(m._13),
                     double(m._14), double(m._21), double(m._22), double(m._23), double(m._24), double(m._31),
                     double(m._32), double(m._33), double(m._34), double(m._41), double(m._42), double(m._43),
                     double(m._44));
}

std::string logTextPlain(std::string_view text) {
    // The wide-character formatter the text always went through stops at
    // its own 1024-character buffer, and at the first NUL.
    text = text.substr(0, text.find('\0'));
    return std::string(text.substr(0, kLogPlainLimit));
}

float randf(ScriptRandom& random) { return static_cast<float>((random.rand() % 10000) / 9999.0); }

int32_t randInt(ScriptRandom& random, int32_t n) {
    // The draw happens before the zero check, so rand(0) still advances the generator.
    int32_t r = random.rand();
    if (n == 0) // no defined result; 0 keeps scripts running
        return 0;
    return r % n;
}

float degrees(float x) { return static_cast<float>(double(x) * 180.0 / 3.14159265); }
float radians(float x) { return static_cast<float>(double(x) * 3.14159265 / 180.0); }
float fmodTruncating(float x, float y) { return static_cast<float>(std::fmod(double(x), double(y))); }
float fract(float x) { return static_cast<float>(double(x) - std::floor(double(x))); }
// With a NaN both comparisons fail and b is returned: minOf(NaN, 1) gives 1, while minOf(1, NaN)
// gives NaN. maxOf behaves the same way.
float minOf(float a, float b) { return b > a ? a : b; }
float maxOf(float a, float b) { return b < a ? a : b; }
// When lo > hi the lo test wins: clampTo(5, 10, 0) gives 10. A NaN x fails both tests and is
// returned unchanged.
float clampTo(float x, float lo, float hi) {
    if (lo > x)
        return lo;
    if (hi < x)
        return hi;
    return x;
}
float mix(float a, float b, float t) {
    return static_cast<float>((1.0 - double(t)) * double(a) + double(t) * double(b));
}
float step(float a, float b) { return a >= b ? 0.0f : 1.0f; }
// Example: e0 0, e1 2 and x 1 give t 0.5 and 0.25 * 2 = 0.5. When e0 equals e1, any other x gives
// an infinite t, which clamps to 0 or 1.
float smoothstep(float e0, float e1, float x) {
    double t = (double(x) - double(e0)) / (double(e1) - double(e0));
    if (t < 0.0)
        return 0.0f;
    if (t > 1.0)
        return 1.0f;
    return static_cast<float>(t * t * (3.0 - 2.0 * t)); // NaN (0 / 0) passes through
}

int32_t floatToInt(float x) {
    // NaN fails both tests. The lower literal rounds to -2^31 in float, so -2^31 itself also
    // returns INT32_MIN, the value the cast would give.
    if (!(x > -2147483649.0f && x < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

std::string intToChar(int32_t v) {
    // Example: 321 (0x141) keeps 0x41, giving the one-character string "A".
    char c = static_cast<char>(static_cast<uint32_t>(v) & 0xFFu);
    return c ? std::string(1, c) : std::string();
}

std::string intToStringDecimal(int32_t v) { return std::to_string(v); }

std::string intToStringHex(int32_t v) {
    char buf[16];
    // The bit pattern is printed unsigned, so -1 gives "FFFFFFFF". At most 8 digits and the NUL go
    // into buf.
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(static_cast<uint32_t>(v)));
    return buf;
}

std::string intToStringBinary(int32_t v) {
    std::string out(32, '0');
    uint32_t bits = static_cast<uint32_t>(v);
    // Character i carries bit 31 - i: 5 gives 29 zeros followed by "101".
    for (int i = 0; i < 32; ++i)
        if (bits & (1u << (31 - i)))
            out[static_cast<std::size_t>(i)] = '1';
    return out;
}

std::string floatToStringFixed(float v) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%lf", double(v));
    return std::string(buf, static_cast<std::size_t>(n < 0 ? 0 : std::min(n, int(sizeof buf) - 1)));
}

std::string substring(std::string_view s, int32_t start, int32_t count) {
    // A start equal to the size passes the check and yields the empty string through substr.
    if (start < 0 || static_cast<std::size_t>(start) > s.size())
        return {};
    std::size_t n = count < 0 ? std::string_view::npos : static_cast<std::size_t>(count);
    return std::string(s.substr(static_cast<std::size_t>(start), n));
}

} // namespace dp

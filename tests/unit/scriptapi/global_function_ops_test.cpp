// The global functions' own computations: formatted log texts and their
// limits, the random generator, scalar math edge cases and the
// number-to-text conversions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "scriptapi/global_function_ops.h"
#include "scriptapi/script_random.h"

namespace dp {
namespace {

// Log texts are formatted in full with six-decimal %f values and then cut: to 127 characters for
// float and vector lines and to 1023 for matrix and plain lines, as the sizes checked below show.
TEST(ScriptLogText, FormatsAndLimits) {
    EXPECT_EQ(logTextFloat("t", 1.5f), "t 1.500000");
    EXPECT_EQ(logTextVector("pos", D3DXVECTOR3(1, 2, 3)), "pos 1.000000 2.000000 3.000000");
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._42 = -2;
    EXPECT_EQ(logTextMatrix("m", m), "m\n1.000000 0.000000 0.000000 0.000000\n0.000000 1.000000 0.000000 0.000000\n"
                                     "0.000000 0.000000 1.000000 0.000000\n0.000000 -2.000000 0.000000 1.000000");
    // Cut after formatting: a long label leaves no room for the value.
    std::string label(200, 'a');
    EXPECT_EQ(logTextFloat(label, 1.0f), std::string(127, 'a'));
    EXPECT_EQ(logTextVector(std::string(120, 'b'), D3DXVECTOR3(1, 2, 3)), std::string(120, 'b') + " 1.0000");
    // A huge value is formatted in full, then cut.
    std::string big = logTextFloat("x", 3.0e38f);
    // 3.0e38f prints as 39 integer digits; with "x " (2) and ".000000" (7) that is 48 characters,
    // under the 127 cut.
    EXPECT_EQ(big.size(), 2u + 39u + 7u);
    EXPECT_EQ(logTextMatrix(std::string(1100, 'c'), m).size(), 1023u);
    EXPECT_EQ(logTextPlain(std::string(2000, 'd')).size(), 1023u);
    // The plain text ends at the first NUL, so "ab\0cd" gives only ab.
    EXPECT_EQ(logTextPlain(std::string("ab\0cd", 5)), "ab");
}

// The unseeded sequence starts 41, 18467, 6334. After srand(0), the new state is 2531011, and bits
// 16 to 30 of it give 38. Reseeding from fixedSeed 1 restarts the unseeded sequence.
TEST(ScriptRandomGenerator, FollowsTheLinearCongruentialRecurrence) {
    ScriptRandom r;
    // Unseeded state is 1, like the runtime library before any srand.
    EXPECT_EQ(r.rand(), 41);
    EXPECT_EQ(r.rand(), 18467);
    EXPECT_EQ(r.rand(), 6334);
    r.srand(0);
    EXPECT_EQ(r.rand(), 38); // (2531011 >> 16) & 0x7FFF
    r.fixedSeed = 1;
    r.reseedForScriplet();
    EXPECT_EQ(r.rand(), 41);
}

// 200000 draws are enough to reach both ends, so randf is shown to span 0 to 1 inclusive and to
// hit exactly 1.0f.
TEST(ScriptRandomGenerator, RandfAndRandBoundaries) {
    ScriptRandom r;
    float lo = 2, hi = -1;
    int32_t negLo = 100, negHi = -100;
    bool sawOne = false;
    for (int i = 0; i < 200000; ++i) {
        float f = randf(r);
        lo = std::min(lo, f);
        hi = std::max(hi, f);
        sawOne = sawOne || f == 1.0f;
        int32_t n = randInt(r, -5); // remainder takes the sign of rand(): 0 ... 4
        negLo = std::min(negLo, n);
        negHi = std::max(negHi, n);
    }
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
    EXPECT_TRUE(sawOne);
    EXPECT_EQ(negLo, 0);
    EXPECT_EQ(negHi, 4);
    // A bound of 0 gives 0 instead of dividing by zero, a bound of 1 always gives 0, and INT32_MIN
    // still yields a result that is not negative.
    EXPECT_EQ(randInt(r, 0), 0);
    EXPECT_EQ(randInt(r, 1), 0);
    EXPECT_GE(randInt(r, INT32_MIN), 0);
}

TEST(ScriptScalarMath, EdgeCases) {
    struct Case {
        const char* name;
        float got, want;
    };
    const Case cases[] = {
        {"min(1,1)", minOf(1, 1), 1},
        {"min(2,1)", minOf(2, 1), 1},
        {"max(1,2)", maxOf(1, 2), 2},
        {"clamp low first", clampTo(5, 10, 0), 10},
        {"clamp high", clampTo(5, 0, 3), 3},
        {"clamp inside", clampTo(2, 0, 3), 2},
        {"step equal", step(0.5f, 0.5f), 0},
        {"step below", step(0.4f, 0.5f), 1},
        {"smoothstep mid", smoothstep(0, 1, 0.5f), 0.5f},
        {"smoothstep below", smoothstep(0, 1, -1), 0},
        {"smoothstep above", smoothstep(0, 1, 2), 1},
        {"smoothstep e0=e1, x above", smoothstep(1, 1, 2), 1},
        {"smoothstep e0=e1, x below", smoothstep(1, 1, 0), 0},
        {"fract negative", fract(-0.25f), 0.75f},
        {"mod keeps sign of x", fmodTruncating(-1, 3), -1},
        {"mod positive", fmodTruncating(7.5f, 2), 1.5f},
        {"mix", mix(2, 4, 0.25f), 2.5f},
        {"degrees", degrees(3.14159265f), 180.0f},
        {"radians", radians(180.0f), 3.14159265f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.got, c.want) << c.name;
    EXPECT_TRUE(std::isnan(smoothstep(1, 1, 1))); // 0 / 0
}

// In-range values truncate toward zero, and 2147483520 is the largest float below 2^31, so it
// converts exactly. Values out of range, NaN and infinity all give INT32_MIN instead of trapping.
TEST(ScriptScalarMath, FloatToIntTruncatesAndNeverTraps) {
    struct Case {
        float in;
        int32_t want;
    };
    const Case cases[] = {{-1.7f, -1},
                          {1.7f, 1},
                          {-0.5f, 0},
                          {2147483520.0f, 2147483520},
                          {3.0e9f, INT32_MIN},
                          {-3.0e9f, INT32_MIN},
                          {std::numeric_limits<float>::quiet_NaN(), INT32_MIN},
                          {std::numeric_limits<float>::infinity(), INT32_MIN}};
    for (const Case& c : cases)
        EXPECT_EQ(floatToInt(c.in), c.want) << c.in;
}

// intToChar keeps the low byte, so 321 and -191 both give 65 ('A'), while 256, whose low byte is
// 0, gives an empty string. Hex is uppercase two's complement without padding, and binary always
// has 32 digits. substring returns empty for a negative start or a start at or past the end, clips
// a count that runs past the end, and treats -1 as "the rest".
TEST(ScriptTextConversions, Table) {
    struct Case {
        const char* name;
        std::string got, want;
    };
    const Case cases[] = {
        {"char 65", intToChar(65), "A"},
        {"char 256", intToChar(256), ""},
        {"char 321 keeps low byte", intToChar(321), "A"},
        {"char -191", intToChar(-191), "A"},
        {"decimal", intToStringDecimal(INT32_MIN), "-2147483648"},
        {"hex 255", intToStringHex(255), "FF"},
        {"hex -1", intToStringHex(-1), "FFFFFFFF"},
        {"hex 0", intToStringHex(0), "0"},
        {"binary 5", intToStringBinary(5), std::string(29, '0') + "101"},
        {"binary -1", intToStringBinary(-1), std::string(32, '1')},
        {"binary min", intToStringBinary(INT32_MIN), "1" + std::string(31, '0')},
        {"float 2", floatToStringFixed(2), "2.000000"},
        {"float -0.5", floatToStringFixed(-0.5f), "-0.500000"},
        {"float huge", floatToStringFixed(1e30f), "1000000015047466219876688855040.000000"},
        {"substr middle", substring("abcdef", 2, 3), "cde"},
        {"substr rest", substring("abcdef", 2, -1), "cdef"},
        {"substr past end", substring("abcdef", 4, 10), "ef"},
        {"substr start at end", substring("abcdef", 6, 1), ""},
        {"substr start beyond", substring("abcdef", 10, 1), ""},
        {"substr negative start", substring("abcdef", -1, 2), ""},
        {"substr zero count", substring("abcdef", 1, 0), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
}

} // namespace
} // namespace dp

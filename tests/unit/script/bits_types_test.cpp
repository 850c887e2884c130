// The bits types as 2.0-era scriplets use them: flags and masks, shifts,
// conversions to and from the integers, comparisons, the narrow widths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_test_support.h"

namespace {

// One scriplet snippet and the unsigned value it must leave in r; what labels the case in failure
// messages.
struct BitsCase {
    const char* what;
    const char* body; // statements of render() that leave their result in the uint r
    unsigned expected;
};

class BitsInScripts : public testing::TestWithParam<BitsCase> {};

// Every case goes into the same template: two const bits flags, a bits global set to 0x0F, flip
// returning the complement, and widen taking a uint. The case body is pasted into render, which
// then emits r as text. One render must emit exactly the decimal text of expected.
TEST_P(BitsInScripts, ComputeAsTheOldEngine) {
    ScriptFixture f;
    const std::string source = "const bits FLAG_A = 0x01;\n"
                               "const bits FLAG_B = 0x10;\n"
                               "bits stored = 0x0F;\n"
                               "bits flip(bits value) { return ~value; }\n"
                               "uint widen(uint value) { return value; }\n"
                               "void render(float t) {\n  uint r = 0;\n" +
                               std::string(GetParam().body) + "\n  emit(\"\" + r);\n}\n";
    // An empty string from compile means the build succeeded.
    ASSERT_EQ(f.compile("s", source), "") << GetParam().what;
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Render);
    // emitted holds the lines the scriplet printed, so one render yields exactly one line.
    EXPECT_EQ(f.emitted(), std::vector<std::string>{std::to_string(GetParam().expected)}) << GetParam().what;
}

// Worked examples: bits16 0x8000 >>> 3 copies the top bit into the three vacated bits, giving
// 0xF000. bits8 0xF0 << 4 loses everything above eight bits and leaves 0. Cases are named by index
// because the descriptions contain characters a test name cannot hold.
INSTANTIATE_TEST_SUITE_P(
    Uses, BitsInScripts,
    testing::Values(
        BitsCase{"flags combined with |", "bits f = FLAG_A | FLAG_B; r = f;", 0x11},
        BitsCase{"mask test with &", "bits f = 0x13; if ((f & FLAG_B) != 0) r = 1;", 1},
        BitsCase{"mask miss", "bits f = 0x03; r = 7; if ((f & FLAG_B) == 0) r = 2;", 2},
        BitsCase{"literal on the left", "bits f = 0x0C; r = 0x0A & f;", 0x08},
        BitsCase{"xor toggles", "bits f = 0xFF; f = f ^ 0x0F; r = f;", 0xF0},
        BitsCase{"complement", "r = flip(0);", 0xFFFFFFFFu},
        BitsCase{"compound assignments", "bits f = 0; f |= 0x30; f &= 0x10; f ^= 0x01; r = f;", 0x11},
        BitsCase{"shifts", "bits f = 1; f = f << 4; bits g = f >> 2; r = g;", 0x04},
        BitsCase{"shift assignments", "bits f = 0x80; f <<= 1; f >>= 4; r = f;", 0x10},
        BitsCase{"shift by a bits count", "bits n = 3; bits f = 1 << n; r = f;", 0x08},
        BitsCase{">>> keeps the top bit", "bits f = 0x80000000; f = f >>> 4; r = f;", 0xF8000000u},
        BitsCase{"a global and a function taking uint", "stored |= 0x30; r = widen(stored);", 0x3F},
        BitsCase{"bits to int and back", "bits f = 0x40; int i = f; i += 1; bits g = i; r = g;", 0x41},
        BitsCase{"compared with integers", "bits f = 5; if (f == 5 && 5 == f && f > 4 && f < 6) r = 1;", 1},
        BitsCase{"compared with bits", "bits f = 5; bits g = 5; if (f == g) r = 1;", 1},
        BitsCase{"arithmetic through uint", "bits f = 6; r = f * 2 + 1;", 13},
        BitsCase{"float from bits", "bits f = 3; float x = f; r = uint(x * 2);", 6},
        BitsCase{"bits8 wraps at eight bits", "bits8 f = 0xF0; f = f << 4; r = f;", 0x00},
        BitsCase{"bits8 complement", "bits8 f = 0x0F; f = ~f; r = f;", 0xF0},
        BitsCase{"bits16 wraps at sixteen bits", "bits16 f = 0xFFFF; f = f + 1; r = f;", 0},
        BitsCase{"bits16 >>> keeps its own top bit", "bits16 f = 0x8000; f = f >>> 3; r = f;", 0xF000},
        BitsCase{"arrays of bits", "bits[] fs(2); fs[1] = 0x21; fs[1] |= 2; r = fs[1];", 0x23},
        BitsCase{"switch through uint", "bits f = 2; switch (uint(f)) { case 2: r = 9; break; }", 9}),
    [](const testing::TestParamInfo<BitsCase>& info) { return "case" + std::to_string(info.index); });

} // namespace

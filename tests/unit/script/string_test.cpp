/*
 * Checks script string support in two ways: the host-side text conversions for double, int, uint
 * and bits values, and compiled scriplets that exercise assignment, append, concatenation,
 * comparison, length and letter. Each scriplet case wraps its body in a render(float) entry point,
 * compiles it in a ScriptFixture, calls Render once and compares the single emitted string.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "script_test_support.h"
#include "scriptapi/string_number_text.h"

namespace {

struct DoubleCase {
    double value;
    const char* text;
};

class DoubleText : public testing::TestWithParam<DoubleCase> {};

// Doubles print with six significant digits and an exponent padded to at least three digits. For
// example, 1234567.0 becomes 1.23457e+006 while 123456.0 stays plain, and 1e-5 switches to
// exponent form but 0.0001 does not.
TEST_P(DoubleText, SixDigitsAndThreeDigitExponent) {
    EXPECT_EQ(dp::doubleText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Numbers, DoubleText,
                         testing::Values(DoubleCase{0.1, "0.1"}, DoubleCase{1e6, "1e+006"},
                                         DoubleCase{123456.0, "123456"},
                                         DoubleCase{1234567.0, "1.23457e+006"}, DoubleCase{1e-5, "1e-005"},
                                         DoubleCase{1.5e-7, "1.5e-007"}, DoubleCase{0.0001, "0.0001"},
                                         DoubleCase{1e100, "1e+100"}, DoubleCase{-2.5e-300, "-2.5e-300"},
                                         DoubleCase{-0.5, "-0.5"}, DoubleCase{0.0, "0"},
                                         DoubleCase{100.0, "100"}, DoubleCase{2.0 / 3.0, "0.666667"}));

// intText must handle INT32_MIN, the one value whose magnitude does not fit an int32. bitsText
// prints lowercase hexadecimal with no leading zeros, so zero is a single 0.
TEST(NumberText, IntegersAndBits) {
    EXPECT_EQ(dp::intText(-2), "-2");
    EXPECT_EQ(dp::intText(INT32_MIN), "-2147483648");
    EXPECT_EQ(dp::uintText(4000000000u), "4000000000");
    EXPECT_EQ(dp::bitsText(255), "ff");
    EXPECT_EQ(dp::bitsText(0), "0");
    EXPECT_EQ(dp::bitsText(0xDEADBEEF), "deadbeef");
}

struct ScriptStringCase {
    const char* what;
    std::string body; // statements of render(); they emit the result
    std::string expected;
};

class ScriptString : public testing::TestWithParam<ScriptStringCase> {};

TEST_P(ScriptString, BehavesAsScriptsExpect) {
    ScriptFixture f;
    // An empty string from compile means success; the ASSERT stops the case before an entry point
    // of a scriplet that failed to compile is called.
    ASSERT_EQ(f.compile("s", "void render(float t) {\n" + GetParam().body + "\n}\n"), "");
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Render);
    // Exactly one emit is expected per body, so a case that emits twice or not at all fails here
    // too.
    EXPECT_EQ(f.emitted(), std::vector<std::string>{GetParam().expected}) << GetParam().what;
}

// The cases show that the value's type decides the text. bits, bits8, bits16 and bitwise results
// of bits print in hexadecimal, while int, uint and arithmetic on bits print in decimal.
// Comparison is byte-wise, so "\xe9" sorts after "z" and "B" before "a". letter gives an empty
// string outside 0..length-1, so letter(3) and letter(-1) of "abc" add nothing.
INSTANTIATE_TEST_SUITE_P(
    Operations, ScriptString,
    testing::Values(
        ScriptStringCase{"assign double", "string s; s = 0.1; emit(s);", "0.1"},
        ScriptStringCase{"assign a million", "string s = \"old\"; s = 1000000.0; emit(s);", "1e+006"},
        ScriptStringCase{"append double", "string s = \"x\"; s += 0.5; emit(s);", "x0.5"},
        ScriptStringCase{"assign int", "string s; s = -2; emit(s);", "-2"},
        ScriptStringCase{"append int and uint",
                         "string s = \"n\"; s += 7; uint u = 4000000000; s += u; emit(s);", "n74000000000"},
        ScriptStringCase{"float goes through double", "float f = 0.25f; emit(\"f\" + f);", "f0.25"},
        ScriptStringCase{"string + int and int + string", "emit((\"x\" + 3) + \"|\" + (3 + \"x\"));",
                         "x3|3x"},
        ScriptStringCase{"double first", "emit(1.5e-7 + \"s\");", "1.5e-007s"},
        ScriptStringCase{"bits assigned", "bits b = 255; string s = \"old\"; s = b; emit(s);", "ff"},
        ScriptStringCase{"bits appended", "bits b = 0xDEADBEEF; string s = \"x\"; s += b; emit(s);",
                         "xdeadbeef"},
        ScriptStringCase{"string + bits and bits + string", "bits b = 10; emit((\"x\" + b) + \"|\" + (b + \"x\"));",
                         "xa|ax"},
        ScriptStringCase{"bits zero has one digit", "bits b = 0; emit(\"\" + b);", "0"},
        ScriptStringCase{"bits8 and bits16 in hexadecimal too",
                         "bits8 a = 0xAB; bits16 b = 0x1234; emit(a + \" \" + b);", "ab 1234"},
        ScriptStringCase{"uint stays decimal beside bits", "uint u = 255; bits b = u; emit(u + \" \" + b);",
                         "255 ff"},
        ScriptStringCase{"a bitwise result of bits is bits", "bits b = 0xF0; emit(\"\" + (b | 0x0F));", "ff"},
        ScriptStringCase{"arithmetic on bits is uint", "bits b = 0xF0; emit(\"\" + (b + 1));", "241"},
        ScriptStringCase{"concatenation and compound append",
                         "string a = \"ab\"; string b = a + \"cd\"; b += a; emit(b);", "abcdab"},
        ScriptStringCase{"byte-wise comparison",
                         "string r; r += (\"abc\" < \"abd\") ? 1 : 0; r += (\"ab\" < \"abc\") ? 1 : 0;"
                         " r += (\"B\" < \"a\") ? 1 : 0; r += (\"\\xe9\" > \"z\") ? 1 : 0;"
                         " r += (\"abc\" >= \"abc\") ? 1 : 0; r += (\"b\" <= \"a\") ? 1 : 0; emit(r);",
                         "111110"},
        ScriptStringCase{"equality",
                         "string r; r += (\"a\" == \"a\") ? 1 : 0; r += (\"a\" != \"a\") ? 1 : 0; emit(r);",
                         "10"},
        ScriptStringCase{"length counts bytes", "string s = \"h\\xe9llo\"; emit(\"\" + s.length());", "5"},
        ScriptStringCase{"a literal ends at an embedded NUL",
                         "string s = \"ab\\0cd\"; emit(s + \"|\" + s.length());", "ab|2"},
        ScriptStringCase{
            "letter",
            "string s = \"abc\"; string b = s.letter(1); emit(b + s.letter(3) + s.letter(-1) + \"|\");",
            "b|"},
        ScriptStringCase{"a copied letter survives the next call",
                         "string s = \"abc\"; string a = s.letter(0); string c = s.letter(2); emit(a + c);",
                         "ac"},
        ScriptStringCase{"copies are independent", "string a = \"x\"; string b = a; b += \"y\"; emit(a + b);",
                         "xxy"}),
    [](const testing::TestParamInfo<ScriptStringCase>& info) { return "case" + std::to_string(info.index); });

} // namespace

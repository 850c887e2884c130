// 2.0-era forms today's engine refuses: the ones that can be accepted
// without changing what the scriplet means compile and compute as the old
// engine did; the others still fail with the engine's own report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script_check.h"
#include "script_test_support.h"

namespace {

// One row of the table: a label, a scriplet, and either the one line render() must emit or, when
// emitted is null, text that the compile report must hold.
struct LegacyCase {
    const char* what;
    const char* source;   // a whole scriplet; its render() emits one line
    const char* emitted;  // nullptr: must fail to compile
    const char* error;    // for failures: text the report holds
};

class LegacySyntax : public testing::TestWithParam<LegacyCase> {};

// Each case compiles under the name "s". A failing case stops after checking the report, and a
// passing case runs Render once and compares what was emitted.
TEST_P(LegacySyntax, AcceptedWhereTheMeaningIsSure) {
    const LegacyCase& c = GetParam();
    ScriptFixture f;
    std::string error = f.compile("s", c.source);
    if (!c.emitted) {
        // Checked apart from the find below, so a case that compiled when it should not have fails
        // with its own plain message.
        EXPECT_NE(error, "") << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << "\n" << error;
        return;
    }
    // ASSERT rather than EXPECT, so Render is never called on a scriplet that did not compile.
    ASSERT_EQ(error, "") << c.what;
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Render);
    // The whole emitted list is compared, so a render that emits twice or not at all fails as
    // well. Each fixture has a fresh runtime, so the list starts empty.
    EXPECT_EQ(f.emitted(), std::vector<std::string>{c.emitted}) << c.what;
}

// The expected lines hold only if Render passes a t below 1. The integer-division case takes 7,
// and 7 / 2 gives 3. In the first case, pick(true, 2.5f) returns 100 as a float and pick(false,
// 2.5f) returns 2.5, joined as "100,2.5". Names are "case" plus the index, because the labels hold
// spaces and punctuation that gtest names cannot.
INSTANTIATE_TEST_SUITE_P(
    Forms, LegacySyntax,
    testing::Values(
        LegacyCase{"integer literal against a float",
                   "float pick(bool c, float f) { return c ? 100 : f; }\n"
                   "void render(float t) { emit(pick(true, 2.5f) + \",\" + pick(false, 2.5f)); }\n",
                   "100,2.5", nullptr},
        LegacyCase{"the literal second, negated, in an initialiser",
                   "void render(float t) { float f = 0.5f;\n float x = t < 1 ? f : -1;\n emit(\"\" + x); }\n",
                   "0.5", nullptr},
        LegacyCase{"integer literal against a double (two steps)",
                   "void render(float t) { double d = 0.25; double x = t > 1 ? 3 : d; emit(\"\" + x); }\n", "0.25",
                   nullptr},
        LegacyCase{"float literal against a double",
                   "void render(float t) { double d = 0.25; double x = t < 1 ? 1.5f : d; emit(\"\" + x); }\n",
                   "1.5", nullptr},
        LegacyCase{"nested and several on one line",
                   "void render(float t) { float f = 2; bool a = true; bool b = false;\n"
                   "  float x = a ? (b ? 1 : f) : 3; float y = b ? 4 : f; emit(x + \" \" + y); }\n",
                   "2 2", nullptr},
        LegacyCase{"matching branches are left alone (integer division stays)",
                   "void render(float t) { int n = 9; int x = (t < 1 ? 7 : n) / 2; emit(\"\" + x); }\n", "3",
                   nullptr},
        LegacyCase{"names that became reserved words",
                   "int class = 3;\nfloat cast(float x) { return x * 2; }\n"
                   "void render(float t) { int null = 1; int is = class + null; emit(\"\" + cast(is)); }\n",
                   "8", nullptr},
        LegacyCase{"strings and comments keep the word; a taken name is skipped",
                   "int class_ = 5; // class\nint class = 1;\n"
                   "void render(float t) { emit(\"class\" + class + class_); }\n",
                   "class15", nullptr},
        LegacyCase{"today's keywords used as keywords are not renamed",
                   "class Counter { int n = 2; }\nenum Mode { slow = 4 }\n"
                   "void render(float t) { Counter c; emit(\"\" + (c.n + slow)); }\n",
                   "6", nullptr},
        LegacyCase{"mixed branches that are not literals must be changed by hand",
                   "void render(float t) { int i = 1; float f = 2; float x = t < 1 ? i : f; emit(\"\" + x); }\n",
                   nullptr, "Can't find unambiguous implicit conversion"},
        LegacyCase{"an integer literal against a uint must be changed by hand",
                   "void render(float t) { uint u = 1; uint x = t < 1 ? 2 : u; emit(\"\" + x); }\n", nullptr,
                   "Can't find unambiguous implicit conversion"},
        LegacyCase{"an extern variable's name is kept (the host finds it by name)",
                   "extern float class = 1;\nvoid render(float t) { emit(\"\" + class); }\n", nullptr,
                   "reserved keyword 'class'"},
        LegacyCase{"an @ reference's name is kept (found by name at run time)",
                   "void call(string scene, string name) { }\nvoid cast() { }\n"
                   "void render(float t) { call(@cast); }\n",
                   nullptr,
                   "reserved keyword 'cast'"}),
    [](const testing::TestParamInfo<LegacyCase>& info) { return "case" + std::to_string(info.index); });

// The scriplet has one renamed word ('class') and one rewritten conditional (t < 1 ? 1 : t), so
// the note must report exactly those.
TEST(LegacySyntax, CheckNotesWhatWasRewritten) {
    ScriptFixture f;
    dp::ScripletCheck check =
        dp::checkScriplet(f.host, "s", "int class = 1;\nvoid render(float t) { float x = t < 1 ? 1 : t; }\n");
    ASSERT_TRUE(check.ok) << check.report;
    std::string all;
    // The messages are joined, because the note may be in any one of them.
    for (const std::string& m : check.messages) all += m;
    EXPECT_NE(all.find("Info : 2.0-era syntax accepted: 'class' is a reserved word now and was renamed; 1 "
                       "conditional literal branch(es) given the other branch's type"),
              std::string::npos)
        << all;
}

} // namespace

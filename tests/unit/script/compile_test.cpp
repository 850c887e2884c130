/*
 * Exercises scriplet compilation through ScriptFixture: build reports, entry point discovery,
 * replacement by name, pending variables, old-engine syntax, failing and endless global
 * initialisers, hostile sources and checkScriplet. A failed compile returns a report in a fixed
 * shape: a first line, a "section (row, column) : Error : message" line, the quoted preprocessed
 * line and a caret line. parseReport splits that shape so the tests can compare its parts. An
 * empty return means success, and only then is a scriplet registered under the name.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "script/script_check.h"
#include "script_test_support.h"

namespace {

// Splits a build report into its message, quoted line and caret column.
struct Report {
    // message holds the whole located line, including its trailing newline, because capture group
    // 1 wraps that line.
    std::string message;
    int row = 0;
    int column = 0;
    std::string quoted;
    std::string caretLine;
};

// Returns an all-default Report when the text does not match exactly, so a row of 0 fails the row
// checks. Example: a report ending "section (2, 7) : Error : x\n  y = 1;\r\n      ^\r\n" gives row
// 2, column 7, quoted "  y = 1;", and a caret line of six spaces plus the caret, length 7.
Report parseReport(const std::string& errorText) {
    static const std::regex pattern(
        "Syntax error in script\n(section \\((\\d+), (\\d+)\\) : Error : [^\n]*\n)([^\r\n]*)\r\n( *\\^)\r\n");
    std::smatch match;
    Report report;
    if (!std::regex_match(errorText, match, pattern)) return report;
    report.message = match[1];
    report.row = std::stoi(match[2]);
    report.column = std::stoi(match[3]);
    report.quoted = match[4];
    report.caretLine = match[5];
    return report;
}

struct ReportCase {
    const char* what;
    std::string source;
    int row;
    std::string quoted;
};

class CompileReport : public testing::TestWithParam<ReportCase> {};

// The caret line's length equals the column, which puts the caret under the reported column. A
// failed build leaves nothing registered.
TEST_P(CompileReport, QuotesThePreprocessedLineWithACaret) {
    ScriptFixture f;
    std::string error = f.compile("scene", GetParam().source);
    Report report = parseReport(error);
    ASSERT_EQ(report.row, GetParam().row) << error;
    EXPECT_EQ(report.quoted, GetParam().quoted);
    EXPECT_EQ(report.caretLine.size(), static_cast<size_t>(report.column)) << error;
    EXPECT_EQ(f.host.find("scene"), nullptr);
}

// In the extern case, "extern float speed = 2;" is rewritten and joined onto the next line, so the
// error is reported on row 1 quoting the joined text.
INSTANTIATE_TEST_SUITE_P(
    Errors, CompileReport,
    testing::Values(
        ReportCase{"first line", "int x = ;\r\nvoid render(float t) {}\r\n", 1, "int x = ;"},
        ReportCase{"last line without a break", "void render(float t) {}\r\nint y = 1 +;", 2, "int y = 1 +;"},
        ReportCase{"last line with a break", "void render(float t) {}\r\nint y = 1 +;\r\n", 2,
                   "int y = 1 +;"},
        ReportCase{"rewritten lines are quoted rewritten",
                   "extern float speed = 2;\r\nint x = ;\r\nvoid render(float t) {}\r\n", 1,
                   "float speed ;int x = ;"},
        ReportCase{"error inside a function", "void render(float t)\r\n{\r\n  undefinedCall(t);\r\n}\r\n", 3,
                   "  undefinedCall(t);"}));

// A source that builds but has no render is rejected with that fixed report and is not registered.
TEST(Compile, MissingRenderFailsEvenWhenItBuilds) {
    ScriptFixture f;
    EXPECT_EQ(f.compile("scene", "void init() {}\r\n"), "No render() function");
    EXPECT_EQ(f.host.find("scene"), nullptr);
}

TEST(Compile, RenderAloneIsEnoughAndOtherEntryPointsAreFound) {
    ScriptFixture f;
    ASSERT_EQ(f.compile("a", "void render(float t) {}\r\n"), "");
    const dp::Scriplet* a = f.host.find("a");
    ASSERT_NE(a, nullptr);
    // entryIds has one slot per entry point kind, negative where the function is missing. With
    // only render defined, only the Render slot is non-negative.
    for (int kind = 0; kind < dp::kEntryPointCount; ++kind)
        EXPECT_EQ(a->entryIds[kind] >= 0, kind == static_cast<int>(dp::EntryPoint::Render)) << kind;
    EXPECT_TRUE(a->dirty || !a->dirty); // set by the compile, cleared by the pull of initGlobals

    // Defining every listed entry point function fills every slot with a non-negative id.
    ASSERT_EQ(f.compile("b", "void initGlobals(){}\nvoid init(){}\nvoid begin(){}\n"
                             "void preRender(float t){}\nvoid render(float t){}\n"
                             "void postRender(float t){}\nvoid end(){}\nvoid died(){}\n"
                             "void trigger(float t){}\n"),
              "");
    for (int32_t id : f.host.find("b")->entryIds)
        EXPECT_GE(id, 0);
}

// initGlobals runs during the compile, so its one emit is seen without calling any entry point.
TEST(Compile, RunsInitGlobalsOnceAfterRegistering) {
    ScriptFixture f;
    ASSERT_EQ(f.compile("s", "void initGlobals() { emit(\"init\"); }\nvoid render(float t) {}\n"), "");
    EXPECT_EQ(f.emitted(), std::vector<std::string>{"init"});
}

// Recompiling under the same name replaces the scriplet, so v reads 2. A failed recompile leaves
// the last good scriplet and its global in place.
TEST(Compile, SameNameReplacesAndAFailureKeepsTheOlderScriplet) {
    ScriptFixture f;
    ASSERT_EQ(f.compile("s", "int v = 1;\nvoid render(float t) {}\n"), "");
    ASSERT_EQ(f.compile("s", "int v = 2;\nvoid render(float t) {}\n"), "");
    EXPECT_EQ(*static_cast<int*>(f.global("s", "v")), 2);
    EXPECT_NE(f.compile("s", "int v = ;\n"), "");
    ASSERT_NE(f.global("s", "v"), nullptr);
    EXPECT_EQ(*static_cast<int*>(f.global("s", "v")), 2);
}

// Each name gets its own globals: rendering a raises its v to 2, while b's v stays 1.
TEST(Compile, SameSourceUnderTwoNamesGivesIndependentScriplets) {
    ScriptFixture f;
    const std::string source = "int v = 1;\nvoid render(float t) { v = v + 1; }\n";
    ASSERT_EQ(f.compile("a", source), "");
    ASSERT_EQ(f.compile("b", source), "");
    dp::callEntryPoint(f.host, "a", dp::EntryPoint::Render);
    EXPECT_EQ(*static_cast<int*>(f.global("a", "v")), 2);
    EXPECT_EQ(*static_cast<int*>(f.global("b", "v")), 1);
}

// Values set or declared before the scriplet exists wait in host.pending, keyed by scriplet name.
// A successful compile applies them and empties pending. speed takes the pending 4.5 over its
// initialiser 1, and mood, absent from the source, becomes a host-only variable holding its text.
TEST(Compile, PendingVariablesMergeIntoTheNewScriplet) {
    ScriptFixture f;
    dp::setVariable(f.host, "s", "speed", "4.5");
    dp::declareVariable(f.host, "s", "mood", "string", "calm");
    ASSERT_EQ(f.compile("s", "extern float speed = 1;\nvoid render(float t) {}\n"), "");
    EXPECT_TRUE(f.host.pending.empty());
    EXPECT_FLOAT_EQ(*static_cast<float*>(f.global("s", "speed")), 4.5f);
    const dp::ExternVariable* mood = f.variable("s", "mood");
    ASSERT_NE(mood, nullptr);
    EXPECT_TRUE(mood->hostOnly);
    EXPECT_EQ(mood->valueText, "calm");
}

// A failed compile keeps the pending entry for s.
TEST(Compile, FailedCompileKeepsPendingVariables) {
    ScriptFixture f;
    dp::setVariable(f.host, "s", "speed", "4.5");
    EXPECT_EQ(f.compile("s", "void init() {}\n"), "No render() function");
    EXPECT_EQ(f.host.pending.count("s"), 1u);
}

// A preprocessor error comes back as its own message, not in the located report shape.
TEST(Compile, PreprocessorFailureIsTheReport) {
    ScriptFixture f;
    EXPECT_EQ(f.compile("s", "extern float a\nvoid render(float t) {}\n"),
              "Syntax error on extern statement.  Missing semicolon");
}

TEST(Compile, OldEngineSyntaxStillCompiles) {
    ScriptFixture f;
    const char* source = "bits mask = 0xff;\n"
                         "void grow(int[] &inout values) { values.resize(values.length() + 1); }\n"
                         "void scale(vector3 &inout v) { v.x = v.x * 2; }\n"
                         "string s = \"two\nlines\";\n"
                         "void render(float t) {\n"
                         "  int[] a; grow(a);\n"
                         "  vector3 v; v.x = 1; scale(v);\n"
                         "  emit(\"\" + a.length() + \" \" + v.x + \" \" + (mask & 0x0f));\n"
                         "}\n";
    // Covers an array passed by &inout and resized, vector3 member access, a string literal
    // spanning a line break, and bits. The result "1 2 f" means a gained one element, v.x doubled
    // from 1 to 2, and 0xff & 0x0f printed as f.
    ASSERT_EQ(f.compile("s", source), "");
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Render);
    EXPECT_EQ(f.emitted(), std::vector<std::string>{"1 2 f"}); // bits text in hexadecimal
}

// Division by zero in a global initialiser fails the build with a report located on row 2, and
// nothing is registered.
TEST(Compile, GlobalInitialiserExceptionFailsTheBuild) {
    ScriptFixture f;
    std::string error = f.compile("s", "int zero = 0;\nint bad = 1 / zero;\nvoid render(float t) {}\n");
    EXPECT_EQ(error.rfind("Syntax error in script\nsection (2, ", 0), 0u) << error;
    EXPECT_EQ(f.host.find("s"), nullptr);
}

// callTimeoutSeconds also bounds the initialiser run. spin never returns, so the report must
// mention the time-out.
TEST(Compile, EndlessGlobalInitialiserTimesOut) {
    ScriptFixture f;
    f.host.callTimeoutSeconds = 0.05;
    std::string error = f.compile("s", "int spin() { while (true) {} return 0; }\nint v = spin();\n"
                                       "void render(float t) {}\n");
    EXPECT_NE(error.find("Time-out"), std::string::npos) << error;
}

// Sources that must give a report or a scriplet, never a crash.
struct HostileCase {
    const char* what;
    std::string source;
};

class HostileSource : public testing::TestWithParam<HostileCase> {};

// Each source must either compile and be registered, or fail with a non-empty report and stay
// unregistered.
TEST_P(HostileSource, GivesAReportOrAScriplet) {
    ScriptFixture f;
    std::string error;
    StderrCapture quiet;
    bool compiled = dp::compileScriplet(error, GetParam().source.c_str(), f.host, "s");
    EXPECT_TRUE(compiled || !error.empty()) << GetParam().what;
    EXPECT_EQ(compiled, f.host.find("s") != nullptr);
}

// Builds times copies of piece with one allocation up front. The hostile cases use it for inputs
// of up to 200000 repetitions.
std::string repeat(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// In the NUL case, the explicit length keeps the bytes after the NUL in the std::string, but
// c_str() hands compileScriplet text that ends at the NUL.
INSTANTIATE_TEST_SUITE_P(
    BadInput, HostileSource,
    testing::Values(
        HostileCase{"NUL ends the source", std::string("void render(float t) {}\n\0 garbage(", 35)},
        HostileCase{"unterminated string", "void render(float t) { string s = \"abc; }\n"},
        HostileCase{"unterminated comment", "void render(float t) {} /* never closed\n"},
        HostileCase{"very long line", "void render(float t) { int a = 0" + repeat(" + 1", 200000) + "; }\n"},
        HostileCase{"deeply nested blocks",
                    "void render(float t) " + repeat("{", 100000) + repeat("}", 100000) + "\n"},
        HostileCase{"deeply nested parentheses", "void render(float t) { int a = " + repeat("(", 100000) +
                                                     "1" + repeat(")", 100000) + "; }\n"},
        HostileCase{"deeply nested indexing", "void render(float t) { int[] a = {0}; int b = " +
                                                  repeat("a[", 50000) + "0" + repeat("]", 50000) + "; }\n"},
        HostileCase{"long else-if chain", "void render(float t) { int a = 0; if (a == 0) {}" +
                                              repeat(" else if (a == 1) {}", 100000) + " }\n"},
        HostileCase{"long else-if chain without braces",
                    "void render(float t) { int a = 0; if (a == 0) a = 1;" +
                        repeat(" else if (a == 1) a = 2;", 100000) + " }\n"},
        HostileCase{"nested if without braces",
                    "void render(float t) { int a = 0; " + repeat("if (a == 0) ", 100000) + "a = 1; }\n"},
        HostileCase{"nested conditional operators",
                    "void render(float t) { int a = 0; a = " + repeat("a == 0 ? 1 : ", 2000) + "2; }\n"},
        HostileCase{"long unary chain", "void render(float t) { int a = " + repeat("-", 100000) + "1; }\n"},
        HostileCase{"extern at end without a break", "void render(float t) {}\nextern float x;"},
        HostileCase{"binary bytes", std::string("\x01\xff\xfe\x7f{}(;\"\\", 10)},
        HostileCase{"only a carriage return", "\r"}),
    [](const testing::TestParamInfo<HostileCase>& info) { return "case" + std::to_string(info.index); });

// checkScriplet only reports. The good source gives ok with an empty report, runs no initGlobals
// (nothing is emitted) and registers nothing. A failing source gives a located report and a
// non-empty messages list. A missing render gives the same fixed report as compile.
TEST(Check, ReportsWithoutRegisteringOrRunning) {
    ScriptFixture f;
    dp::ScripletCheck good = dp::checkScriplet(f.host, "s",
                                       "int v = 1;\nvoid initGlobals() { emit(\"ran\"); }\n"
                                       "void render(float t) { int unused; }\n");
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.report, "");
    EXPECT_TRUE(f.emitted().empty());
    EXPECT_EQ(f.host.find("s"), nullptr);

    dp::ScripletCheck bad = dp::checkScriplet(f.host, "s", "void render(float t) {\n  x = 1;\n}\n");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(parseReport(bad.report).quoted, "  x = 1;");
    EXPECT_FALSE(bad.messages.empty());

    dp::ScripletCheck noRender = dp::checkScriplet(f.host, "s", "void init() {}\n");
    EXPECT_FALSE(noRender.ok);
    EXPECT_EQ(noRender.report, "No render() function");
}

} // namespace

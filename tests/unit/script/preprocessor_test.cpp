/*
 * Tests the scriplet preprocessor, which runs before compiling. It rewrites RZ_ASSERT lines into
 * testDebug calls carrying the scriplet name and line, strips extern and import prefixes, and
 * turns @name into a pair of name literals. It can also wrap function bodies in trace calls. Each
 * extern declaration becomes a variable record, and a line map ties output lines back to source
 * lines. preprocessSource and preprocessScriplet both return true on failure, which is why success
 * is asserted with ASSERT_FALSE or EXPECT_FALSE. Further tests cover the failure messages, the
 * host switches and a very long line.
 */
#include <gtest/gtest.h>

#include <map>

#include "script/preprocessor.h"
#include "script_test_support.h"

namespace {

// One rewrite case: a label, the input, the exact expected text, the two switches, and the
// scriplet name that goes into the generated calls.
struct RewriteCase {
    const char* what;
    std::string source;
    std::string expected;
    bool asserts = true;
    bool trace = false;
    // Every expected text below assumes "scene" unless the case sets its own name.
    std::string name = "scene";
};

class PreprocessorRewrite : public testing::TestWithParam<RewriteCase> {};

// Only output.text is compared; the variable records and line map are tested separately.
TEST_P(PreprocessorRewrite, RewritesLines) {
    const RewriteCase& c = GetParam();
    dp::PreprocessOptions options;
    options.assertsEnabled = c.asserts;
    options.traceEnabled = c.trace;
    dp::PreprocessOutput output;
    std::string error;
    ASSERT_FALSE(dp::preprocessSource(c.source, c.name, options, output, error)) << error;
    EXPECT_EQ(output.text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PreprocessorRewrite,
    testing::Values(
        RewriteCase{"assertion after indentation becomes testDebug with name and line",
                    "void f() {\r\n  int x = 1;\r\n  RZ_ASSERT(x > 0, \"negative\");\r\n}",
                    "void f() {\r\n  int x = 1;\r\ntestDebug(x > 0, \"negative\",\"scene\",3);\r\n}"},
        RewriteCase{"assertion in the first column stays", "RZ_ASSERT(x, \"m\");\r\n",
                    "RZ_ASSERT(x, \"m\");\r\n"},
        RewriteCase{"assertion commented out with // stays", "  //RZ_ASSERT(x, \"m\");\r\n",
                    "  //RZ_ASSERT(x, \"m\");\r\n"},
        RewriteCase{"a trailing comment with ) joins the arguments", "\tRZ_ASSERT(a, \"m\"); // (see)\r\n",
                    "testDebug(a, \"m\"); // (see,\"scene\",1);\r\n"},
        RewriteCase{"assertion without a closing ) stays", "  RZ_ASSERT(a, \"m\"\r\n",
                    "  RZ_ASSERT(a, \"m\"\r\n"},
        RewriteCase{"assertions disabled", "  RZ_ASSERT(a, \"m\");\r\n", "  RZ_ASSERT(a, \"m\");\r\n", false},
        RewriteCase{"assertion on a last line without a break gains one", "x;\n RZ_ASSERT(a,\"m\")",
                    "x;\ntestDebug(a,\"m\",\"scene\",2);\r\n"},
        RewriteCase{"extern float with value keeps the blank before =",
                    "extern float speed = 2.5f;\r\nvoid render(float t) {}\r\n",
                    "float speed ;void render(float t) {}\r\n"},
        RewriteCase{"extern without value", "extern vector3 dir;\r\nint a;\r\n", "vector3 dir;int a;\r\n"},
        RewriteCase{"extern global", "extern global float fade = 0.5f;\r\n", "float fade ;"},
        RewriteCase{"import extern", "import extern float fade;\r\n", "float fade;"},
        RewriteCase{"import prefix leaves any line", "import float x;\r\n", "float x;\r\n"},
        RewriteCase{"extern enum becomes int", "extern enum mode = slow:0,fast:1,wild:7;\r\n", "int mode;"},
        RewriteCase{"extern at end of file without a break", "int a;\r\nextern float b;",
                    "int a;\r\nfloat b;"},
        RewriteCase{"extern only in the first column", " extern float b;\r\n", " extern float b;\r\n"},
        RewriteCase{"name reference", "  execSceneFunc(@bounce);\r\n",
                    "  execSceneFunc(\"scene\",\"bounce\");\r\n"},
        RewriteCase{"name reference stops at a digit", "f(@fx2d);\r\n", "f(\"scene\",\"fx\"2d);\r\n"},
        RewriteCase{"only the first @ of a line", "f(@a, @b);\r\n", "f(\"scene\",\"a\", @b);\r\n"},
        RewriteCase{"@ with no identifier", "f(@);\r\n", "f(\"scene\",\"\");\r\n"},
        RewriteCase{"names with a directory part are escaped in literals", "f(@go);\n",
                    "f(\"fx\\\\intro\",\"go\");\n", true, false, "fx\\intro"},
        RewriteCase{"trace calls around a function",
                    "void f()\r\n{\r\n  int a;\r\n  if (a) {\r\n  }\r\n}\r\n",
                    "void f()\r\n{traceScriptInit(\"scene\");\n"
                    "traceScript(3);    int a;\r\n"
                    "traceScript(4);    if (a) {\r\n"
                    "traceScript(5);    }\r\n"
                    "traceScriptEnd();  }\r\n",
                    true, true},
        RewriteCase{"trace init keeps a brace on an LF-only line", "void f() {\n}\n",
                    "void f() {traceScriptInit(\"scene\");\ntraceScriptEnd();  }\n", true, true},
        RewriteCase{"empty source", "", ""},
        RewriteCase{"NUL bytes are ordinary characters", std::string("a\0b\n@x\0", 7),
                    std::string("a\0b\n\"scene\",\"x\"\0", 16)}),
    [](const testing::TestParamInfo<RewriteCase>& info) { return "case" + std::to_string(info.index); });

// One extern declaration and the record it must produce. exported follows the word global and
// imported follows import.
struct VariableCase {
    std::string source;
    std::string name;
    std::string typeName;
    std::string valueText;
    bool exported = false;
    bool imported = false;
    std::map<std::string, int32_t> enumValues = {};
};

class PreprocessorVariables : public testing::TestWithParam<VariableCase> {};

// Each source holds exactly one declaration, so the single record is checked field by field.
TEST_P(PreprocessorVariables, RecordsTheVariable) {
    const VariableCase& c = GetParam();
    dp::PreprocessOutput output;
    std::string error;
    ASSERT_FALSE(dp::preprocessSource(c.source, "scene", {}, output, error)) << error;
    ASSERT_EQ(output.variables.size(), 1u);
    const dp::ExternVariable& v = output.variables[0];
    EXPECT_EQ(v.name, c.name);
    EXPECT_EQ(v.typeName, c.typeName);
    EXPECT_EQ(v.valueText, c.valueText);
    EXPECT_EQ(v.exported, c.exported);
    EXPECT_EQ(v.imported, c.imported);
    EXPECT_EQ(v.enumValues, c.enumValues);
    // Every record that comes straight out of the preprocessor has these three values, whatever
    // its type.
    EXPECT_TRUE(v.changed);
    EXPECT_FALSE(v.hostOnly);
    EXPECT_EQ(v.globalId, -1);
}

// A missing value defaults by type: "0" for float and int, "0 0 0" for vector3, four zeros for
// color and empty for string. In the enum cases, the value text is the last name listed. A
// repeated name keeps its last number (a:5), and a number that does not parse (b:x) becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Externs, PreprocessorVariables,
    testing::Values(
        VariableCase{"extern float speed = 2.5f;\r\n", "speed", "float", "2.5"},
        VariableCase{"extern float speed;\r\n", "speed", "float", "0"},
        VariableCase{"extern vector3 dir;\r\n", "dir", "vector3", "0 0 0"},
        VariableCase{"extern color tint;\r\n", "tint", "color", "0 0 0 0"},
        VariableCase{"extern string title;\r\n", "title", "string", ""},
        VariableCase{"extern int count;\r\n", "count", "int", "0"},
        VariableCase{"extern vector3 dir = 1 2 3;\r\n", "dir", "vector3", "1 2 3"},
        VariableCase{"extern string s =elf;", "s", "string", "el"},
        VariableCase{"extern global float fade = 0.5f;\r\n", "fade", "float", "0.5", true},
        VariableCase{"import extern float fade;\r\n", "fade", "float", "0", false, true},
        VariableCase{"import extern global float fade;\r\n", "fade", "float", "0", true, true},
        VariableCase{"extern enum mode = slow:0,fast:1,wild:7;\r\n",
                     "mode",
                     "enum",
                     "wild",
                     false,
                     false,
                     {{"slow", 0}, {"fast", 1}, {"wild", 7}}},
        VariableCase{"extern enum m = a:1,b:x,a:5;", "m", "enum", "a", false, false, {{"a", 5}, {"b", 0}}}));

TEST(PreprocessorLineMap, ExternJoinsTwoSourceLinesIntoOne) {
    dp::PreprocessOutput output;
    std::string error;
    ASSERT_FALSE(
        dp::preprocessSource("int a;\r\nextern float b;\r\nint c;\r\nint d;\r\n", "s", {}, output, error));
    // Output lines: "int a;", "float b;int c;", "int d;", "".
    EXPECT_EQ(output.sourceLineOfLine, (std::vector<int32_t>{1, 2, 4, 5}));
}

struct FailureCase {
    std::string source;
    std::string message;
};

class PreprocessorFailure : public testing::TestWithParam<FailureCase> {};

// The bad line sits after a valid extern, so a failure partway through a file must still leave the
// caller's source untouched.
TEST_P(PreprocessorFailure, StopsWithTheMessageAndLeavesTheSource) {
    dp::Runtime runtime;
    dp::ScriptHost host(runtime);
    std::string source = "int a;\r\nextern float ok = 1;\r\n" + GetParam().source + "\r\nint z;\r\n";
    const std::string original = source;
    std::vector<dp::ExternVariable> variables;
    // Seeded with "old text", so the equality check shows that the message replaces the old text
    // rather than being appended to it.
    std::string error = "old text";
    EXPECT_TRUE(dp::preprocessScriplet(variables, error, host, "scene", source));
    EXPECT_EQ(error, GetParam().message);
    EXPECT_EQ(source, original);
}

// "extern float a = 1\r\n;" still counts as a missing semicolon, because the statement must end on
// its own line.
INSTANTIATE_TEST_SUITE_P(
    SyntaxErrors, PreprocessorFailure,
    testing::Values(FailureCase{"extern float a = 1", "Syntax error on extern statement.  Missing semicolon"},
                    FailureCase{"extern float a = 1\r\n;",
                                "Syntax error on extern statement.  Missing semicolon"},
                    FailureCase{"extern float;", "Syntax error on extern statement.  No type/name"},
                    FailureCase{"extern float ;", "Syntax error on extern statement.  No type/name"},
                    FailureCase{"extern global float;", "Syntax error on extern statement.  No type/name"},
                    FailureCase{"extern enum e = a:1,b;", "Syntax error in extern enum statement"},
                    FailureCase{"extern enum e;", "Syntax error in extern enum statement"},
                    FailureCase{"extern enum e = a:1,;", "Syntax error in extern enum statement"}));

TEST(Preprocessor, ScripletInterfaceUsesTheHostSwitches) {
    dp::Runtime runtime;
    dp::ScriptHost host(runtime);
    // preprocessScriplet takes its switches from the host; with asserts off, the RZ_ASSERT line
    // below must come out unchanged.
    host.assertsEnabled = false;
    std::string source = "  RZ_ASSERT(a, \"m\");\r\nextern float f;\r\n";
    // Three placeholder records go in and one comes out, so the result replaces the list rather
    // than adding to it.
    std::vector<dp::ExternVariable> variables(3);
    std::string error;
    EXPECT_FALSE(dp::preprocessScriplet(variables, error, host, "s", source));
    // The extern on the last line loses its \r\n, so the text ends at "float f;".
    EXPECT_EQ(source, "  RZ_ASSERT(a, \"m\");\r\nfloat f;");
    ASSERT_EQ(variables.size(), 1u);
    EXPECT_EQ(variables[0].name, "f");
}

// About two million characters sit before the @, so work that grew with line length squared would
// show as a slow test. The assertion itself checks only the result.
TEST(Preprocessor, VeryLongLineIsLinear) {
    std::string source = "int a = 0" + std::string(2'000'000, ' ') + "@x;\n";
    dp::PreprocessOutput output;
    std::string error;
    ASSERT_FALSE(dp::preprocessSource(source, "s", {}, output, error));
    // @x (2 characters) becomes "s","x" (7 characters, quotes included), so the output is 2
    // shorter and 7 longer than the input.
    EXPECT_EQ(output.text.size(), source.size() - 2 + 7);
}

} // namespace

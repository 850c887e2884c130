/*
 * Tests how extern variables move between the host's text values and a compiled scriplet's
 * globals. Before a call, a dirty scriplet has its host texts pushed into the globals; after the
 * call the globals are pulled back into text in each type's format. A changed text sets the
 * variable's changed flag and the scriplet's dirty flag. Other tests cover declare, set and get on
 * pending and compiled scriplets, dropping unresolved host variables, and linkSharedVariables
 * handing exported values to importers.
 */
#include <gtest/gtest.h>

#include <limits>

#include "script_test_support.h"

namespace {

struct TransferCase {
    const char* what;
    std::string declaration; // the extern statement
    std::string body;        // render()'s statements; may emit what the push delivered
    std::string pulled;      // the text after render's pull
    // Strings the body's emit calls must produce, in order; the default is empty for cases that
    // emit nothing.
    std::vector<std::string> emitted = {};
};

class Transfer : public testing::TestWithParam<TransferCase> {};

// The variable is always named v, and one Render call is made before the pulled text and the
// emitted values are compared.
TEST_P(Transfer, PushesAndPullsInTheTypesFormat) {
    ScriptFixture f;
    ASSERT_EQ(
        f.compile("s", GetParam().declaration + "\nvoid render(float t) {\n" + GetParam().body + "\n}\n"),
        "");
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Render);
    std::string text;
    ASSERT_TRUE(dp::getVariable(f.host, "s", "v", text));
    EXPECT_EQ(text, GetParam().pulled) << GetParam().what;
    EXPECT_EQ(f.emitted(), GetParam().emitted) << GetParam().what;
}

// Pulled formats differ by type: float and vector3 use six decimals, color uses three decimals for
// r g b and drops alpha, and enum pulls an enumerator name. An unreadable component pushes as 0
// ("4 x 5" gives 4,0,0), and color alpha is not pushed, so the script sees 0. An enum value with
// no enumerator keeps the old text, and among equal values the alphabetically first name wins. An
// int extern is neither pushed nor pulled: the script sees 0 and the text stays 3.
INSTANTIATE_TEST_SUITE_P(
    Formats, Transfer,
    testing::Values(
        TransferCase{"float", "extern float v = 1.5f;", "emit(\"\" + v); v = v * 2;", "3.000000", {"1.5"}},
        TransferCase{"vector3", "extern vector3 v = 1 2 3;", "v.x = v.x + v.y + v.z;",
                     "6.000000 2.000000 3.000000"},
        TransferCase{"vector3 partly readable",
                     "extern vector3 v = 4 x 5;",
                     "emit(\"\" + v.x + v.y + v.z);",
                     "4.000000 0.000000 0.000000",
                     {"400"}},
        TransferCase{"color leaves alpha alone",
                     "extern color v = 0.1 0.2 0.3 0.9;",
                     "emit(\"\" + v.a); v.r = 1; v.a = 0.5;",
                     "1.000 0.200 0.300",
                     {"0"}},
        TransferCase{"string", "extern string v = hello;", "emit(v); v = v + \"!\";", "hello!", {"hello"}},
        TransferCase{"enum pushes the value of the named enumerator",
                     "extern enum v = slow:0,fast:1,wild:7;",
                     "emit(\"\" + v); v = 1;",
                     "fast",
                     {"7"}},
        TransferCase{"enum value without enumerator leaves the text", "extern enum v = slow:0,wild:7;",
                     "v = 5;", "wild"},
        TransferCase{"enum pulls the first enumerator in name order", "extern enum v = zed:2,alpha:2,mid:0;",
                     "v = 2;", "alpha"},
        TransferCase{"other types do not travel", "extern int v = 3;", "emit(\"\" + v); v = 9;", "3", {"0"}}),
    [](const testing::TestParamInfo<TransferCase>& info) { return "case" + std::to_string(info.index); });

struct FloatChangeCase {
    std::string text;
    float scriptValue;
    std::string pulled;
    bool changed;
};

class FloatChange : public testing::TestWithParam<FloatChangeCase> {};

// The host text and the script global are set directly and then only a pull runs, so the result
// depends solely on comparing the two; dirty must follow changed.
TEST_P(FloatChange, OnlyARelativeDifferenceReplacesTheText) {
    ScriptFixture f;
    ASSERT_EQ(f.compile("s", "extern float v = 0;\nvoid render(float t) {}\n"), "");
    dp::Scriplet& scriplet = *f.host.find("s");
    dp::ExternVariable* v = f.variable("s", "v");
    ASSERT_NE(v, nullptr);
    // The declared text 0 matches the global's 0, so the compile leaves the scriplet clean.
    // Without that, the final dirty check could not show what this pull did.
    ASSERT_FALSE(scriplet.dirty);
    v->valueText = GetParam().text;
    *static_cast<float*>(f.global("s", "v")) = GetParam().scriptValue;
    dp::syncVariables(scriplet, dp::SyncMode::Pull);
    EXPECT_EQ(v->valueText, GetParam().pulled);
    EXPECT_EQ(v->changed, GetParam().changed);
    EXPECT_EQ(scriplet.dirty, GetParam().changed);
}

// The text is kept when it parses to the same float ("2.5" against 2.5f) and when the script holds
// NaN. It is replaced in six-decimal form when the values differ (1 against 1.0001f) or when the
// old text is not a number ("fast").
INSTANTIATE_TEST_SUITE_P(
    Rule, FloatChange,
    testing::Values(FloatChangeCase{"0", 0.0f, "0", false}, FloatChangeCase{"0", 0.5f, "0.500000", true},
                    FloatChangeCase{"1", 1.0f, "1", false}, FloatChangeCase{"2.5", 2.5f, "2.5", false},
                    FloatChangeCase{"1", 1.0001f, "1.000100", true},
                    FloatChangeCase{"-3", -3.5f, "-3.500000", true},
                    FloatChangeCase{"7", std::numeric_limits<float>::quiet_NaN(), "7", false},
                    FloatChangeCase{"fast", 1.0f, "1.000000", true}));

// With no initial text, the pull during compile replaces the text with the formatted zero vector
// and marks it changed. The next Render pushes that text and pulls the same text back, which
// clears changed and dirty.
TEST(Transfer, Vector3FirstPullRewritesTheTextAndMarksOnePush) {
    ScriptFixture f;
    ASSERT_EQ(f.compile("s", "extern vector3 v;\nvoid render(float t) {}\n"), "");
    // initGlobals is missing: the compile still pulled.
    dp::ExternVariable* v = f.variable("s", "v");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->valueText, "0.000000 0.000000 0.000000");
    EXPECT_TRUE(v->changed);
    EXPECT_TRUE(f.host.find("s")->dirty);
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Render); // push, then pull: same text
    EXPECT_FALSE(v->changed);
    EXPECT_FALSE(f.host.find("s")->dirty);
}

// Transfers skip a variable named script_object and one declared only by the host. The host text
// stays 2 even though the script set the global to 3, and sceneScale keeps 9.
TEST(Transfer, ScriptObjectAndHostOnlyVariablesNeverTravel) {
    ScriptFixture f;
    ASSERT_EQ(
        f.compile("s", "extern float script_object = 2;\nvoid render(float t) { script_object = 3; }\n"), "");
    dp::declareVariable(f.host, "s", "sceneScale", "float", "9");
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Render);
    std::string text;
    ASSERT_TRUE(dp::getVariable(f.host, "s", "script_object", text));
    EXPECT_EQ(text, "2");
    ASSERT_TRUE(dp::getVariable(f.host, "s", "sceneScale", text));
    EXPECT_EQ(text, "9");
    EXPECT_EQ(*static_cast<float*>(f.global("s", "script_object")), 3.0f);
}

// A host variable with no matching global stays readable until a push happens. The dirty flag set
// by writing v makes the Init call push, which drops ghost and writes 2 into v's global.
TEST(Transfer, UnresolvedVariableIsDroppedAtTheNextTransfer) {
    ScriptFixture f;
    ASSERT_EQ(f.compile("s", "extern float v = 1;\nvoid render(float t) {}\n"), "");
    dp::setVariable(f.host, "s", "ghost", "4");
    std::string text;
    ASSERT_TRUE(dp::getVariable(f.host, "s", "ghost", text));
    dp::setVariable(f.host, "s", "v", "2"); // makes the scriplet dirty: the next call pushes
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Init);
    EXPECT_FALSE(dp::getVariable(f.host, "s", "ghost", text));
    ASSERT_TRUE(dp::getVariable(f.host, "s", "v", text));
    EXPECT_EQ(*static_cast<float*>(f.global("s", "v")), 2.0f);
}

// title is declared without extern and the host's entry is float-typed, so the push after the
// second set does not change the string and render still emits "intro".
TEST(Transfer, HostValueOfAnotherTypeLeavesTheGlobalIntact) {
    ScriptFixture f;
    ASSERT_EQ(f.compile("s", "string title = \"intro\";\nvoid render(float t) { emit(title); }\n"), "");
    dp::setVariable(f.host, "s", "title", "3.5"); // added as a float
    dp::setVariable(f.host, "s", "title", "3.5"); // found now: marks the scriplet dirty
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Render);
    EXPECT_EQ(f.emitted(), std::vector<std::string>{"intro"});
}

// Before any compile, set and declare create pending entries: set adds speed, declare adds mode,
// and redeclaring speed updates its text to 3.5 and marks it host-only. After compiling, declare
// changes only the text, which the next pull overwrites with the script's 4+1=5. set instead marks
// the scriplet dirty, so the next call pushes 10 before render adds 1.
TEST(Variables, GetSetAndDeclareOnCompiledAndPendingScriplets) {
    ScriptFixture f;
    std::string text;
    float number = -1.0f;
    EXPECT_FALSE(dp::getVariable(f.host, "s", "speed", text));
    // A failed lookup must leave the output untouched, which is why number is checked to still be
    // -1.
    EXPECT_FALSE(dp::getVariableFloat(f.host, "s", "speed", number));
    EXPECT_EQ(number, -1.0f);

    dp::setVariable(f.host, "s", "speed", "2.5");
    dp::declareVariable(f.host, "s", "mode", "string", "calm");
    dp::declareVariable(f.host, "s", "speed", "float", "3.5"); // pending: text, changed, host only
    ASSERT_TRUE(dp::getVariableFloat(f.host, "s", "speed", number));
    EXPECT_EQ(number, 3.5f);
    const std::vector<dp::ExternVariable>& pending = f.host.pending["s"];
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[1].typeName, "float"); // a new pending declaration is a float
    EXPECT_TRUE(pending[0].hostOnly);

    ASSERT_EQ(f.compile("s", "extern float speed = 1;\nextern float size = 4;\n"
                             "void render(float t) { size = size + 1; }\n"),
              "");
    // Declared on a compiled scriplet: only the text; the pull writes the script's value back.
    dp::declareVariable(f.host, "s", "size", "float", "100");
    ASSERT_TRUE(dp::getVariable(f.host, "s", "size", text));
    EXPECT_EQ(text, "100");
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Render);
    ASSERT_TRUE(dp::getVariable(f.host, "s", "size", text));
    EXPECT_EQ(text, "5.000000");
    // Set on a compiled scriplet: pushed before the next call.
    dp::setVariable(f.host, "s", "size", "10");
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Render);
    ASSERT_TRUE(dp::getVariable(f.host, "s", "size", text));
    EXPECT_EQ(text, "11.000000");
}

// Scriplets a and b export fade and c imports it; the unknown name in the first list is tolerated.
// c first sees a's initial 0.25. After a's render pulls 0.5, relinking with c listed before a
// still delivers 0.5. Listing a then b gives b's 0.75, so between two exporters the later one
// wins.
TEST(Link, ExportsReachImportersAtTheirNextCall) {
    ScriptFixture f;
    ASSERT_EQ(f.compile("a", "extern global float fade = 0.25f;\nvoid render(float t) { fade = t; }\n"), "");
    ASSERT_EQ(f.compile("b", "extern global float fade = 0.75f;\nvoid render(float t) {}\n"), "");
    ASSERT_EQ(f.compile("c", "import extern float fade;\nvoid render(float t) { emit(\"\" + fade); }\n"), "");

    dp::linkSharedVariables(f.host, {"a", "missing", "c"});
    dp::callEntryPoint(f.host, "c", dp::EntryPoint::Render);
    f.host.time = 0.5f;
    dp::callEntryPoint(f.host, "a", dp::EntryPoint::Render); // a's pull: 0.500000
    dp::linkSharedVariables(f.host, {"c", "a"});
    dp::callEntryPoint(f.host, "c", dp::EntryPoint::Render);
    dp::linkSharedVariables(f.host, {"a", "b", "c"}); // the later exporter wins
    dp::callEntryPoint(f.host, "c", dp::EntryPoint::Render);
    EXPECT_EQ(f.emitted(), (std::vector<std::string>{"0.25", "0.5", "0.75"}));
}

// Linking marks an importer dirty even when no listed scriplet exports its variable; the Render
// call first clears the flag so the change is visible.
TEST(Link, ImportersAreMarkedEvenWithoutAnExporter) {
    ScriptFixture f;
    ASSERT_EQ(f.compile("c", "import extern float fade = 2;\nvoid render(float t) {}\n"), "");
    dp::callEntryPoint(f.host, "c", dp::EntryPoint::Render);
    ASSERT_FALSE(f.host.find("c")->dirty);
    dp::linkSharedVariables(f.host, {"c"});
    EXPECT_TRUE(f.host.find("c")->dirty);
}

} // namespace

/*
 * Tests running compiled scriplets through callEntryPoint and the by-name calls. Entry points get
 * the demo time, and unknown names or missing functions do nothing. Names with a directory part
 * run in that directory. Failed assertions, exceptions and time-outs end only the current call and
 * write one stderr line. Trace data is set during a call and restored after it. Tests that need
 * extra script functions build their own ScriptHost, whose registration callback adds those
 * functions next to the shared test API.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <regex>

#include "script/script_runtime.h"
#include "script_test_support.h"

namespace {

// getcwd fills the buffer or returns null; on null the empty string is returned.
std::string currentDirectory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Only preRender, render and postRender take a float, and each receives host.time, printed as 1.5.
// died is defined but never called here.
TEST(CallEntryPoint, PassesTheDemoTimeToTheEntryPointsThatTakeIt) {
    ScriptFixture f;
    ASSERT_EQ(f.compile("s", "void init() { emit(\"init\"); }\n"
                             "void begin() { emit(\"begin\"); }\n"
                             "void preRender(float t) { emit(\"pre \" + t); }\n"
                             "void render(float t) { emit(\"render \" + t); }\n"
                             "void postRender(float t) { emit(\"post \" + t); }\n"
                             "void end() { emit(\"end\"); }\n"
                             "void died() { emit(\"died\"); }\n"),
              "");
    f.host.time = 1.5f;
    for (dp::EntryPoint kind : {dp::EntryPoint::Init, dp::EntryPoint::Begin, dp::EntryPoint::PreRender, dp::EntryPoint::Render,
                            dp::EntryPoint::PostRender, dp::EntryPoint::End})
        dp::callEntryPoint(f.host, "s", kind);
    EXPECT_EQ(f.emitted(),
              (std::vector<std::string>{"init", "begin", "pre 1.5", "render 1.5", "post 1.5", "end"}));
}

// The unknown scriplet "other", the absent init entry point and the name differing only in case
// each call nothing.
TEST(CallEntryPoint, UnknownScripletOrMissingEntryPointDoesNothing) {
    ScriptFixture f;
    ASSERT_EQ(f.compile("s", "void render(float t) { emit(\"r\"); }\n"), "");
    dp::callEntryPoint(f.host, "other", dp::EntryPoint::Render);
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Init);
    dp::callEntryPoint(f.host, "S", dp::EntryPoint::Render); // names are case-sensitive
    EXPECT_TRUE(f.emitted().empty());
}

// SetUp creates base/fx/intro under the temp directory, named with the process id, and moves into
// base. TearDown moves back before removing the tree.
class WorkingDirectory : public testing::Test {
protected:
    void SetUp() override {
        original_ = currentDirectory();
        base_ = std::filesystem::temp_directory_path() / ("script-cwd-" + std::to_string(getpid()));
        std::filesystem::create_directories(base_ / "fx" / "intro");
        ASSERT_EQ(chdir(base_.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(original_.c_str()), 0);
        std::filesystem::remove_all(base_);
    }
    std::string original_;
    std::filesystem::path base_;
};

// Pushes the working directory seen during the call into the runtime's emitted lines.
void emitDirectory() {
    dp::currentRuntime().get<EmittedLines>().lines.push_back(currentDirectory());
}

TEST_F(WorkingDirectory, NamesWithADirectoryPartRunThere) {
    dp::Runtime runtime;
    dp::ScriptHost host(runtime, [](asIScriptEngine* engine, dp::ScriptHost& h) {
        registerTestScriptApi(engine, h);
        engine->RegisterGlobalFunction("void emitDirectory()", asFUNCTION(emitDirectory), asCALL_CDECL);
    });
    std::string error;
    const char* source = "void render(float t) { emitDirectory(); }\n";
    // Both separators are accepted. The first two names resolve to fx/intro, while the third needs
    // fx/intro/other, which does not exist. After every call the directory is back to base. The
    // End call and the unknown name emit nothing, leaving exactly three lines.
    for (const char* name : {"fx\\intro\\scene", "fx/intro/scene", "fx\\intro/other\\..\\scene"}) {
        ASSERT_TRUE(dp::compileScriplet(error, source, host, name)) << error;
        dp::callEntryPoint(host, name, dp::EntryPoint::Render);
        dp::callEntryPoint(host, name, dp::EntryPoint::End); // missing entry point
        dp::callEntryPoint(host, std::string(name) + "-unknown", dp::EntryPoint::Render);
        EXPECT_EQ(currentDirectory(), base_.string()) << name;
    }
    auto& lines = runtime.get<EmittedLines>().lines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (base_ / "fx" / "intro").string());
    EXPECT_EQ(lines[1], (base_ / "fx" / "intro").string());
    EXPECT_EQ(lines[2], base_.string()); // that directory does not exist: it runs where it is
}

// Matches: script error in scriplet "NAME", CALL: TEXT (line N)
std::smatch failureLine(const std::string& text) {
    // Captures the scriplet name, the call text, the message and the line number, which may be
    // negative.
    static const std::regex pattern(
        "script error in scriplet \"([^\"]*)\", ([^:]*): (.*) \\(line (-?\\d+)\\)\n");
    std::smatch match;
    std::regex_search(text, match, pattern);
    return match;
}

// The failed assertion stops render after progress = 0.5, and the extern pull still runs, so
// getVariable reads 0.500000 rather than 0.75.
TEST(Assertion, FailedAssertionEndsRenderAndThePullStillRuns) {
    ScriptFixture f;
    ASSERT_EQ(f.compile("s", "extern float progress = 0;\n"
                             "void render(float t) {\n"
                             "  progress = 0.5;\n"
                             "  RZ_ASSERT(t < 1, \"too late\");\n"
                             "  progress = 0.75;\n"
                             "}\n"),
              "");
    f.host.time = 2.0f;
    StderrCapture capture;
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Render);
    std::string text = capture.text();
    std::string value;
    ASSERT_TRUE(dp::getVariable(f.host, "s", "progress", value));
    EXPECT_EQ(value, "0.500000");
    std::smatch line = failureLine(text);
    ASSERT_FALSE(line.empty()) << text;
    EXPECT_EQ(line[1], "s");
    EXPECT_EQ(line[2], "render()");
    EXPECT_EQ(line[3], "assertion failed: too late");
    EXPECT_EQ(line[4], "4"); // the source line, although the extern joined lines 1 and 2
    // The host's current context is cleared once the call ends.
    EXPECT_EQ(f.host.currentContext, nullptr);

    // The context is reusable and a passing assertion does nothing.
    f.host.time = 0.5f;
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Render);
    ASSERT_TRUE(dp::getVariable(f.host, "s", "progress", value));
    EXPECT_EQ(value, "0.750000");
}

// Called by name rather than as an entry point, a failed RZ_ASSERT prints its message but check
// goes on to emit.
TEST(Assertion, OutsideAnEntryPointCallItDoesNotAbort) {
    ScriptFixture f;
    ASSERT_EQ(f.compile("s", "void check() {\n  RZ_ASSERT(0, \"nope\");\n  emit(\"went on\");\n}\n"
                             "void render(float t) {}\n"),
              "");
    StderrCapture capture;
    dp::callScripletFunction(f.host, "check", "s");
    EXPECT_EQ(f.emitted(), std::vector<std::string>{"went on"});
    EXPECT_NE(capture.text().find("nope"), std::string::npos);
}

TEST(ScriptFailure, ExceptionEndsOnlyThatCallWithOneLineOnStderr) {
    ScriptFixture f;
    ASSERT_EQ(f.compile("s", "int zero = 0;\nvoid render(float t) {\n  emit(\"a\");\n  int x = 1 / zero;\n"
                             "  emit(\"b\");\n}\n"),
              "");
    StderrCapture capture;
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Render);
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Render);
    std::string text = capture.text();
    EXPECT_EQ(f.emitted(), (std::vector<std::string>{"a", "a"}));
    std::smatch line = failureLine(text);
    ASSERT_FALSE(line.empty()) << text;
    EXPECT_EQ(line[2], "render()");
    EXPECT_EQ(line[3], "Divide by zero");
    EXPECT_EQ(line[4], "4");
}

TEST(ScriptFailure, EndlessLoopTimesOutAndTheScripletStaysUsable) {
    ScriptFixture f;
    f.host.callTimeoutSeconds = 0.05;
    ASSERT_EQ(f.compile("s",
                        "bool spin = true;\nvoid render(float t) {\n  while (spin) {}\n  emit(\"done\");\n}\n"
                        "void stop() { spin = false; }\nvoid loop() { while (true) {} }\n"),
              "");
    StderrCapture capture;
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Render);
    dp::callScripletFunction(f.host, "loop", "s");
    dp::callScripletFunction(f.host, "stop", "s");
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Render);
    std::string text = capture.text();
    EXPECT_EQ(f.emitted(), std::vector<std::string>{"done"});
    std::smatch line = failureLine(text);
    ASSERT_FALSE(line.empty()) << text;
    EXPECT_EQ(line[3], "time-out after 0.05 s");
    EXPECT_EQ(line[4], "3");
    EXPECT_NE(text.find("loop(): time-out"), std::string::npos) << text;
}

// show sees v as 1 because setVariable's 5 reaches the script only through an entry point call
// (Init here), not through a by-name call. A name with two overloads, a missing name and an
// unknown scriplet each call nothing.
TEST(CallByName, RunsInAFreshContextWithoutTransfers) {
    ScriptFixture f;
    ASSERT_EQ(f.compile("s", "extern float v = 1;\nvoid render(float t) {}\n"
                             "void show() { emit(\"v \" + v); }\n"
                             "void twice() {}\nvoid twice(int a) {}\n"),
              "");
    dp::setVariable(f.host, "s", "v", "5");
    dp::callScripletFunction(f.host, "show", "s");     // no push: still 1
    dp::callScripletFunction(f.host, "twice", "s");    // two of that name: nothing
    dp::callScripletFunction(f.host, "missing", "s");  // nothing
    dp::callScripletFunction(f.host, "show", "other"); // nothing
    dp::callEntryPoint(f.host, "s", dp::EntryPoint::Init); // pushes 5
    dp::callScripletFunction(f.host, "show", "s");
    EXPECT_EQ(f.emitted(), (std::vector<std::string>{"v 1", "v 5"}));
}

// fill receives 3, -4 and the string by &inout, and appends to text. byValue works on a copy, so
// its "!" is emitted while text stays unchanged. wrongInt, wrongType and tooFew do not match two
// ints plus the object, and none of them is called.
TEST(CallByName, WithDataPassesTwoIntsAndTheObject) {
    ScriptFixture f;
    ASSERT_EQ(f.compile("s", "void render(float t) {}\n"
                             "void fill(int a, int b, string &inout s) { s = s + a + \",\" + b; }\n"
                             "void byValue(int a, int b, string s) { s += \"!\"; emit(s); }\n"
                             "void wrongInt(float a, int b, string &inout s) { emit(\"called\"); }\n"
                             "void wrongType(int a, int b, vector3 &inout v) { emit(\"called\"); }\n"
                             "void tooFew(int a, int b) { emit(\"called\"); }\n"),
              "");
    std::string text = "got ";
    dp::callScripletFunctionWithData(f.host, "fill", "s", &text, 3, -4, "string");
    EXPECT_EQ(text, "got 3,-4");
    dp::callScripletFunctionWithData(f.host, "byValue", "s", &text, 0, 0);
    EXPECT_EQ(text, "got 3,-4");
    dp::callScripletFunctionWithData(f.host, "wrongInt", "s", &text, 3, 4);
    dp::callScripletFunctionWithData(f.host, "wrongType", "s", &text, 3, 4, "string");
    dp::callScripletFunctionWithData(f.host, "tooFew", "s", &text, 3, 4);
    EXPECT_EQ(f.emitted(), std::vector<std::string>{"got 3,-4!"});
}

// Records the host's trace name and line as they stand at the moment of the call.
void emitTrace() {
    dp::ScriptHost& host = *dp::currentRuntime().scriptHost;
    dp::currentRuntime().get<EmittedLines>().lines.push_back(host.traceName + ":" +
                                                         std::to_string(host.traceLine));
}

// With tracing on, each emit shows the scriplet name and the line of emitTrace in the CRLF source:
// 4 in render and 8 in other. After the entry point call the trace reads "" and -1. After the
// by-name call, the "outer" and 99 set before it are back.
TEST(Trace, TraceCallsTrackTheLineAndAreResetAfterTheCall) {
    dp::Runtime runtime;
    dp::ScriptHost host(runtime, [](asIScriptEngine* engine, dp::ScriptHost& h) {
        registerTestScriptApi(engine, h);
        engine->RegisterGlobalFunction("void emitTrace()", asFUNCTION(emitTrace), asCALL_CDECL);
    });
    host.traceEnabled = true;
    std::string error;
    ASSERT_TRUE(dp::compileScriplet(error,
                                "void render(float t)\r\n{\r\n  int a = 1;\r\n  emitTrace();\r\n}\r\n"
                                "void other()\r\n{\r\n  emitTrace();\r\n}\r\n",
                                host, "s"))
        << error;
    dp::callEntryPoint(host, "s", dp::EntryPoint::Render);
    EXPECT_EQ(host.traceName, "");
    EXPECT_EQ(host.traceLine, -1);
    host.traceName = "outer";
    host.traceLine = 99;
    dp::callScripletFunction(host, "other", "s");
    EXPECT_EQ(host.traceName, "outer");
    EXPECT_EQ(host.traceLine, 99);
    EXPECT_EQ(runtime.get<EmittedLines>().lines, (std::vector<std::string>{"s:4", "s:8"}));
}

} // namespace

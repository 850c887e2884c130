/*
 * Tests that the full script API registers and compiles a scriplet, and that one refused
 * declaration stops the whole host. The first test runs checkScriplet on a scriplet that uses
 * extern variables, string concatenation with numbers, RZ_ASSERT and the trace calls. It expects
 * the check to pass and no message to contain "Invalid configuration". The second test appends a
 * declaration with an unknown parameter type to the full API. It then checks that
 * scriptInterfaceRegisters fails and that standard error names that declaration.
 */
#include <gtest/gtest.h>

#include "api/register_script_api.h"
#include "core/runtime.h"
#include "script/registration_helpers.h"
#include "script/script_check.h"
#include "script/script_engine.h"
#include "script/script_host.h"

namespace {

TEST(FullInterface, RegistersCleanlyAndCompilesAScriplet) {
    dp::Runtime runtime;
    dp::ScriptHost host(runtime, dp::registerScriptApi);
    // The source uses \r\n breaks and touches extern values, string-plus-number concatenation,
    // RZ_ASSERT and the trace functions, so a piece missing from the API shows up as a compile
    // failure here.
    dp::ScripletCheck check = dp::checkScriplet(host, "s",
                                        "extern float speed = 2.5f;\r\n"
                                        "extern string title = intro;\r\n"
                                        "void render(float t)\r\n{\r\n"
                                        "  string s = title + \" \" + t + \" \" + 3 + \" \" + speed;\r\n"
                                        "  RZ_ASSERT(s.length() > 0, \"empty\");\r\n"
                                        "  traceScriptInit(\"s\"); traceScript(1); traceScriptEnd();\r\n"
                                        "}\r\n");
    EXPECT_TRUE(check.ok) << check.report;
    // A passing check is not enough: every message is also scanned, and one containing "Invalid
    // configuration" fails the test even when ok is true.
    for (const std::string& message : check.messages)
        EXPECT_EQ(message.find("Invalid configuration"), std::string::npos) << message;
}

} // namespace

namespace {

// Only gives registerGlobal a function address; the declaration it is paired with is expected to
// be refused, so its body never matters.
void noop() {}

// A declaration the engine refuses is a start-up failure naming it: the
// host gives no engine at all rather than one with a piece missing.
TEST(FullInterface, ARefusedDeclarationStopsTheEngineAndIsNamed) {
    dp::Runtime runtime;
    // The callback registers the full API first, so the only declaration that can be refused is
    // the one added after it.
    dp::ScriptHost host(runtime, [](asIScriptEngine* engine, dp::ScriptHost& h) {
        dp::registerScriptApi(engine, h);
        dp::registerGlobal(engine, "void broken(nosuchtype)", asFUNCTION(noop));
    });
    // The refusal is reported on standard error, so capture starts before the call;
    // GetCapturedStderr both returns the text and ends the capture.
    testing::internal::CaptureStderr();
    bool registers = dp::scriptInterfaceRegisters(host);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(registers);
    EXPECT_NE(errors.find("cannot register \"void broken(nosuchtype)\""), std::string::npos) << errors;

    // A second host on the same runtime, with only the full API, must register; this shows the
    // failure came from the added declaration alone.
    dp::ScriptHost complete(runtime, dp::registerScriptApi);
    EXPECT_TRUE(dp::scriptInterfaceRegisters(complete));
}

} // namespace

#include <gtest/gtest.h>

#include "api/register_script_api.h"
#include "core/runtime.h"
#include "script/script_check.h"
#include "script/script_host.h"

namespace {

TEST(FullInterface, RegistersCleanlyAndCompilesAScriplet) {
    Runtime runtime;
    ScriptHost host(runtime, registerScriptApi);
    ScripletCheck check = checkScriplet(host, "s",
                                        "extern float speed = 2.5f;\r\n"
                                        "extern string title = intro;\r\n"
                                        "void render(float t)\r\n{\r\n"
                                        "  string s = title + \" \" + t + \" \" + 3 + \" \" + speed;\r\n"
                                        "  RZ_ASSERT(s.length() > 0, \"empty\");\r\n"
                                        "  traceScriptInit(\"s\"); traceScript(1); traceScriptEnd();\r\n"
                                        "}\r\n");
    EXPECT_TRUE(check.ok) << check.report;
    for (const std::string& message : check.messages)
        EXPECT_EQ(message.find("Invalid configuration"), std::string::npos) << message;
}

} // namespace

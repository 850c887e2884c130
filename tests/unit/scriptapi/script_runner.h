#pragma once
// Compiles small scriplets in an engine made the way the script host makes
// one, with the registration groups of the script interface core, and runs
// their functions, with a trace device and
// the script log kept in memory, so tests compare logged lines.

#include <angelscript.h>

#include <string>
#include <vector>

#include "core/runtime.h"
#include "platform/d3d9/trace/trace_device.h"
#include "script/script_host.h"

namespace dp::test {

class ScriptRunner {
public:
    ScriptRunner();
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Builds the source as the one module; false with the engine's messages
    // in errors() when it does not compile.
    bool build(const std::string& source);
    // Runs "void name()"; false when it is missing or ends with an exception
    // (described in errors()).
    bool run(const std::string& functionName);
    // build + run("main").
    bool runMain(const std::string& body);

    std::vector<std::string>& logLines();
    const std::string& errors() const { return errors_; }

    dp::Runtime rt;
    TraceDevice* device;
    dp::ScriptHost host{rt, [this](asIScriptEngine* e, dp::ScriptHost& h) { registerCoreGroups(e, h); }};
    asIScriptEngine* engine = nullptr;

private:
    void registerCoreGroups(asIScriptEngine* e, dp::ScriptHost& h);
    static void onMessage(const asSMessageInfo* msg, void* self);
    std::string errors_;
};

} // namespace dp::test

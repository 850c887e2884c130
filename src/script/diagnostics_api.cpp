// The diagnostic script functions that preprocessed scriplets call:
// testDebug (from RZ_ASSERT lines) and the trace calls.

#include "script/diagnostics_api.h"

#include <cstdio>
#include <string>

#include "core/runtime.h"
#include "script/registration_helpers.h"
#include "script/script_host.h"
#include "script/script_runtime.h"

namespace dp {

namespace {

ScriptHost* currentHost() {
    Runtime* runtime = findCurrentRuntime();
    return runtime ? runtime->scriptHost : nullptr;
}

// "void testDebug(int,string,string,int)": a failed assertion (condition 0)
// ends the entry-point call in progress.
void testDebug(asIScriptGeneric* generic) {
    int conditionType = 0;
    generic->GetFunction()->GetParam(0, &conditionType);
    bool holds = conditionType == asTYPEID_BOOL ? generic->GetArgByte(0) != 0 : generic->GetArgDWord(0) != 0;
    if (holds) return;
    ScriptHost* host = currentHost();
    const auto* message = static_cast<const std::string*>(generic->GetArgObject(1));
    const auto* scriplet = static_cast<const std::string*>(generic->GetArgObject(2));
    int line = static_cast<int>(generic->GetArgDWord(3));
    if (!host || !host->currentContext) {
        // No entry-point call to end (a function called by name, say).
        std::fprintf(stderr, "script assertion failed in scriplet \"%s\" (line %d): %s\n",
                     scriplet ? scriplet->c_str() : "", line, message ? message->c_str() : "");
        return;
    }
    host->abortReason = "assertion failed: " + (message ? *message : std::string());
    asIScriptContext* active = asGetActiveContext();
    host->abortLine = active == host->currentContext ? active->GetLineNumber() : 0;
    host->currentContext->Abort();
}

void traceScriptInit(asIScriptGeneric* generic) {
    if (ScriptHost* host = currentHost())
        host->traceName = *static_cast<const std::string*>(generic->GetArgObject(0));
}

void traceScript(asIScriptGeneric* generic) {
    if (ScriptHost* host = currentHost()) host->traceLine = static_cast<int32_t>(generic->GetArgDWord(0));
}

void traceScriptEnd(asIScriptGeneric*) {
    if (ScriptHost* host = currentHost()) {
        host->traceName.clear();
        host->traceLine = -1;
    }
}

} // namespace

void registerDiagnosticsApi(asIScriptEngine* engine, ScriptHost& host) {
    auto global = [&](const char* declaration, const asSFuncPtr& function) {
        registerGlobal(engine, declaration, function, asCALL_GENERIC);
    };
    global("void testDebug(int,string,string,int)", asFUNCTION(testDebug));
    // Assertions are mostly comparisons. The old engine turned a bool into an
    // int on its own; this one does not, so the bool form is declared too.
    global("void testDebug(bool,string,string,int)", asFUNCTION(testDebug));
    global("void traceScriptInit(string)", asFUNCTION(traceScriptInit));
    global("void traceScript(int)", asFUNCTION(traceScript));
    global("void traceScriptEnd()", asFUNCTION(traceScriptEnd));
}

} // namespace dp

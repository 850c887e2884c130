/*
 * Compiles and runs scriplet source for tests against a runtime tied to an 800×600 trace device,
 * with script log lines kept in memory. The host member is built with a callback to
 * registerCoreGroups, which sends compiler messages to onMessage and registers the string, math,
 * render state, timeline and global function groups. The constructor then creates the engine
 * through that host. build always replaces the single module "test" and run looks functions up in
 * it, so build has to come first; errors_ only ever grows.
 */
#include "script_runner.h"

#include "scriptapi/global_functions_api.h"
#include "scriptapi/math_api.h"
#include "scriptapi/render_state_api.h"
#include "scriptapi/string_api.h"
#include "timeline/timeline_script_api.h"
#include "script/script_engine.h"
#include "script/script_host.h"
#include "script/script_runtime.h"
#include "scriptapi/script_log.h"
#include "scene/scene_context.h"

namespace dp::test {

ScriptRunner::ScriptRunner() : device(createTraceDevice(800, 600)) {
    rt.device = device;
    // Lines are kept instead of printed, so logLines() can hand them back.
    ScriptLog& log = rt.get<ScriptLog>();
    log.toStderr = false;
    log.keepLines = true;
    rt.get<SceneContext>().currentSceneName = "test";

    engine = dp::createScripletEngine(host); // the host's engine settings
}

void ScriptRunner::registerCoreGroups(asIScriptEngine* e, dp::ScriptHost& h) {
    e->SetMessageCallback(asFUNCTION(onMessage), this, asCALL_CDECL);
    dp::registerStringApi(e, h);
    dp::registerMathApi(e, h);
    dp::registerRenderStateApi(e, h);
    dp::registerTimelineApi(e, h);
    dp::registerGlobalFunctionsApi(e, h);
}

ScriptRunner::~ScriptRunner() {
    engine->ShutDownAndRelease();
    device->Release();
}

void ScriptRunner::onMessage(const asSMessageInfo* msg, void* self) {
    auto* runner = static_cast<ScriptRunner*>(self);
    // A message at row 3 is stored as "3: ", then its text and a newline.
    runner->errors_ += std::to_string(msg->row) + ": " + msg->message + "\n";
}

bool ScriptRunner::build(const std::string& source) {
    // asGM_ALWAYS_CREATE discards any earlier module, so a second build sees none of the first
    // source.
    asIScriptModule* mod = engine->GetModule("test", asGM_ALWAYS_CREATE);
    mod->AddScriptSection("test", source.c_str(), source.size());
    return mod->Build() >= 0;
}

bool ScriptRunner::run(const std::string& functionName) {
    // Before any build there is no module, and the lookup ends in the "no function" error.
    asIScriptModule* mod = engine->GetModule("test", asGM_ONLY_IF_EXISTS);
    asIScriptFunction* f = mod ? mod->GetFunctionByName(functionName.c_str()) : nullptr;
    if (!f) {
        errors_ += "no function " + functionName + "\n";
        return false;
    }
    asIScriptContext* ctx = engine->CreateContext();
    ctx->Prepare(f);
    int r = ctx->Execute();
    // Only exceptions get a description; any other unfinished result just returns false.
    if (r == asEXECUTION_EXCEPTION)
        errors_ += std::string("exception: ") + ctx->GetExceptionString() + "\n";
    ctx->Release();
    return r == asEXECUTION_FINISHED;
}

bool ScriptRunner::runMain(const std::string& body) { return build("void main() {\n" + body + "\n}\n") && run("main"); }

std::vector<std::string>& ScriptRunner::logLines() { return rt.get<ScriptLog>().lines; }

} // namespace dp::test

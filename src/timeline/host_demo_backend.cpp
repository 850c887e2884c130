/*
 * Adapts the timeline's DemoBackend calls to the player's Runtime and ScriptHost. Text reads go
 * through the resource database, and all scriplet work is forwarded to the script host's free
 * functions. The backend's only state of its own is the error text of the last compile, which
 * compileScene fills and sceneSkipped summarises. sceneSkipped therefore has to follow the
 * compileScene it reports on.
 */
#include "timeline/host_demo_backend.h"

#include <cstdio>
#include <memory>

#include "core/runtime.h"
#include "resources/rz_database.h"
#include "resources/text_resource.h"
#include "script/compile_failure_summary.h"
#include "script/script_host.h"
#include "timeline/demo.h"

namespace dp {

// Fails when the Runtime has no resource database.
bool HostDemoBackend::readText(const std::string& name, bool privateCopy, std::string& text) {
    return rt_.database && readTextResource(*rt_.database, name, privateCopy, text);
}

// Cleared first so that a summary never shows an earlier scene's error.
bool HostDemoBackend::compileScene(const std::string& source, const std::string& sceneName) {
    // The full report stays out of a normal run; sceneSkipped sums it up.
    lastCompileError_.clear();
    return compileScriplet(lastCompileError_, source.c_str(), host_, sceneName);
}

void HostDemoBackend::sceneSkipped(const std::string& sceneName, const std::string& scripletName, bool readable) {
    // An unreadable scriplet was never compiled, so lastCompileError_ is not consulted for it.
    std::string reason = readable ? dp::summariseCompileFailure(lastCompileError_) : "cannot be read";
    std::fprintf(stderr, "scene %s (%s) skipped: %s; demoplayer --check prints the full report\n",
                 sceneName.c_str(), scripletName.c_str(), reason.c_str());
}

void HostDemoBackend::declareVariable(const std::string& sceneName, const std::string& variable,
                                      const std::string& typeName, const std::string& value) {
    dp::declareVariable(host_, sceneName, variable, typeName, value);
}

void HostDemoBackend::setVariable(const std::string& sceneName, const std::string& variable,
                                  const std::string& value) {
    dp::setVariable(host_, sceneName, variable, value);
}

bool HostDemoBackend::getVariableFloat(const std::string& sceneName, const std::string& variable, float& out) {
    return dp::getVariableFloat(host_, sceneName, variable, out);
}

void HostDemoBackend::callEntryPoint(const std::string& sceneName, EntryPoint entry) {
    dp::callEntryPoint(host_, sceneName, entry);
}

void HostDemoBackend::callFunction(const std::string& functionName, const std::string& sceneName) {
    callScripletFunction(host_, functionName, sceneName);
}

void HostDemoBackend::linkSharedVariables(const std::vector<std::string>& sceneNames) {
    dp::linkSharedVariables(host_, sceneNames);
}

float HostDemoBackend::time() const { return host_.time; }

// Builds the player's own backend. The delegated constructor gets it by reference, then
// ownedBackend_ takes ownership through backend_, so the backend is deleted with the Demo.
Demo::Demo(Runtime& rt, ScriptHost& host) : Demo(rt, *new HostDemoBackend(rt, host)) {
    ownedBackend_.reset(backend_);
}

} // namespace dp

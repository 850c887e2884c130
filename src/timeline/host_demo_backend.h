#pragma once
// The player's DemoBackend: text through the Runtime's resource database,
// scriplets through the script host.

#include <string>

#include "timeline/demo_backend.h"

namespace dp {

class Runtime;
class ScriptHost;

class HostDemoBackend final : public DemoBackend {
public:
    HostDemoBackend(Runtime& rt, ScriptHost& host) : rt_(rt), host_(host) {}

    bool readText(const std::string& name, bool privateCopy, std::string& text) override;
    bool compileScene(const std::string& source, const std::string& sceneName) override;
    // One line on standard error: scene, file, reason, and where to find the
    // full report.
    void sceneSkipped(const std::string& sceneName, const std::string& scripletName, bool readable) override;
    void declareVariable(const std::string& sceneName, const std::string& variable, const std::string& typeName,
                         const std::string& value) override;
    void setVariable(const std::string& sceneName, const std::string& variable, const std::string& value) override;
    bool getVariableFloat(const std::string& sceneName, const std::string& variable, float& out) override;
    void callEntryPoint(const std::string& sceneName, EntryPoint entry) override;
    void callFunction(const std::string& functionName, const std::string& sceneName) override;
    void linkSharedVariables(const std::vector<std::string>& sceneNames) override;
    float time() const override;

private:
    Runtime& rt_;
    ScriptHost& host_;
    std::string lastCompileError_; // errorText of the last failed compileScene
};

} // namespace dp

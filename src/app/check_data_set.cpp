// --check: a linter for demo makers. Reads the description, compiles every
// scene's scriplet on its own (no window, no script code runs) and prints
// one report per scene.
#include "app/player.h"

#include "api/register_script_api.h"
#include "app/data_source.h"
#include "core/runtime.h"
#include "platform/d3d9/trace/trace_device.h"
#include "platform/os/message_box.h"
#include "resources/rz_database.h"
#include "script/script_check.h"
#include "script/script_engine.h"
#include "script/script_host.h"
#include "timeline/demo.h"
#include "timeline/host_demo_backend.h"

#include <cstdio>
#include <map>

namespace dp {
namespace {

// Reads texts through the database like the player, but only remembers the
// scriplet sources instead of compiling them.
class CheckBackend final : public DemoBackend {
public:
    // Only readText reaches the HostDemoBackend. Every other call is recorded or ignored.
    CheckBackend(Runtime& rt, ScriptHost& host) : host_(rt, host) {}

    bool readText(const std::string& name, bool privateCopy, std::string& text) override {
        return host_.readText(name, privateCopy, text);
    }
    // Stores the source under the scene name, so a later scene of the same name replaces it. It
    // returns true so that Demo::load carries on without compiling anything.
    bool compileScene(const std::string& source, const std::string& sceneName) override {
        sources[sceneName] = source;
        return true;
    }
    // The remaining overrides do nothing: no variable can be read, and time stays at 0.
    void declareVariable(const std::string&, const std::string&, const std::string&, const std::string&) override {}
    void setVariable(const std::string&, const std::string&, const std::string&) override {}
    bool getVariableFloat(const std::string&, const std::string&, float&) override { return false; }
    void callEntryPoint(const std::string&, EntryPoint) override {}
    void callFunction(const std::string&, const std::string&) override {}
    void linkSharedVariables(const std::vector<std::string>&) override {}
    float time() const override { return 0.0f; }

    // Filled while demo.load runs and looked up by entry name in checkDataSet.
    std::map<std::string, std::string> sources;

private:
    HostDemoBackend host_;
};

struct CheckResult {
    bool ok = false;
    std::string report;
    std::vector<std::string> messages;
};

// Compiles without registering the scriplet or running any of its code.
CheckResult checkSource(ScriptHost& host, const std::string& name, const std::string& source) {
    CheckResult result;
    // Only the compile outcome, report and messages are copied out.
    ScripletCheck check = checkScriplet(host, name, source.c_str());
    result.ok = check.ok;
    result.report = check.report;
    result.messages = check.messages;
    return result;
}

void printIndented(const std::string& text) {
    size_t begin = 0;
    // Splits at '\n' and drops a trailing '\r', so CRLF text prints cleanly, with each line
    // indented four spaces. "a\r\nb\n" prints "    a" and "    b" with no empty line after them.
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::printf("    %s\n", line.c_str());
        begin = end + 1;
    }
}

} // namespace

int checkDataSet(const PlayerOptions& options) {
    setMessageBoxesOnStderr(true);
    Runtime rt;
    DataSet data;
    bool opened = openDataSet(data, options.dataset);
    rt.database = data.database;
    if (!opened) {
        showFatalMessage("Error reading demo.dat");
        return 1;
    }

    // Registration never draws, but the interface expects a device.
    TraceDevice* device = createTraceDevice(640, 480);
    rt.device = device;
    int failed = 0, checked = 0;
    {
        // Host, backend and demo live in this block so that they are destroyed before the device
        // is released below.
        ScriptHost host(rt, registerScriptApi);
        CheckBackend backend(rt, host);
        Demo demo(rt, backend);
        // A failed registration counts as a single failure, and no scene is checked.
        if (!scriptInterfaceRegisters(host)) {
            std::printf("The scripting interface failed to register\n");
            failed = 1;
        } else if (std::string file; !enterDescriptionDirectory(data.source, file) || !demo.load(file)) {
            std::printf("Error loading demo\n");
            failed = 1;
        } else {
            for (const Track& track : demo.tracks) {
                for (const TimelineEntry& entry : track.entries) {
                    // Camera paths, curves and paths carry no scriplet, so they are neither
                    // counted nor checked.
                    if (entry.isCameraPath || entry.isCurve || entry.isPath)
                        continue;
                    ++checked;
                    auto it = backend.sources.find(entry.name);
                    // An entry with no source recorded under its name is reported as unreadable
                    // and counts as failed.
                    if (it == backend.sources.end()) {
                        ++failed;
                        std::printf("FAILED  %s (%s)\n    cannot read %s\n", entry.name.c_str(),
                                    entry.scripletName.c_str(), entry.scripletName.c_str());
                        continue;
                    }
                    CheckResult check = checkSource(host, entry.name, it->second);
                    if (!check.ok)
                        ++failed;
                    std::printf("%s  %s (%s)\n", check.ok ? "ok    " : "FAILED", entry.name.c_str(),
                                entry.scripletName.c_str());
                    if (!check.report.empty())
                        printIndented(check.report);
                    // Messages already contained in the report are not printed a second time.
                    for (const std::string& message : check.messages)
                        if (check.report.find(message) == std::string::npos)
                            printIndented(message);
                }
            }
            std::printf("%d scriplet%s checked, %d failed\n", checked, checked == 1 ? "" : "s", failed);
        }
        // Cleared while the demo still exists, just before the block's objects are destroyed.
        rt.demo = nullptr;
    }
    rt.device = nullptr;
    // The runtime's pointer is cleared before this release, and the host that registered against
    // the device is already gone.
    device->Release();
    // Exit code 1 if registration, loading or any scriplet failed, otherwise 0.
    return failed > 0 ? 1 : 0;
}

} // namespace dp

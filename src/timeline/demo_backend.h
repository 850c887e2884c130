#pragma once
// What the timeline needs from the resource database and the script host.
// The player uses HostDemoBackend (over the Runtime's database and script
// host); tests and the load fuzzer plug in their own.

#include <string>
#include <vector>

#include "script/entry_point.h"

namespace dp {

class DemoBackend {
public:
    virtual ~DemoBackend() = default;

    // Reads a named text resource. privateCopy: the description file is read
    // as a private copy (flags 2), scriplet sources shared (flags 0).
    virtual bool readText(const std::string& name, bool privateCopy, std::string& text) = 0;

    // Compiles a scriplet source as the module of a scene; false on failure
    // (the compiler's report is not shown).
    virtual bool compileScene(const std::string& source, const std::string& sceneName) = 0;

    // Demo::load calls this for a scene whose scriplet could not be read
    // (`readable` false) or did not compile (right after compileScene). The
    // load goes on without the scene; the player says so in one line.
    virtual void sceneSkipped(const std::string& sceneName, const std::string& scripletName, bool readable) {}

    virtual void declareVariable(const std::string& sceneName, const std::string& variable,
                                 const std::string& typeName, const std::string& value) = 0;
    virtual void setVariable(const std::string& sceneName, const std::string& variable,
                             const std::string& value) = 0;
    // The variable's text read with "%f"; false (out unchanged) when it is missing.
    virtual bool getVariableFloat(const std::string& sceneName, const std::string& variable,
                                  float& out) = 0;

    virtual void callEntryPoint(const std::string& sceneName, EntryPoint entry) = 0;
    // Runs a function by name, without arguments, in a fresh context.
    virtual void callFunction(const std::string& functionName, const std::string& sceneName) = 0;
    virtual void linkSharedVariables(const std::vector<std::string>& sceneNames) = 0;

    // The current demo time in seconds (the script host's time).
    virtual float time() const = 0;
};

} // namespace dp

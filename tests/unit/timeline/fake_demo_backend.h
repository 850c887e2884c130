#pragma once
// A DemoBackend for tests: text resources from a map, compilation that
// succeeds for sources listed as good, variables kept per scene, and a log
// of every entry-point call.

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "timeline/demo_backend.h"

namespace dp {

class FakeDemoBackend : public DemoBackend {
public:
    std::map<std::string, std::string> files;
    std::set<std::string> badSources; // sources that fail to compile
    std::vector<std::string> compiled; // scene names, in compile order
    float now = 0.0f;

    struct Variable {
        std::string type;
        std::string value;
    };
    std::map<std::string, std::map<std::string, Variable>> variables;
    std::vector<std::string> declarations; // "scene.variable=value" in order
    std::vector<std::string> calls;        // "scene:entry" or "scene.function()"
    std::vector<std::vector<std::string>> linked;

    bool readText(const std::string& name, bool, std::string& text) override {
        auto it = files.find(name);
        if (it == files.end())
            return false;
        text = it->second;
        return true;
    }
    bool compileScene(const std::string& source, const std::string& sceneName) override {
        if (badSources.count(source))
            return false;
        compiled.push_back(sceneName);
        return true;
    }
    void declareVariable(const std::string& scene, const std::string& variable, const std::string& type,
                         const std::string& value) override {
        declarations.push_back(scene + "." + variable + "=" + value);
        variables[scene][variable] = {type, value};
    }
    void setVariable(const std::string& scene, const std::string& variable, const std::string& value) override {
        auto& v = variables[scene][variable];
        if (v.type.empty())
            v.type = "float";
        v.value = value;
    }
    bool getVariableFloat(const std::string& scene, const std::string& variable, float& out) override {
        auto s = variables.find(scene);
        if (s == variables.end())
            return false;
        auto v = s->second.find(variable);
        if (v == s->second.end())
            return false;
        std::sscanf(v->second.value.c_str(), "%f", &out);
        return true;
    }
    void callEntryPoint(const std::string& scene, EntryPoint entry) override {
        calls.push_back(scene + ":" + entryPointName(entry));
        if (onCall)
            onCall(scene, entry);
    }
    void callFunction(const std::string& function, const std::string& scene) override {
        calls.push_back(scene + "." + function + "()");
    }
    void linkSharedVariables(const std::vector<std::string>& names) override { linked.push_back(names); }
    float time() const override { return now; }

    // Runs inside every entry-point call (tests look at the state then).
    std::function<void(const std::string&, EntryPoint)> onCall;
};

} // namespace dp

#pragma once
// A fresh runtime and script host per test, with the string type, the
// diagnostics, small stand-ins for vector3 and color (the transfer formats
// need them) and emit(string), which scripts use to report values.

#include <string>
#include <vector>

#include "core/runtime.h"
#include "script/script_host.h"

struct EmittedLines {
    std::vector<std::string> lines;
};

struct TestVector3 {
    float x, y, z;
};
struct TestColor {
    float r, g, b, a;
};

void registerTestScriptApi(asIScriptEngine* engine, dp::ScriptHost& host);

struct ScriptFixture {
    dp::Runtime runtime;
    dp::ScriptHost host{runtime, registerTestScriptApi};

    // Compiles and returns the error text ("" when it compiled).
    std::string compile(const std::string& name, const std::string& source);
    std::vector<std::string>& emitted() { return runtime.get<EmittedLines>().lines; }
    // The address of a script global of a compiled scriplet.
    void* global(const std::string& scriplet, const std::string& name);
    // The host variable record, or null.
    dp::ExternVariable* variable(const std::string& scriplet, const std::string& name);
};

// Collects what the code under test writes to standard error.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string text();

private:
    int saved_;
    std::string path_;
    bool done_ = false;
    std::string text_;
};

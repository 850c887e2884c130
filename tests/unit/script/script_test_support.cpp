/*
 * Support code for the script tests. registerTestScriptApi registers the string API, the vector3
 * and color value types with float fields and a zero-filling constructor, the diagnostics API, and
 * emit(string). emit appends to the EmittedLines of the current runtime, which
 * ScriptFixture::emitted reads back. The fixture helpers compile a scriplet and look up its script
 * globals or extern records by name. StderrCapture points file descriptor 2 at a temporary file
 * until text() restores it and reads the file.
 */
#include "script_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>

#include "script/diagnostics_api.h"
#include "scriptapi/string_api.h"
#include "script/script_runtime.h"

namespace {

void emit(const std::string& text) {
    // Goes through currentRuntime rather than any fixture, so lines land in whichever runtime is
    // current while the script runs.
    dp::currentRuntime().get<EmittedLines>().lines.push_back(text);
}

// Placement new with T{} zero-fills every float, so a vector3 or color declared in a script starts
// as all zeros.
template <class T> void constructZero(T* self) {
    new (self) T{};
}

} // namespace

void registerTestScriptApi(asIScriptEngine* engine, dp::ScriptHost& host) {
    // The string type is registered first, because emit's declaration at the end names it.
    dp::registerStringApi(engine, host);
    engine->RegisterObjectType("vector3", sizeof(TestVector3),
                               asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS | asOBJ_APP_CLASS_ALLFLOATS);
    engine->RegisterObjectBehaviour("vector3", asBEHAVE_CONSTRUCT, "void f()",
                                    asFUNCTION(constructZero<TestVector3>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectProperty("vector3", "float x", asOFFSET(TestVector3, x));
    engine->RegisterObjectProperty("vector3", "float y", asOFFSET(TestVector3, y));
    engine->RegisterObjectProperty("vector3", "float z", asOFFSET(TestVector3, z));
    engine->RegisterObjectType("color", sizeof(TestColor),
                               asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS | asOBJ_APP_CLASS_ALLFLOATS);
    engine->RegisterObjectBehaviour("color", asBEHAVE_CONSTRUCT, "void f()",
                                    asFUNCTION(constructZero<TestColor>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectProperty("color", "float r", asOFFSET(TestColor, r));
    engine->RegisterObjectProperty("color", "float g", asOFFSET(TestColor, g));
    engine->RegisterObjectProperty("color", "float b", asOFFSET(TestColor, b));
    engine->RegisterObjectProperty("color", "float a", asOFFSET(TestColor, a));
    dp::registerDiagnosticsApi(engine, host);
    engine->RegisterGlobalFunction("void emit(const string &in)", asFUNCTION(emit), asCALL_CDECL);
}

std::string ScriptFixture::compile(const std::string& name, const std::string& source) {
    std::string error;
    // A failure with no message becomes fixed text, so callers that treat "" as success cannot
    // mistake it for one.
    if (!dp::compileScriplet(error, source.c_str(), host, name) && error.empty())
        return "(failed without a message)";
    return error;
}

void* ScriptFixture::global(const std::string& scriplet, const std::string& name) {
    dp::Scriplet* found = host.find(scriplet);
    if (!found) return nullptr;
    asIScriptModule* module = found->engine->GetModule("scriplet");
    int index = module->GetGlobalVarIndexByName(name.c_str());
    // A negative index means there is no such global, and it is never cast to asUINT.
    return index < 0 ? nullptr : module->GetAddressOfGlobalVar(static_cast<asUINT>(index));
}

dp::ExternVariable* ScriptFixture::variable(const std::string& scriplet, const std::string& name) {
    dp::Scriplet* found = host.find(scriplet);
    if (!found) return nullptr;
    for (dp::ExternVariable& v : found->variables)
        if (v.name == name) return &v;
    return nullptr;
}

StderrCapture::StderrCapture() {
    // mkstemp overwrites the Xs in pattern, so path_ is copied only after the call.
    char pattern[] = "/tmp/script-stderr-XXXXXX";
    int fd = mkstemp(pattern);
    path_ = pattern;
    // Flushing before the swap keeps earlier buffered output out of the file.
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(fd, 2);
    // dup2 has made its own copy on descriptor 2, so the original descriptor is closed.
    close(fd);
}

std::string StderrCapture::text() {
    // done_ makes the restore and the read happen once. The destructor calls text(), so standard
    // error is put back even when a test never reads it.
    if (!done_) {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        std::ifstream in(path_);
        std::stringstream all;
        all << in.rdbuf();
        text_ = all.str();
        // The temporary file is removed once its text has been read.
        unlink(path_.c_str());
        done_ = true;
    }
    return text_;
}

StderrCapture::~StderrCapture() {
    text();
}

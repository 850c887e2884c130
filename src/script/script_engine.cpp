#include "script/script_engine.h"

#include <angelscript/scriptarray.h>

#include <cstdio>

#include "script/bits_types.h"
#include "script/registration_helpers.h"
#include "script/script_host.h"
#include "script/script_runtime.h"

namespace dp {

namespace {

// The engine stack a single script call may use, so runaway recursion ends
// in a "Stack overflow" exception instead of eating memory.
constexpr asPWORD kMaxStackBytes = 4 * 1024 * 1024;

void applyCompatibilitySettings(asIScriptEngine* engine) {
    // Old declarations and scripts pass value types by &inout.
    engine->SetEngineProperty(asEP_ALLOW_UNSAFE_REFERENCES, true);
    // The old scanner worked on bytes; sources written in a Windows code page
    // must not be read as UTF-8.
    engine->SetEngineProperty(asEP_SCRIPT_SCANNER, 0);
    // Accepting string constants across line breaks only widens what compiles.
    engine->SetEngineProperty(asEP_ALLOW_MULTILINE_STRINGS, true);
    // Globals are initialised by the host in a context it can time out.
    engine->SetEngineProperty(asEP_INIT_GLOBAL_VARS_AFTER_BUILD, false);
    engine->SetEngineProperty(asEP_MAX_STACK_SIZE, kMaxStackBytes);
    // Warnings never fail a build; the host drops them anyway.
    engine->SetEngineProperty(asEP_COMPILER_WARNINGS, 1);

    // "int[] a; a.resize(3); a.length()": the old built-in array syntax.
    RegisterScriptArray(engine, true);
    // The old bitfield types, told apart from the unsigned integers (strings
    // write them in hexadecimal).
    dp::registerBitsTypes(engine);
}

} // namespace

void writeEngineMessageToStderr(const asSMessageInfo* message, void*) {
    const char* kind = message->type == asMSGTYPE_ERROR     ? "Error"
                       : message->type == asMSGTYPE_WARNING ? "Warning"
                                                            : "Info";
    std::fprintf(stderr, "script engine: %s (%d, %d) : %s : %s\n", message->section ? message->section : "",
                 message->row, message->col, kind, message->message ? message->message : "");
}

asIScriptEngine* createScripletEngine(ScriptHost& host) {
    asIScriptEngine* engine = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    if (!engine) return nullptr;
    engine->SetMessageCallback(asFUNCTION(writeEngineMessageToStderr), nullptr, asCALL_CDECL);
    attachRuntime(engine, host.runtime());
    applyCompatibilitySettings(engine);
    if (host.registration()) host.registration()(engine, host);
    if (dp::registrationFailed(engine)) {
        // The failed declarations are on standard error already.
        std::fprintf(stderr, "script interface: registration failed, no scriplet can be compiled\n");
        engine->ShutDownAndRelease();
        return nullptr;
    }
    return engine;
}

bool scriptInterfaceRegisters(ScriptHost& host) {
    asIScriptEngine* engine = createScripletEngine(host);
    if (!engine) return false;
    engine->ShutDownAndRelease();
    return true;
}

} // namespace dp

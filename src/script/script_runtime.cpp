/*
 * Stores a Runtime pointer in an engine's user-data slot and reads it back, from a given engine or
 * from the engine of the executing context, in null-returning and aborting variants.
 */
#include "script/script_runtime.h"

#include <cstdio>
#include <cstdlib>

#include "core/runtime.h"

namespace dp {

void attachRuntime(asIScriptEngine* engine, Runtime& runtime) {
    engine->SetUserData(&runtime, kRuntimeUserDataType);
}

Runtime* findRuntime(asIScriptEngine* engine) {
    if (!engine) return nullptr;
    return static_cast<Runtime*>(engine->GetUserData(kRuntimeUserDataType));
}

Runtime* findCurrentRuntime() {
    // asGetActiveContext returns null when no script is running on this thread.
    asIScriptContext* context = asGetActiveContext();
    return context ? findRuntime(context->GetEngine()) : nullptr;
}

Runtime& runtimeOf(asIScriptEngine* engine) {
    Runtime* runtime = findRuntime(engine);
    if (!runtime) {
        std::fputs("demoplayer: script engine has no runtime attached\n", stderr);
        std::abort();
    }
    return *runtime;
}

Runtime& currentRuntime() {
    Runtime* runtime = findCurrentRuntime();
    if (!runtime) {
        std::fputs("demoplayer: no script is executing, so there is no current runtime\n", stderr);
        std::abort();
    }
    return *runtime;
}

} // namespace dp

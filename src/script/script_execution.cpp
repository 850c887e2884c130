// Running scriplet code: entry points in the scriplet's own context, and
// functions called by name in fresh contexts.

#include <unistd.h>

#include <climits>
#include <string>

#include "script/script_call.h"
#include "script/script_host.h"

namespace dp {

namespace {

// While alive, the working directory is the directory part of a scriplet
// name ("dir\\sub\\scene" or "dir/sub/scene"); the old one comes back after.
class ScripletDirectory {
public:
    // Only a name with a separator changes the directory: "dir\\sub\\scene" gives "dir/sub/", with
    // backslashes turned into slashes for chdir. If getcwd or chdir fails nothing is recorded, so
    // the destructor restores nothing.
    explicit ScripletDirectory(const std::string& name) {
        size_t separator = name.find_last_of("\\/");
        if (separator == std::string::npos) return;
        char current[PATH_MAX];
        if (!getcwd(current, sizeof current)) return;
        std::string directory = name.substr(0, separator + 1);
        for (char& c : directory)
            if (c == '\\') c = '/';
        if (chdir(directory.c_str()) != 0) return;
        // Set only after chdir succeeded, so the destructor returns only from a change that really
        // happened.
        previous_ = current;
        changed_ = true;
    }
    ~ScripletDirectory() {
        if (changed_ && chdir(previous_.c_str()) != 0) {
            // Nothing sensible is left to do; the next scene changes again.
        }
    }
    ScripletDirectory(const ScripletDirectory&) = delete;
    ScripletDirectory& operator=(const ScripletDirectory&) = delete;

private:
    std::string previous_;
    bool changed_ = false;
};

// The entry points that get host.time as their argument 0.
bool takesTime(EntryPoint kind) {
    return kind == EntryPoint::PreRender || kind == EntryPoint::Render || kind == EntryPoint::PostRender;
}

} // namespace

void callEntryPoint(ScriptHost& host, const std::string& name, EntryPoint kind) {
    // Constructed first so the whole call, including the variable push and pull, runs in the
    // scriplet's directory; the old directory comes back when the function returns.
    ScripletDirectory directory(name);
    Scriplet* scriplet = host.find(name);
    if (!scriplet) return;
    // Host-side changes reach the script globals before any script code of this call runs.
    if (scriplet->dirty) syncVariables(*scriplet, SyncMode::Push);

    int32_t id = scriplet->entryId(kind);
    if (id < 0) {
        // Without an initGlobals function the pull still runs, so values left by the global
        // initialisers reach the host texts.
        if (kind == EntryPoint::InitGlobals) syncVariables(*scriplet, SyncMode::Pull);
        return;
    }

    asIScriptContext* context = scriplet->context;
    asIScriptFunction* function = scriplet->engine->GetFunctionById(id);
    // A context that cannot be prepared skips execution but still gets the trace reset and the
    // pull below.
    if (context && function && context->Prepare(function) >= 0) {
        if (takesTime(kind)) context->SetArgFloat(0, host.time);
        // Whatever context was current before is put back afterwards, so a nested call leaves
        // currentContext as it found it.
        asIScriptContext* outer = host.currentContext;
        host.currentContext = context;
        host.abortReason.clear();
        int result = executeGuarded(host, context, *scriplet->guard, scriplet, name,
                                    std::string(entryPointName(kind)) + "()");
        host.currentContext = outer;
        // A call that did not finish keeps its stack alive until released.
        if (result != asEXECUTION_FINISHED) context->Unprepare();
    }

    host.traceName.clear();
    host.traceLine = -1;
    // Only these two kinds pull, so values a scriplet sets in other entry points reach the host at
    // the next render.
    if (kind == EntryPoint::InitGlobals || kind == EntryPoint::Render)
        syncVariables(*scriplet, SyncMode::Pull);
}

namespace {

struct CallData {
    void* object;
    int a;
    int b;
    const char* objectType;
};

// Accepts only a by-value int or uint (flags other than asTM_NONE mean a reference), since the
// value goes in as a raw DWORD.
bool isIntParameter(asIScriptFunction* function, asUINT index) {
    int typeId = 0;
    asDWORD flags = 0;
    return function->GetParam(index, &typeId, &flags) >= 0 && flags == asTM_NONE &&
           (typeId == asTYPEID_INT32 || typeId == asTYPEID_UINT32);
}

// The third parameter must take an object (by reference or by value), of the
// expected type when the caller names it.
bool fitsObjectParameter(asIScriptFunction* function, const char* objectType) {
    int typeId = 0;
    if (function->GetParamCount() != 3 || function->GetParam(2, &typeId) < 0) return false;
    if (!(typeId & asTYPEID_MASK_OBJECT) || (typeId & asTYPEID_OBJHANDLE)) return false;
    if (!objectType) return true;
    asITypeInfo* type = function->GetEngine()->GetTypeInfoById(typeId);
    return type && std::string(type->GetName()) == objectType;
}

void callByName(ScriptHost& host, const std::string& functionName, const std::string& scripletName,
                const CallData* data) {
    Scriplet* scriplet = host.find(scripletName);
    if (!scriplet) return;
    asIScriptModule* module = scriplet->engine->GetModule("scriplet");
    asIScriptFunction* function = module ? module->GetFunctionByName(functionName.c_str()) : nullptr;
    if (!function) return;
    if (data && !(isIntParameter(function, 0) && isIntParameter(function, 1) &&
                  fitsObjectParameter(function, data->objectType)))
        return;
    // Borrowed from the engine's pool and given back at the end whether or not the call ran.
    asIScriptContext* context = scriplet->engine->RequestContext();
    if (!context) return;
    bool ready = context->Prepare(function) >= 0;
    if (ready && data) {
        // The object goes by reference when the function takes a reference,
        // otherwise as a copy.
        int typeId = 0;
        asDWORD flags = 0;
        // The casts keep the bit pattern, so a = -1 arrives as -1 in an int parameter and as
        // 4294967295 in a uint one.
        ready = context->SetArgDWord(0, static_cast<asDWORD>(data->a)) >= 0 &&
                context->SetArgDWord(1, static_cast<asDWORD>(data->b)) >= 0 &&
                function->GetParam(2, &typeId, &flags) >= 0;
        if (ready)
            ready = (flags & asTM_INOUTREF) ? context->SetArgAddress(2, data->object) >= 0
                                            : context->SetArgObject(2, data->object) >= 0;
    }
    if (ready) {
        // A guard of its own, since this is not the scriplet's context; the line callback is
        // cleared before the pooled context goes back, because the guard dies with this block.
        CallGuard guard;
        installCallGuard(context, guard);
        // A call by name may run while an entry point is executing; the trace location is put back
        // for that caller.
        std::string savedName = host.traceName;
        int32_t savedLine = host.traceLine;
        executeGuarded(host, context, guard, scriplet, scripletName, functionName + "()");
        host.traceName = std::move(savedName);
        host.traceLine = savedLine;
        context->ClearLineCallback();
    }
    scriplet->engine->ReturnContext(context);
}

} // namespace

void callScripletFunction(ScriptHost& host, const std::string& functionName,
                          const std::string& scripletName) {
    callByName(host, functionName, scripletName, nullptr);
}

void callScripletFunctionWithData(ScriptHost& host, const std::string& functionName,
                                  const std::string& scripletName, void* object, int a, int b,
                                  const char* objectType) {
    CallData data{object, a, b, objectType};
    callByName(host, functionName, scripletName, &data);
}

} // namespace dp

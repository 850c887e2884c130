#pragma once
// The script host: compiled scriplets by name, the variables they share with
// the host and with each other, and the operations that compile and run them.
//
// Each scriplet has a script engine of its own with the whole scripting
// interface registered; nothing compiled in one scriplet is visible in
// another. Values pass between scriplets and the host only as text, through
// ExternVariable records, and through calls by function name.

#include <angelscript.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/entry_point.h"

namespace dp {

class Runtime;
class ScriptHost;
struct CallGuard;

// One variable shared between a scriplet and the host; the value always
// travels as text.
struct ExternVariable {
    std::string name;                          // also the name of the script global it mirrors
    std::string typeName;                      // "float", "vector3", "color", "string", "enum" travel
    std::string valueText;                     // current value as text
    std::map<std::string, int32_t> enumValues; // enumerator -> value, for "enum"
    int32_t globalId = -1;                     // cached index of the script global; -1 until looked up
    bool changed = true;                       // must be pushed (or was just pulled)
    bool exported = false;                     // "extern global ...": offered to other scriplets
    bool imported = false;                     // "import extern ...": takes an exported value
    bool hostOnly = false;                     // kept by the host for itself; never transferred
    bool unresolved = false;                   // no script global of that name; dropped after the transfer
};

// A compiled scriplet: owns its engine and its reusable execution context.
class Scriplet {
public:
    Scriplet() = default;
    ~Scriplet();
    Scriplet(Scriplet&& other) noexcept;
    Scriplet& operator=(Scriplet&& other) noexcept;
    Scriplet(const Scriplet&) = delete;
    Scriplet& operator=(const Scriplet&) = delete;

    asIScriptEngine* engine = nullptr;   // owned; its one module is "scriplet"
    asIScriptContext* context = nullptr; // owned; prepared again for every entry-point call
    std::string name;                    // registry name
    std::array<int32_t, kEntryPointCount> entryIds{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<ExternVariable> variables; // declaration order, then host-only ones
    bool dirty = true;                     // some variable is changed and must be pushed before the next call

    // For diagnostics: the source line (from 1) where each line of the
    // preprocessed text begins (index 0 is preprocessed line 1). An extern
    // statement joins two source lines into one preprocessed line.
    std::vector<int32_t> sourceLineOfLine;

    // Watches the running time of calls in `context` (see ScriptHost::callTimeoutSeconds).
    std::unique_ptr<CallGuard> guard;
    // Type ids of the transferable script types in this engine (negative when
    // the type is not registered), looked up once after the build.
    int vector3TypeId = -1;
    int colorTypeId = -1;
    int stringTypeId = -1;

    int32_t entryId(EntryPoint kind) const { return entryIds[static_cast<int>(kind)]; }
    // The source line of a line of the preprocessed text (what the engine reports).
    int32_t sourceLine(int32_t preprocessedLine) const;

private:
    void release();
};

// Registers the scripting interface with a new engine. The player passes
// registerScriptApi (src/api); tests may pass a smaller set of groups.
using ScriptApiRegistration = std::function<void(asIScriptEngine*, ScriptHost&)>;

class ScriptHost {
public:
    // Sets runtime.scriptHost to this host.
    explicit ScriptHost(Runtime& runtime, ScriptApiRegistration registerApi = {});
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    std::map<std::string, Scriplet> scriplets; // compiled scriplets by registry name
    // Variables given a value for a name before that scriplet was compiled.
    std::map<std::string, std::vector<ExternVariable>> pending;
    float time = 0.0f; // demo time in seconds; the float argument of the entry points
    asIScriptContext* currentContext = nullptr; // the entry-point call in progress
    bool traceEnabled = false;                  // the preprocessor inserts trace calls
    bool assertsEnabled = true;                 // the preprocessor rewrites RZ_ASSERT lines

    // The scene whose scriplet runs its load-time code (global initialisers
    // and "void initGlobals()") while it is compiled; empty otherwise. No
    // scene context exists yet then, so the script log names this scene.
    std::string loadingScene;

    // Diagnostic location written by the trace script functions and reset
    // after every entry-point call; nothing in the player reads it.
    std::string traceName;
    int32_t traceLine = -1;

    // A script call that runs longer than this is aborted (with a line on
    // standard error), so a scriplet stuck in a loop cannot hang the player.
    // Zero or less: no limit.
    double callTimeoutSeconds = 5.0;

    Runtime& runtime() const { return *runtime_; }
    const ScriptApiRegistration& registration() const { return registerApi_; }

    // The compiled scriplet of that name, or null.
    Scriplet* find(const std::string& name);

    // Filled by testDebug before it aborts the current call, so the line on
    // standard error can say why the call ended, and where (a line of the
    // preprocessed text).
    std::string abortReason;
    int32_t abortLine = 0;

    // Also told every script error line (exception, time-out, failed
    // assertion) that goes to standard error; maker mode's overlay lists them.
    std::function<void(const std::string&)> failureListener;

private:
    Runtime* runtime_;
    ScriptApiRegistration registerApi_;
};

// ---- Compilation ----

// Compiles `source` (ends at its first NUL) under `name` in a fresh engine,
// registers it (replacing an older one of that name) and runs its
// "void initGlobals()". On false `errorText` holds the report (possibly empty).
bool compileScriplet(std::string& errorText, const char* source, ScriptHost& host, const std::string& name);

// Rewrites `source` line by line (assertions, extern statements, @name
// references, trace calls). Returns true on FAILURE, leaving `source` as it
// was and putting the message in `errorText`.
bool preprocessScriplet(std::vector<ExternVariable>& variables, std::string& errorText,
                        const ScriptHost& host, const std::string& name, std::string& source);

// ---- Execution ----

// Runs one entry point of the named scriplet in its own context, with the
// variable push before and the pull after (InitGlobals and Render). A name
// with a directory part ("a\\b\\scene" or "a/b/scene") runs with that
// directory as the working directory.
void callEntryPoint(ScriptHost& host, const std::string& name, EntryPoint kind);

// Runs the function of that name (no arguments) in a fresh context.
void callScripletFunction(ScriptHost& host, const std::string& functionName, const std::string& scripletName);
// As above, passing a and b as the first two (int) arguments and `object` (an
// object of a registered script type, by reference) as the third. A function
// whose parameters do not fit is not called; give `objectType` (the script
// type's name, e.g. "texture") so that a function declared with another
// type there is refused too, instead of getting the wrong object.
void callScripletFunctionWithData(ScriptHost& host, const std::string& functionName,
                                  const std::string& scripletName, void* object, int a, int b,
                                  const char* objectType = nullptr);

// ---- Variables ----

bool getVariable(ScriptHost& host, const std::string& scripletName, const std::string& variableName,
                 std::string& value);
bool getVariableFloat(ScriptHost& host, const std::string& scripletName, const std::string& variableName,
                      float& value);
void setVariable(ScriptHost& host, const std::string& scripletName, const std::string& variableName,
                 const std::string& valueText);
void declareVariable(ScriptHost& host, const std::string& scripletName, const std::string& variableName,
                     const std::string& typeName, const std::string& valueText);
// Copies exported values to the imported variables of the named scriplets.
void linkSharedVariables(ScriptHost& host, const std::vector<std::string>& scripletNames);

enum class SyncMode { Push, Pull };
void syncVariables(Scriplet& scriplet, SyncMode mode);

} // namespace dp

// Compiling a scriplet: fresh engine with the interface, preprocessing, the
// build with its report, entry-point lookup, the pending-variable merge and
// registration, then "void initGlobals()".

#include <cstring>
#include <set>
#include <utility>

#include "script/compile_internal.h"
#include "script/legacy_syntax.h"
#include "script/log_parse_error.h"
#include "script/preprocessor.h"
#include "script/script_call.h"
#include "script/script_engine.h"
#include "script/script_host.h"
#include "script/source_limits.h"

namespace dp {

namespace {

// The module and section names are shared by the first build and every retry. buildErrorsOf
// matches messages that begin with "section (row, col)", which relies on this section name.
constexpr const char* kModuleName = "scriplet";
constexpr const char* kSectionName = "section";

// Merges the variables the host was given before the scriplet existed.
void mergePending(ScriptHost& host, const std::string& name, std::vector<ExternVariable>& variables) {
    // Values set through setVariable or declareVariable before the scriplet was compiled wait in
    // host.pending under its name; with no entry there is nothing to merge.
    auto pending = host.pending.find(name);
    if (pending == host.pending.end()) return;
    // A given value overwrites the text of the first declared variable with the same name. One
    // that matches no declared variable is moved in and flagged hostOnly.
    for (ExternVariable& given : pending->second) {
        bool matched = false;
        for (ExternVariable& declared : variables) {
            if (declared.name == given.name) {
                declared.valueText = given.valueText;
                matched = true;
                break;
            }
        }
        if (!matched) {
            given.hostOnly = true;
            variables.push_back(std::move(given));
        }
    }
    // Erasing the entry keeps a later compile of the same name from merging these values again;
    // the moved-from elements are not read after this point.
    host.pending.erase(pending);
    // All variables, merged or not, are marked changed, so the next push sends every one of them
    // to the script.
    for (ExternVariable& variable : variables)
        variable.changed = true;
}

// Runs the global variable initialisers in the scriplet's context, under the
// time limit. On failure writes a compiler-style message into the sink.
bool initialiseGlobals(ScriptHost& host, asIScriptModule* module, asIScriptContext* context,
                       LogParseError& sink) {
    // The guard is installed and armed before ResetGlobalVars, so a looping initialiser is cut off
    // at the time limit. The line callback is cleared afterwards, leaving the build's context with
    // none; compileScriplet installs the scriplet's own guard later.
    CallGuard guard;
    installCallGuard(context, guard);
    armCallGuard(host, guard);
    int result = module->ResetGlobalVars(context);
    disarmCallGuard(guard);
    context->ClearLineCallback();
    if (result >= 0) return true;
    std::string text;
    int line = 0;
    int column = 0;
    // Three causes are told apart: a time-out, with the line where the guard aborted; a script
    // exception, with its text, line and column; and anything else, reported at row 0.
    if (guard.timedOut) {
        text = "Time-out while initializing global variables";
        line = guard.abortLine;
    } else if (context->GetState() == asEXECUTION_EXCEPTION) {
        const char* exception = context->GetExceptionString();
        text = std::string("Exception '") + (exception ? exception : "") +
               "' while initializing global variables";
        line = context->GetExceptionLineNumber(&column);
    } else {
        text = "Failed to initialize global variables";
    }
    // The failure goes through the same sink as compiler messages and in compiler form, so it
    // shows up in the report like a build error. A column of 0 or less becomes 1.
    asSMessageInfo message{};
    message.section = kSectionName;
    message.row = line;
    message.col = column > 0 ? column : 1;
    message.type = asMSGTYPE_ERROR;
    message.message = text.c_str();
    sink.onMessage(&message);
    return false;
}

// The id of a script type that variables travel in, or -1 when the engine
// has no such type or it is too small to hold what the transfer writes.
int transferTypeId(asIScriptEngine* engine, const char* name, size_t minimumSize) {
    // Example: for "color" the minimum is 4 * sizeof(float), which is 16 where float has 4 bytes.
    // A registered type of size 12 gives -1, as does a name the engine does not know.
    int typeId = engine->GetTypeIdByDecl(name);
    asITypeInfo* type = typeId >= 0 ? engine->GetTypeInfoById(typeId) : nullptr;
    if (!type || type->GetSize() < minimumSize) return -1;
    return typeId;
}

// Names the scene whose load-time code runs, for as long as it runs.
class LoadingSceneScope {
public:
    // Saves the previous loadingScene and puts it back in the destructor, so the earlier name
    // returns when the scope ends, on any return path.
    LoadingSceneScope(ScriptHost& host, const std::string& name) : host_(host), saved_(host.loadingScene) {
        host.loadingScene = name;
    }
    ~LoadingSceneScope() { host_.loadingScene = std::move(saved_); }
    LoadingSceneScope(const LoadingSceneScope&) = delete;
    LoadingSceneScope& operator=(const LoadingSceneScope&) = delete;

private:
    ScriptHost& host_;
    std::string saved_;
};

// 2.0-era forms the engine refuses (src/script/legacy_syntax.h): rewrites
// the preprocessed text for the errors of the failed build and builds again,
// a few rounds at most (a rewrite can uncover the next error). On success
// the rewritten text replaces the first one and `sink` holds the messages of
// the build that succeeded, plus one note of what was rewritten; on failure
// the first build's report stands, as it names what the maker wrote.
bool buildWithLegacyRewrites(BuildOutcome& outcome, asIScriptModule*& module, const std::string& source,
                             LogParseError& sink) {
    // Caps the retries. Each round rewrites only from the errors of the round before, and a round
    // that changes nothing ends the loop, because building the same text again would give the same
    // errors.
    constexpr int kMaxRounds = 8;
    // rewriteLegacySyntax never renames a word in this set: names referenced with '@' in the raw
    // source, plus the names of all extern variables.
    std::set<std::string> keepNames = dp::referencedNames(source);
    for (const ExternVariable& variable : outcome.variables) keepNames.insert(variable.name);
    std::string text = outcome.preprocessedText;
    std::vector<std::string> messages = sink.messages();
    dp::LegacyRewrite total;
    bool built = false;
    for (int round = 0; round < kMaxRounds && !built; ++round) {
        dp::LegacyRewrite rewrite = dp::rewriteLegacySyntax(text, dp::buildErrorsOf(messages), keepNames);
        if (!rewrite.changed()) break;
        total.renamed.insert(total.renamed.end(), rewrite.renamed.begin(), rewrite.renamed.end());
        total.widenedLiterals += rewrite.widenedLiterals;
        // Each retry gets a fresh sink, so a failed retry's messages never mix into the first
        // build's report; `sink` keeps the first build's messages unless a retry succeeds.
        LogParseError retrySink(text);
        outcome.engine->SetMessageCallback(asMETHOD(LogParseError, onMessage), &retrySink, asCALL_THISCALL);
        // asGM_ALWAYS_CREATE replaces the module of that name, which is why the caller's module
        // pointer is handed the new one on success.
        asIScriptModule* retry = outcome.engine->GetModule(kModuleName, asGM_ALWAYS_CREATE);
        built = retry && retry->AddScriptSection(kSectionName, text.data(), text.size(), 0) >= 0 &&
                retry->Build() >= 0;
        messages = retrySink.messages();
        if (built) {
            // The retry sink was bound to the local text. It is rebound to the stored copy before
            // being moved into `sink`, so its report quotes text that outlives this function.
            outcome.preprocessedText = std::move(text);
            retrySink.rebind(outcome.preprocessedText);
            sink = std::move(retrySink);
            module = retry;
        }
    }
    // Points the callback back at the caller's sink, because each retrySink is destroyed at the
    // end of its round.
    outcome.engine->SetMessageCallback(asMETHOD(LogParseError, onMessage), &sink, asCALL_THISCALL);
    if (!built) return false;
    // Example: one rename of 'class' and two widenings give "2.0-era syntax accepted: 'class' is a
    // reserved word now and was renamed; 2 conditional literal branch(es) given the other branch's
    // type". A successful build needs at least one changed round, so a ';' always ends the note,
    // and pop_back drops it.
    std::string note = "2.0-era syntax accepted:";
    for (const std::string& word : total.renamed) note += " '" + word + "' is a reserved word now and was renamed;";
    if (total.widenedLiterals > 0)
        note += " " + std::to_string(total.widenedLiterals) + " conditional literal branch(es) given the other branch's type;";
    note.pop_back();
    asSMessageInfo info{};
    info.section = kSectionName;
    info.type = asMSGTYPE_INFORMATION;
    info.message = note.c_str();
    sink.onMessage(&info);
    return true;
}

} // namespace

BuildOutcome buildScriplet(ScriptHost& host, const std::string& name, const char* source,
                           bool runGlobalInitialisers) {
    // On every failure path the engine is released and built stays false. A true result from
    // preprocessSource is a failure, with its message already in errorText.
    BuildOutcome outcome;
    outcome.engine = createScripletEngine(host);
    if (!outcome.engine) return outcome;

    PreprocessOptions options;
    options.assertsEnabled = host.assertsEnabled;
    options.traceEnabled = host.traceEnabled;
    PreprocessOutput preprocessed;
    if (preprocessSource(source ? source : "", name, options, preprocessed, outcome.errorText)) {
        outcome.release();
        return outcome;
    }
    outcome.preprocessedText = std::move(preprocessed.text);
    outcome.variables = std::move(preprocessed.variables);
    outcome.sourceLineOfLine = std::move(preprocessed.sourceLineOfLine);

    asIScriptModule* module = outcome.engine->GetModule(kModuleName, asGM_ALWAYS_CREATE);
    if (!module || module->AddScriptSection(kSectionName, outcome.preprocessedText.data(),
                                            outcome.preprocessedText.size(), 0) < 0) {
        outcome.release();
        return outcome;
    }

    // The sink holds the preprocessed text, so rows in its messages and report refer to
    // preprocessed lines, not to the maker's source.
    LogParseError sink(outcome.preprocessedText);
    outcome.engine->SetMessageCallback(asMETHOD(LogParseError, onMessage), &sink, asCALL_THISCALL);
    bool built = false;
    // A source-limit fault is reported as an error and skips both Build and the legacy rewrites.
    SourceLimitFault fault = checkSourceLimits(outcome.preprocessedText);
    if (fault.found) {
        asSMessageInfo message{};
        message.section = kSectionName;
        message.row = fault.row;
        message.col = fault.column;
        message.type = asMSGTYPE_ERROR;
        message.message = fault.message.c_str();
        sink.onMessage(&message);
    } else {
        built = module->Build() >= 0;
        // Only a failed Build tries the legacy rewrites. They receive the raw source, for its '@'
        // names.
        if (!built) built = buildWithLegacyRewrites(outcome, module, source ? source : "", sink);
    }
    if (built) {
        // A failed CreateContext leaves built true and context null; compileScriplet then refuses
        // the result. Initialisers run only when a context exists and the caller asked for them.
        outcome.context = outcome.engine->CreateContext();
        if (outcome.context && runGlobalInitialisers) {
            LoadingSceneScope loading(host, name);
            if (!initialiseGlobals(host, module, outcome.context, sink)) built = false;
        }
    }
    // The sink is local, so the callback is switched to the stderr writer before the sink is
    // destroyed; messages the engine emits later go there.
    outcome.engine->SetMessageCallback(asFUNCTION(writeEngineMessageToStderr), nullptr, asCALL_CDECL);
    outcome.messages = sink.messages();
    if (!built) {
        // Every failure from here on, including initialiser and source-limit failures, gets the
        // "Syntax error in script" heading above the sink's full report.
        outcome.errorText = "Syntax error in script\n" + sink.report();
        outcome.release();
        return outcome;
    }
    outcome.module = module;
    outcome.built = true;
    return outcome;
}

// The context is released before the engine is shut down. The module belongs to the engine, so it
// is only forgotten.
void BuildOutcome::release() {
    if (context) context->Release();
    if (engine) engine->ShutDownAndRelease();
    context = nullptr;
    engine = nullptr;
    module = nullptr;
}

BuildOutcome::~BuildOutcome() {
    release();
}

bool compileScriplet(std::string& errorText, const char* source, ScriptHost& host, const std::string& name) {
    // errorText is cleared first and written only on failure, so after the render() check it is
    // either empty or "No render() function".
    errorText.clear();
    BuildOutcome outcome = buildScriplet(host, name, source);
    if (!outcome.built) {
        errorText = outcome.errorText;
        return false;
    }
    asIScriptModule* module = outcome.module;
    if (!module->GetFunctionByDecl(entryPointDeclaration(EntryPoint::Render)))
        errorText += "No render() function";
    // Pending values are merged only when render() exists; otherwise they stay in host.pending for
    // a later compile of the same name.
    if (errorText.empty()) mergePending(host, name, outcome.variables);

    Scriplet scriplet;
    // Ids are looked up for all kEntryPointCount kinds, with -1 for each entry point the script
    // lacks.
    for (int kind = 0; kind < kEntryPointCount; ++kind) {
        asIScriptFunction* function =
            module->GetFunctionByDecl(entryPointDeclaration(static_cast<EntryPoint>(kind)));
        scriplet.entryIds[static_cast<size_t>(kind)] = function ? function->GetId() : -1;
    }
    // Returning here destroys outcome, whose destructor releases the context and the engine; the
    // half-filled scriplet is discarded.
    if (!errorText.empty() || !outcome.context)
        return false; // the outcome releases the context and the engine

    // std::exchange nulls outcome's pointers so its destructor does not release what the scriplet
    // now owns.
    scriplet.engine = std::exchange(outcome.engine, nullptr);
    scriplet.context = std::exchange(outcome.context, nullptr);
    scriplet.name = name;
    scriplet.variables = std::move(outcome.variables);
    scriplet.sourceLineOfLine = std::move(outcome.sourceLineOfLine);
    scriplet.dirty = true;
    // The guard lives on the heap, so the address given to installCallGuard stays the same when
    // the Scriplet is moved into the map.
    scriplet.guard = std::make_unique<CallGuard>();
    installCallGuard(scriplet.context, *scriplet.guard);
    scriplet.vector3TypeId = transferTypeId(scriplet.engine, "vector3", 3 * sizeof(float));
    scriplet.colorTypeId = transferTypeId(scriplet.engine, "color", 4 * sizeof(float));
    scriplet.stringTypeId = transferTypeId(scriplet.engine, "string", sizeof(std::string));
    // A scriplet already stored under this name is replaced.
    host.scriplets.insert_or_assign(name, std::move(scriplet));

    LoadingSceneScope loading(host, name);
    // initGlobals runs only after the scriplet is stored, because callEntryPoint finds it by name
    // in the host.
    callEntryPoint(host, name, EntryPoint::InitGlobals);
    return true;
}

} // namespace dp

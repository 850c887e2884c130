#pragma once
// The build shared by compileScriplet and checkScriplet: a fresh engine with
// the interface, the preprocessed source built as module "scriplet", its
// globals initialised, and a context ready.

#include <angelscript.h>

#include <string>
#include <utility>
#include <vector>

#include "script/script_host.h"

namespace dp {

struct BuildOutcome {
    BuildOutcome() = default;
    BuildOutcome(const BuildOutcome&) = delete;
    BuildOutcome& operator=(const BuildOutcome&) = delete;
    BuildOutcome(BuildOutcome&& other) noexcept
        : built(other.built), engine(std::exchange(other.engine, nullptr)),
          context(std::exchange(other.context, nullptr)), module(std::exchange(other.module, nullptr)),
          errorText(std::move(other.errorText)), preprocessedText(std::move(other.preprocessedText)),
          variables(std::move(other.variables)), sourceLineOfLine(std::move(other.sourceLineOfLine)),
          messages(std::move(other.messages)) {}
    ~BuildOutcome();
    void release();

    bool built = false;
    asIScriptEngine* engine = nullptr;   // owned until taken
    asIScriptContext* context = nullptr; // owned until taken; may be null after a build
    asIScriptModule* module = nullptr;
    std::string errorText;
    std::string preprocessedText;
    std::vector<ExternVariable> variables;
    std::vector<int32_t> sourceLineOfLine;
    std::vector<std::string> messages; // every compiler message, formatted
};

// `initialiseGlobals` false builds without running any script code (for
// checking a source).
BuildOutcome buildScriplet(ScriptHost& host, const std::string& name, const char* source,
                           bool initialiseGlobals = true);

} // namespace dp

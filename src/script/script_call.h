#pragma once
// Running script code under a time limit, and the one line on standard error
// that tells a demo maker why a call ended early.

#include <angelscript.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace dp {

class ScriptHost;
class Scriplet;

// Installed as the line callback of a context: aborts the execution once the
// deadline has passed. The clock is read every few lines only.
struct CallGuard {
    std::chrono::steady_clock::time_point deadline{};
    bool armed = false;
    bool timedOut = false;
    uint32_t linesUntilCheck = 0;
    int32_t abortLine = 0; // line of the preprocessed text where the time ran out
    double limitSeconds = 0.0;
};

void installCallGuard(asIScriptContext* context, CallGuard& guard);

// Executes a prepared context under host.callTimeoutSeconds and reports an
// exception, an abort or a time-out on standard error, naming the scriplet
// and `callName` ("render()", "fill()"...). Returns Execute's result.
int executeGuarded(ScriptHost& host, asIScriptContext* context, CallGuard& guard, const Scriplet* scriplet,
                   const std::string& scripletName, const std::string& callName);

// Arms and disarms the guard around work the engine runs itself (global
// variable initialisation).
void armCallGuard(const ScriptHost& host, CallGuard& guard);
void disarmCallGuard(CallGuard& guard);

// The stderr line: script error in scriplet "NAME", CALL: TEXT (line N);
// also handed to the host's failure listener when it has one.
void reportScriptFailure(const ScriptHost& host, const std::string& scripletName, const std::string& callName,
                         const std::string& text, int32_t sourceLine);

} // namespace dp

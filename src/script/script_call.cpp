/*
 * A CallGuard is shared by pointer with the context's line callback. executeGuarded arms its
 * deadline before Execute and disarms it after, and the callback aborts the context once the
 * deadline has passed, so the guard must outlive the context it is installed on. After Execute, an
 * exception, a time-out or another abort becomes one reportScriptFailure line. The engine line is
 * mapped to a source line through the scriplet when one is given.
 */
#include "script/script_call.h"

#include <cstdio>

#include "script/script_host.h"

namespace dp {

namespace {

// Reading the clock on every statement would cost more than the statement.
constexpr uint32_t kLinesBetweenClockReads = 16;

void onLine(asIScriptContext* context, CallGuard* guard) {
    // Arming sets the counter to 0, so the first line reads the clock. The reset to 16 is then
    // counted down first, so the clock is read on every 17th line after that. A disarmed guard
    // costs one test per line.
    if (!guard->armed || guard->linesUntilCheck-- > 0) return;
    guard->linesUntilCheck = kLinesBetweenClockReads;
    if (std::chrono::steady_clock::now() < guard->deadline) return;
    guard->timedOut = true;
    // Disarming here stops further clock reads while the abort unwinds.
    guard->armed = false;
    guard->abortLine = context->GetLineNumber();
    context->Abort();
}

std::string formatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

} // namespace

void installCallGuard(asIScriptContext* context, CallGuard& guard) {
    context->SetLineCallback(asFUNCTION(onLine), &guard, asCALL_CDECL);
}

void armCallGuard(const ScriptHost& host, CallGuard& guard) {
    guard.timedOut = false;
    guard.abortLine = 0;
    guard.linesUntilCheck = 0;
    guard.limitSeconds = host.callTimeoutSeconds;
    // A limit of zero or less leaves the guard unarmed, so the call runs with no time limit.
    guard.armed = host.callTimeoutSeconds > 0.0;
    if (guard.armed)
        guard.deadline = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(host.callTimeoutSeconds));
}

void disarmCallGuard(CallGuard& guard) {
    guard.armed = false;
}

void reportScriptFailure(const ScriptHost& host, const std::string& scripletName, const std::string& callName,
                         const std::string& text, int32_t sourceLine) {
    char line[64];
    std::snprintf(line, sizeof line, " (line %d)", sourceLine);
    std::string message = "script error in scriplet \"" + scripletName + "\", " + callName + ": " + text + line;
    std::fprintf(stderr, "%s\n", message.c_str());
    if (host.failureListener)
        host.failureListener(message);
}

int executeGuarded(ScriptHost& host, asIScriptContext* context, CallGuard& guard, const Scriplet* scriplet,
                   const std::string& scripletName, const std::string& callName) {
    armCallGuard(host, guard);
    int result = context->Execute();
    disarmCallGuard(guard);

    auto sourceLine = [&](int32_t line) { return scriplet ? scriplet->sourceLine(line) : line; };
    if (result == asEXECUTION_EXCEPTION) {
        const char* text = context->GetExceptionString();
        reportScriptFailure(host, scripletName, callName, text ? text : "script exception",
                            sourceLine(context->GetExceptionLineNumber()));
    } else if (result == asEXECUTION_ABORTED) {
        // A time-out is reported ahead of any reason the host set; with neither, the line number
        // is 0.
        if (guard.timedOut) {
            reportScriptFailure(host, scripletName, callName,
                                "time-out after " + formatSeconds(guard.limitSeconds) + " s",
                                sourceLine(guard.abortLine));
        } else if (!host.abortReason.empty()) {
            reportScriptFailure(host, scripletName, callName, host.abortReason, sourceLine(host.abortLine));
        } else {
            reportScriptFailure(host, scripletName, callName, "aborted", 0);
        }
    }
    // Any abort clears the host's reason, so a later abort cannot report it again.
    if (result == asEXECUTION_ABORTED) host.abortReason.clear();
    return result;
}

} // namespace dp

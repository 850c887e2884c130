#pragma once
// The scriplet line preprocessor: assertions become testDebug calls, extern
// statements become plain globals (and host variables), "@name" becomes the
// scriplet's name and the function name as two string literals, and, when
// asked for, trace calls are inserted.

#include <cstdint>
#include <string>
#include <vector>

#include "script/script_host.h"

namespace dp {

struct PreprocessOptions {
    bool assertsEnabled = true;
    bool traceEnabled = false;
};

struct PreprocessOutput {
    std::string text;                      // the rewritten source
    std::vector<ExternVariable> variables; // extern statements in order
    std::vector<int32_t> sourceLineOfLine; // where each output line begins in the source
};

// Returns true on FAILURE with the message in `errorText` (and `output`
// unspecified). The source is taken as bytes; NULs are ordinary characters.
bool preprocessSource(const std::string& source, const std::string& scripletName,
                      const PreprocessOptions& options, PreprocessOutput& output, std::string& errorText);

// `text` as the body of a script string literal whose value is exactly `text`.
std::string quotedScriptLiteral(const std::string& text);

} // namespace dp

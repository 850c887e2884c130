#pragma once
// The message sink of a scriplet build. The engine reports each compiler
// message as "section (row, col) : Kind : text\n"; the sink keeps one message
// as the report, followed by the preprocessed line it points at and a caret
// under the column.

#include <angelscript.h>

#include <string>
#include <vector>

namespace dp {

class LogParseError {
public:
    explicit LogParseError(const std::string& preprocessedSource) : source_(&preprocessedSource) {}

    // Replaces the report with `text`; when the text names a row and column
    // of "section", appends the quoted line and the caret line.
    void Write(const char* text);

    // The engine's message callback: formats the message and writes it. Once
    // an error was written, later warnings and information messages are kept
    // out of the report so that it names the fault that failed the build.
    void onMessage(const asSMessageInfo* message);

    // Points the sink at another copy of the text its messages refer to.
    void rebind(const std::string& preprocessedSource) { source_ = &preprocessedSource; }

    const std::string& report() const { return report_; }
    // Every formatted message of the build, in order (for --check).
    const std::vector<std::string>& messages() const { return messages_; }
    bool sawError() const { return sawError_; }

private:
    const std::string* source_;
    std::string report_;
    std::vector<std::string> messages_;
    bool sawError_ = false;
};

// Line `row` (from 1) of `text` without its line break; empty past the end.
std::string lineOfText(const std::string& text, int row);

} // namespace dp

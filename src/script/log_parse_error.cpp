/*
 * Formats each engine message in onMessage, records it, and passes it to Write, which keeps it as
 * the report and, for a "section (row, col)" message, appends that row of the preprocessed text
 * and a caret line. The text is read through the pointer given to the constructor or to rebind, so
 * it must outlive the sink.
 */
#include "script/log_parse_error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace dp {

// Skips row - 1 line breaks: row 3 of "a\nb\nc" gives "c", while row 0 or row 4 gives an empty
// string.
std::string lineOfText(const std::string& text, int row) {
    if (row < 1) return {};
    size_t start = 0;
    for (int i = 1; i < row; ++i) {
        size_t next = text.find('\n', start);
        if (next == std::string::npos) return {};
        start = next + 1;
    }
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    while (end > start && (text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return text.substr(start, end - start);
}

void LogParseError::Write(const char* text) {
    report_ = text ? text : "";
    int row = 0;
    int column = 0;
    if (std::strncmp(report_.c_str(), "section (", 9) != 0 ||
        std::sscanf(report_.c_str(), "section (%d, %d)", &row, &column) != 2)
        return;
    std::string line = lineOfText(*source_, row);
    report_ += line;
    report_ += "\r\n";
    // The caret never stands further right than just past the line.
    size_t blanks = column > 1 ? static_cast<size_t>(column - 1) : 0;
    blanks = std::min(blanks, line.size());
    report_.append(blanks, ' ');
    report_ += "^\r\n";
}

void LogParseError::onMessage(const asSMessageInfo* message) {
    const char* kind = message->type == asMSGTYPE_ERROR     ? "Error"
                       : message->type == asMSGTYPE_WARNING ? "Warning"
                                                            : "Info";
    const char* section = message->section ? message->section : "";
    const char* body = message->message ? message->message : "";
    int size =
        std::snprintf(nullptr, 0, "%s (%d, %d) : %s : %s\n", section, message->row, message->col, kind, body);
    // The first snprintf only measured the length; size + 1 lets this one put its terminator in
    // the string's own closing slot.
    std::string text(static_cast<size_t>(std::max(size, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, "%s (%d, %d) : %s : %s\n", section, message->row,
                  message->col, kind, body);
    messages_.push_back(text);
    bool isError = message->type == asMSGTYPE_ERROR;
    // Before any error, each message replaces the report; after one, only errors do, so the latest
    // error is the one reported.
    if (sawError_ && !isError) return;
    sawError_ = sawError_ || isError;
    Write(text.c_str());
}

} // namespace dp

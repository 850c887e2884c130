/*
 * Reduces compiler error text to one line. Text that starts with the build-failure header has its
 * next line parsed for a row and a message; any other text yields its own first line.
 */
#include "script/compile_failure_summary.h"

#include <cstdio>

namespace dp {
namespace {

constexpr const char kBuildFailure[] = "Syntax error in script\n";

std::string firstLine(const std::string& text, size_t from = 0) {
    size_t end = text.find('\n', from);
    std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    // A trailing carriage return is removed so Windows line endings do not leak into the summary.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

} // namespace

std::string summariseCompileFailure(const std::string& errorText) {
    if (errorText.empty()) return "does not compile";
    if (errorText.rfind(kBuildFailure, 0) != 0) return firstLine(errorText);

    // "section (row, col) : Kind : text"; the row counts lines of the
    // preprocessed source, as --check's report does.
    std::string message = firstLine(errorText, sizeof kBuildFailure - 1);
    int row = 0, column = 0, consumed = 0;
    if (std::sscanf(message.c_str(), "section (%d, %d) :%n", &row, &column, &consumed) == 2 && consumed > 0) {
        std::string rest = message.substr(static_cast<size_t>(consumed));
        size_t kindEnd = rest.find(" : ");
        std::string text = kindEnd == std::string::npos ? rest : rest.substr(kindEnd + 3);
        while (!text.empty() && text.front() == ' ') text.erase(0, 1);
        return "Syntax error in script (line " + std::to_string(row) + ": " + text + ")";
    }
    return firstLine(errorText);
}

} // namespace dp

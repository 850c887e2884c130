/*
 * Parses the expected-failures text into a map from case id to reason, one line at a time, and
 * stops at the first line that breaks the format. Each line is trimmed first. Blank lines and
 * lines starting with '#' are skipped, and every other line must hold an id, a colon and a
 * non-empty reason.
 */
#include "tools/d3d9replay/expected_failures.h"

namespace dp::replay {

namespace {
// Strips spaces and tabs from both ends, and also a trailing carriage return, so files with CRLF
// line endings parse the same as LF ones.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}
}  // namespace

bool readExpectedFailures(std::string_view text, std::map<std::string, std::string>& out, std::string& error) {
    // Cleared first, so on failure the map holds only the entries read before the bad line.
    out.clear();
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        // With no newline left, the rest of the text is the last line and consuming all of it ends
        // the loop, so a final line without a newline is still read.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        const size_t colon = line.find(':');
        const std::string_view id = trim(line.substr(0, colon));
        // Only the first colon splits, so a reason may contain colons: "a: b: c" gives id "a" and
        // reason "b: c". With no colon the reason is empty and the line is rejected below.
        const std::string_view reason = colon == std::string_view::npos ? std::string_view() : trim(line.substr(colon + 1));
        if (id.empty() || reason.empty()) {
            error = "line " + std::to_string(lineNumber) + ": expected \"case_id: reason\"";
            return false;
        }
        // emplace keeps the first entry for an id, so a second listing is reported as an error
        // instead of overwriting the reason.
        if (!out.emplace(std::string(id), std::string(reason)).second) {
            error = "line " + std::to_string(lineNumber) + ": \"" + std::string(id) + "\" is listed twice";
            return false;
        }
    }
    return true;
}

}  // namespace dp::replay

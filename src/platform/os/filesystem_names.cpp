/*
 * Resolves a resource name to an openable path on a case-sensitive filesystem. It normalises
 * backslashes and, when the path is missing, replaces each missing component with a directory
 * entry that matches it ignoring ASCII case.
 */
#include "platform/os/filesystem_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace dp {
namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Folds only A-Z, so every byte outside that range must match exactly.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The entry of `dir` equal to `component` ignoring case, or "" if none.
std::string findIgnoringCase(const std::string& dir, const std::string& component) {
    std::error_code ec;
    // An empty dir means the current directory, which is searched for the first component of a
    // relative path.
    std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec), end;
    std::string best;
    for (; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        // Keeps the smallest matching name in byte order, so "README" wins over "Readme" when both
        // exist.
        if (equalsIgnoringCase(entry, component) && (best.empty() || entry < best)) best = std::move(entry);
    }
    return best;
}

} // namespace

std::string resolveFilesystemName(const std::string& name) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    // An empty name or an existing path comes back with only its separators changed.
    if (path.empty() || exists(path)) return path;

    // Walk the components, keeping exact ones and fixing the case of others.
    std::string resolved;
    size_t pos = 0;
    // An absolute path keeps its leading slash. Empty components from doubled slashes are skipped
    // later.
    if (path[0] == '/') {
        resolved = "/";
        pos = 1;
    }
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        std::string component = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (component.empty()) continue;
        std::string candidate =
            resolved.empty() || resolved.back() == '/' ? resolved + component : resolved + "/" + component;
        // "." and ".." are kept as written. Any other component is kept only when it exists with
        // that spelling.
        if (component != "." && component != ".." && !exists(candidate)) {
            std::string match = findIgnoringCase(resolved, component);
            // One unmatched component abandons the search and returns the normalised name, so the
            // later open fails as usual.
            if (match.empty()) return path;
            candidate =
                resolved.empty() || resolved.back() == '/' ? resolved + match : resolved + "/" + match;
        }
        resolved = std::move(candidate);
    }
    return resolved.empty() ? path : resolved;
}

} // namespace dp

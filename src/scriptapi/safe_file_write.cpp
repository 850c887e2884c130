/*
 * Checks script-supplied file names, then writes through a temporary file that is renamed over the
 * target, reporting every refusal or failure on standard error.
 */
#include "scriptapi/safe_file_write.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace dp {

std::string safeRelativeFileName(std::string_view name) {
    std::string path(name);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.empty() || path.front() == '/' || path.back() == '/')
        return {};
    if (path.size() >= 2 && path[1] == ':') // "C:..." drive names
        return {};
    if (path.find('\0') != std::string::npos)
        return {};
    std::size_t start = 0;
    // Splits on '/' and rejects any component that is exactly "..". For example "a/../b" is
    // refused, while "a..b" and "a//b" pass, since an empty or longer component is not "..".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return {};
        start = end + 1;
    }
    return path;
}

bool safeWriteTextFile(std::string_view name, std::string_view content, const char* what) {
    std::string path = safeRelativeFileName(name);
    if (path.empty()) {
        std::fprintf(stderr, "%s: not writing \"%.*s\": only names below the working directory are allowed\n", what,
                     static_cast<int>(name.size()), name.data());
        return false;
    }
    // The process id in the temporary name, for example "out.txt.tmp1234", keeps two processes
    // writing the same name from sharing a temporary file.
    std::string temp = path + ".tmp" + std::to_string(static_cast<long>(getpid()));
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    bool ok = f != nullptr;
    if (f) {
        ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
        // A failing fclose also counts as a failed write, because buffered bytes may not have
        // reached the file.
        ok = (std::fclose(f) == 0) && ok;
    }
    if (ok)
        ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        // On any failure the temporary file is removed, so no leftover remains beside the target.
        std::remove(temp.c_str());
        std::fprintf(stderr, "%s: could not write \"%s\"\n", what, path.c_str());
    }
    return ok;
}

} // namespace dp

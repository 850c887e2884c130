/*
 * Unpacks every member of an archive into a directory. Each member name is checked twice before
 * anything is written. The first check is textual and rejects absolute paths, drive letters and
 * "..". The second resolves the finished path against what already exists on disk and requires it
 * to stay under the output root. Refused or unwritable members are counted and the loop goes on,
 * so one run reports them all. The exit code is 1 when any member failed or the archive reported
 * damage.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "archive_loading.h"
#include "commands.h"

namespace fs = std::filesystem;

namespace demopack {
namespace {

// The path below the output directory a member name stands for, or "" when
// the name would land outside it (absolute, a drive letter, "..").
std::string safeRelativePath(const std::string& name) {
    std::string path = name;
    // Both separators are treated alike, so "dir\x.txt" is checked and written as "dir/x.txt".
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path.front() == '/' || (path.size() >= 2 && path[1] == ':')) return {};
    size_t start = 0;
    bool hasFileName = false;
    // The loop runs one step past the end, so the last component is also examined, even when it is
    // empty.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string component = path.substr(start, slash - start);
        if (component == "..") return {};
        // Only the last component decides: "a/" and "a/." end in no file name and are refused.
        hasFileName = !component.empty() && component != ".";
        start = slash + 1;
    }
    return hasFileName ? path : std::string{};
}

bool isInside(const fs::path& root, const fs::path& path) {
    // The relative path comes out empty when the two paths share no root; a first component of
    // ".." means the path climbs out of the root.
    auto rel = path.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

bool writeFile(const fs::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    if (size > 0) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // The stream is closed before it is tested, so an error while flushing also counts as a
    // failure.
    out.close();
    return static_cast<bool>(out);
}

} // namespace

int extract(const std::string& path, const std::string& directory) {
    dp::ArchiveMembers members;
    std::vector<std::string> warnings;
    if (!loadArchive(path, members, warnings)) return 1;

    std::error_code ec;
    fs::create_directories(directory, ec);
    // The root is resolved once, so later resolved targets can be compared with it component by
    // component.
    fs::path root = fs::weakly_canonical(directory, ec);
    if (ec || !fs::is_directory(root, ec)) {
        error("cannot create directory " + directory);
        return 1;
    }

    int failures = 0;
    for (const dp::ArchiveEntry& entry : members.directory) {
        std::string relative = safeRelativePath(entry.member);
        if (relative.empty()) {
            error("refusing member \"" + entry.member + "\": its name would leave " + directory);
            ++failures;
            continue;
        }
        const dp::ArchiveMember* member = members.find(entry.member);
        // A member that was never found is still acceptable when its stored size is 0; it is
        // written as an empty file.
        if (!member && entry.storedSize != 0) {
            error("member \"" + entry.member + "\" could not be read; not written");
            ++failures;
            continue;
        }
        fs::path target = root / relative;
        fs::create_directories(target.parent_path(), ec);
        // Directories already under the output (symbolic links among them)
        // must not lead the file elsewhere.
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (ec || !isInside(root, resolved)) {
            error("refusing member \"" + entry.member + "\": its path leaves " + directory);
            ++failures;
            continue;
        }
        // A missing member with a stored size of 0 is written as a zero-length file.
        if (!writeFile(resolved, member ? member->data.data() : nullptr, member ? member->data.size() : 0)) {
            error("cannot write " + resolved.string());
            ++failures;
        }
    }
    // Damage reported while reading makes the exit code 1 even when every file was written.
    return failures == 0 && warnings.empty() ? 0 : 1;
}

} // namespace demopack

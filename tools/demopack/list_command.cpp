/*
 * Opens an archive for both the list and extract commands, and lists its members. Opening is
 * checked before the magic number so that each failure gets its own message. Damage found while
 * reading does not stop loading; it is printed and collected, and a non-empty warning list later
 * turns the exit code to 1.
 */
#include <cstdio>
#include <fstream>

#include "archive_loading.h"
#include "commands.h"
#include "resources/archive_format.h"

namespace demopack {

bool loadArchive(const std::string& path, dp::ArchiveMembers& members, std::vector<std::string>& warnings) {
    if (!std::ifstream(path, std::ios::binary)) {
        error("cannot open " + path);
        return false;
    }
    if (!dp::hasArchiveMagic(path)) {
        error(path + " is not a demo archive (wrong magic number)");
        return false;
    }
    // Each damage report is printed at once and kept, so the callers can fail at the end without
    // printing it again.
    dp::readArchive(path, members, [&](const std::string& text) {
        error(text);
        warnings.push_back(text);
    });
    return true;
}

int list(const std::string& path) {
    dp::ArchiveMembers members;
    std::vector<std::string> warnings;
    if (!loadArchive(path, members, warnings)) return 1;
    int unreadable = 0;
    for (const dp::ArchiveEntry& entry : members.directory) {
        const char* kind = entry.kind == dp::archive::kKindLzma ? "lzma" : "stored";
        const dp::ArchiveMember* member = members.find(entry.member);
        if (member) {
            // Columns are tab-separated: name, kind, stored size, data size.
            std::printf("%s\t%s\t%d\t%zu\n", entry.member.c_str(), kind, entry.storedSize,
                        member->data.size());
        } else if (entry.storedSize == 0) {
            std::printf("%s\t%s\t0\t0\n", entry.member.c_str(), kind);
        } else {
            // "-" marks a member whose data could not be read.
            std::printf("%s\t%s\t%d\t-\n", entry.member.c_str(), kind, entry.storedSize);
            ++unreadable;
        }
    }
    if (unreadable > 0) {
        error(std::to_string(unreadable) + " members of " + path + " could not be read");
        return 1;
    }
    return warnings.empty() ? 0 : 1;
}

} // namespace demopack

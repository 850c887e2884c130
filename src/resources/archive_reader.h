#pragma once
// Reading a whole packed archive into memory (see archive_format.h for the
// layout). Damaged, truncated or hostile input never crashes the reader and
// never makes it reserve much more memory than the bytes actually present:
// members that can't be read are simply absent.

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "resources/byte_buffer.h"

namespace dp {

struct ArchiveMember {
    int32_t kind = 0;       // archive::kKindStored or archive::kKindLzma
    int32_t storedSize = 0; // size of the member block in the archive
    bool present = false;   // whether the data could be read (and unpacked)
    ByteBuffer data;        // the member's bytes once present
};

struct ArchiveEntry {
    std::string member; // member name (entry name up to ".7ztmp")
    int32_t kind = 0;
    int32_t storedSize = 0;
};

// Where the reader reports damage: one line each, without a newline.
using ArchiveWarning = std::function<void(const std::string&)>;

// The default sink: "demoplayer: <text>" on standard error.
void warnOnStandardError(const std::string& text);

// The member table of one archive: what the whole-archive read produced.
struct ArchiveMembers {
    std::map<std::string, ArchiveMember> members;
    std::vector<ArchiveEntry> directory; // directory order, as read
    bool read = false;                   // set once reading was tried

    // The member named exactly `name` if its data is present, else null.
    const ArchiveMember* find(const std::string& name) const;
};

// Whether `path` opens with the gzip reader and starts with the magic.
bool hasArchiveMagic(const std::string& path);

// Reads everything from an open gzip reader (not closed here) into `out`.
// `label` names the archive in warnings.
void readArchiveFrom(gzFile file, const std::string& label, ArchiveMembers& out, const ArchiveWarning& warn);

// Opens `path`, reads it all and closes it. Sets out.read whatever happens.
void readArchive(const std::string& path, ArchiveMembers& out,
                 const ArchiveWarning& warn = warnOnStandardError);

} // namespace dp

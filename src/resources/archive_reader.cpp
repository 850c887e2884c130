#include "resources/archive_reader.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "resources/archive_format.h"
#include "resources/lzma_member.h"

namespace dp {
namespace {

// First allocation for a block of claimed size; later growth doubles, so a
// huge claimed size in a short file costs only what arrives.
constexpr size_t kFirstChunk = size_t{64} << 10;
constexpr size_t kMaxRead = size_t{1} << 30; // gzread takes an unsigned int

// Reads up to `want` bytes into `buffer` (replacing its contents). Returns
// false when the stream ended or failed before `want` bytes arrived.
bool readGrowing(gzFile file, size_t want, ByteBuffer& buffer) {
    buffer.clear();
    while (buffer.size() < want) {
        if (buffer.size() == buffer.capacity()) {
            size_t next = std::min(want, std::max(buffer.capacity() * 2, std::min(want, kFirstChunk)));
            if (!buffer.reserve(next)) return false;
        }
        size_t room = std::min(buffer.capacity() - buffer.size(), kMaxRead);
        int got = gzread(file, buffer.data() + buffer.size(), static_cast<unsigned>(room));
        if (got <= 0) return false;
        buffer.setSize(buffer.size() + static_cast<size_t>(got));
    }
    return true;
}

bool readInt32(gzFile file, int32_t& value) {
    uint8_t bytes[4];
    if (gzread(file, bytes, 4) != 4) return false;
    value = archive::readLE32(bytes);
    return true;
}

// Walks the unscrambled directory by the entry count, never past its bytes.
// Returns false when the entries ran past the end of the block.
bool parseDirectory(const ByteBuffer& block, int32_t count, std::vector<ArchiveEntry>& entries) {
    const uint8_t* bytes = block.data();
    const size_t size = block.size();
    size_t pos = 0;
    for (int32_t i = 0; i < count; ++i) {
        const void* nul = pos < size ? std::memchr(bytes + pos, 0, size - pos) : nullptr;
        if (!nul) return false;
        const size_t nameEnd = static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes);
        if (size - (nameEnd + 1) < 4) return false;
        std::string_view name(reinterpret_cast<const char*>(bytes + pos), nameEnd - pos);
        archive::EntryName split = archive::splitEntryName(name);
        entries.push_back({std::string(split.member), split.kind, archive::readLE32(bytes + nameEnd + 1)});
        pos = nameEnd + 5;
    }
    return true;
}

} // namespace

void warnOnStandardError(const std::string& text) {
    std::fprintf(stderr, "demoplayer: %s\n", text.c_str());
}

bool hasArchiveMagic(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return false;
    int32_t magic = 0;
    bool ok = readInt32(file, magic);
    gzclose(file);
    return ok && static_cast<uint32_t>(magic) == archive::kMagic;
}

void readArchiveFrom(gzFile file, const std::string& label, ArchiveMembers& out, const ArchiveWarning& warn) {
    int32_t magic = 0, count = 0, directorySize = 0;
    if (!readInt32(file, magic) || static_cast<uint32_t>(magic) != archive::kMagic) return;
    if (!readInt32(file, count) || !readInt32(file, directorySize)) {
        warn("archive " + label + " ends inside its header");
        return;
    }

    std::vector<ArchiveEntry> entries;
    {
        ByteBuffer directory;
        bool complete =
            directorySize <= 0 || readGrowing(file, static_cast<size_t>(directorySize), directory);
        archive::unscramble(directory.data(), directory.size());
        bool parsed = parseDirectory(directory, count, entries);
        if (!complete || !parsed)
            warn("archive " + label + " has a damaged directory; " + std::to_string(entries.size()) +
                 " entries could be read");
    }

    bool streamEnded = false;
    size_t unreadable = 0;
    for (const ArchiveEntry& entry : entries) {
        out.directory.push_back(entry);
        ArchiveMember& member = out.members[entry.member];
        member = ArchiveMember{};
        member.kind = entry.kind;
        member.storedSize = entry.storedSize;
        if (entry.storedSize <= 0) continue; // a member with no bytes is absent
        if (streamEnded) {
            ++unreadable;
            continue;
        }
        ByteBuffer block;
        if (!readGrowing(file, static_cast<size_t>(entry.storedSize), block)) {
            // A short block means the stream has ended: this member and every
            // later one are absent.
            streamEnded = true;
            ++unreadable;
            continue;
        }
        archive::unscramble(block.data(), block.size());
        if (entry.kind == archive::kKindLzma) {
            ByteBuffer unpacked;
            if (!decodeLzmaMember(block.data(), block.size(), unpacked)) {
                warn("archive " + label + ": LZMA member \"" + entry.member +
                     "\" does not decode; it is left out");
                continue;
            }
            member.data = std::move(unpacked);
        } else {
            member.data = std::move(block);
        }
        member.present = true;
    }
    if (unreadable > 0)
        warn("archive " + label + " is truncated; " + std::to_string(unreadable) + " members are missing");
}

void readArchive(const std::string& path, ArchiveMembers& out, const ArchiveWarning& warn) {
    out.read = true;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return;
    gzbuffer(file, 256 * 1024);
    readArchiveFrom(file, path, out, warn);
    gzclose(file);
}

const ArchiveMember* ArchiveMembers::find(const std::string& name) const {
    auto it = members.find(name);
    return it != members.end() && it->second.present ? &it->second : nullptr;
}

} // namespace dp

#pragma once
// Writing packed archives (the packing tool and tests use this; the player
// only reads). Members are kept in memory until write().

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace dp {

enum class MemberPacking {
    Store,         // the bytes as they are
    Lzma,          // always LZMA-packed
    LzmaIfSmaller, // LZMA-packed only when the packed block is smaller
};

struct PackedMember {
    std::string name;           // member name
    int32_t kind = 0;           // archive::kKindStored or archive::kKindLzma
    int32_t dataSize = 0;       // the member's own size
    std::vector<uint8_t> block; // the member block, not yet scrambled
};

// LZMA properties the writer uses (the defaults of common encoders).
struct LzmaSettings {
    uint32_t lc = 3, lp = 0, pb = 2;
    uint32_t preset = 6;
    uint32_t dictSize = 0; // 0: the preset's, at most the data's size
};

// A whole LZMA member block: the 20-byte header (packed size, unpacked
// size, lc, lp, pb) and raw LZMA1 data without an end marker.
bool encodeLzmaMember(const uint8_t* data, size_t size, std::vector<uint8_t>& block, std::string& error,
                      const LzmaSettings& settings = {});

class ArchiveWriter {
public:
    // Adds a member. False with a reason when the name can't be stored (empty,
    // a NUL, the ".7ztmp" marker, too long, a duplicate) or the data is too
    // large for the format's 32-bit sizes.
    bool add(const std::string& name, const uint8_t* data, size_t size, MemberPacking packing,
             std::string& error);

    // Called while writing with the bytes written so far and the total.
    using WriteProgress = std::function<void(uint64_t written, uint64_t total)>;

    // Writes the archive to `path`, gzip-compressed when asked. False with a
    // reason on any I/O failure.
    bool write(const std::string& path, bool gzip, std::string& error,
               const WriteProgress& progress = {}) const;

    const std::vector<PackedMember>& members() const { return members_; }

    LzmaSettings lzma;

private:
    std::vector<PackedMember> members_;
    std::set<std::string> names_;
};

// The checks add() applies to a member name; empty when acceptable.
std::string memberNameProblem(const std::string& name, int32_t kind);

} // namespace dp

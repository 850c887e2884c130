#pragma once
// Builds either database over the same set of named files: loose files in a
// scratch working directory, or one archive holding them.

#include <map>
#include <memory>
#include <string>

#include "resources/archive_writer.h"
#include "resources/rz_database.h"
#include "test_support.h"

namespace dp::test {

enum class DatabaseKind { Filesystem, Packed, PackedGzip };

inline std::string kindName(DatabaseKind kind) {
    switch (kind) {
    case DatabaseKind::Filesystem:
        return "Filesystem";
    case DatabaseKind::Packed:
        return "Packed";
    case DatabaseKind::PackedGzip:
        return "PackedGzip";
    }
    return "?";
}

using Files = std::map<std::string, std::string>;

// Writes an archive of `files` (LZMA where it helps) to `path`.
inline void writeArchive(const std::string& path, const Files& files, bool gzip = false,
                         MemberPacking packing = MemberPacking::LzmaIfSmaller) {
    ArchiveWriter writer;
    for (const auto& [name, text] : files) {
        std::string error;
        ASSERT_TRUE(
            writer.add(name, reinterpret_cast<const uint8_t*>(text.data()), text.size(), packing, error))
            << error;
    }
    std::string error;
    ASSERT_TRUE(writer.write(path, gzip, error)) << error;
}

inline std::unique_ptr<RZDatabase> makeDatabase(DatabaseKind kind, const Files& files) {
    if (kind == DatabaseKind::Filesystem) {
        for (const auto& [name, text] : files)
            writeFile(name, bytesOf(text));
        return std::make_unique<RZDatabaseFilesystem>();
    }
    writeArchive("demo.dat", files, kind == DatabaseKind::PackedGzip);
    auto packed = std::make_unique<RZDatabasePackedFile>();
    EXPECT_TRUE(packed->open("demo.dat"));
    return packed;
}

} // namespace dp::test

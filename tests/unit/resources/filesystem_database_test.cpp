// What only the loose-file database does: empty files, failed handlers,
// sizes from the disk, and Windows-written names.

#include <gtest/gtest.h>

#include "database_fixture.h"
#include "platform/os/filesystem_names.h"

namespace {

using namespace dp::test;

// Each test gets a fresh scratch directory and one filesystem database over the loose files in it.
// missing collects the names that fail to load.
class FilesystemDatabase : public testing::Test {
protected:
    ScratchDirectory scratch;
    RZDatabaseFilesystem db;
    int destroyed = 0;
    std::string missing;
};

TEST_F(FilesystemDatabase, EmptyFileIsMissingAndNotCached) {
    writeFile("empty.txt", {});
    TrackedHandler handler(&destroyed);
    TrackedHandle handle;
    // A zero-byte file counts as missing: its name is reported, nothing is cached and the handler
    // is not called.
    EXPECT_FALSE(db.load("empty.txt", handler, handle, 0, missing));
    EXPECT_EQ(missing, "empty.txt");
    EXPECT_FALSE(db.isLoaded("empty.txt"));
    EXPECT_EQ(handler.calls, 0);
}

TEST_F(FilesystemDatabase, ADirectoryIsMissing) {
    std::filesystem::create_directory("folder");
    TrackedHandler handler(&destroyed);
    TrackedHandle handle;
    EXPECT_FALSE(db.load("folder", handler, handle, 0, missing));
    EXPECT_EQ(missing, "folder");
    // getSize gives 0 for a directory, just as it does for an absent file.
    EXPECT_EQ(db.getSize("folder"), 0);
}

TEST_F(FilesystemDatabase, FailedHandlerCachesNothingAndIsRetried) {
    writeFile("bad.fx", bytesOf("broken"));
    TrackedHandler failing(&destroyed, false);
    TrackedHandle handle;
    EXPECT_FALSE(db.load("bad.fx", failing, handle, 0, missing));
    // When the handler fails, missing receives only the handler's error text, not the file name.
    // No entry is cached and the handle stays unbound.
    EXPECT_EQ(missing, "(refused)"); // the handler's own words only
    EXPECT_FALSE(db.isLoaded("bad.fx"));
    EXPECT_EQ(handle.count, nullptr);

    TrackedHandler working(&destroyed);
    // Because nothing was cached, a later load with a working handler reads the file again and
    // succeeds.
    EXPECT_TRUE(db.load("bad.fx", working, handle, 0, missing));
    EXPECT_EQ(handle.object->text, "broken");
}

TEST_F(FilesystemDatabase, GetSizeReadsTheFileWithoutLoadingIt) {
    writeFile("sized.bin", Bytes(1234, 7));
    // The size comes from the file on disk, and asking for it caches nothing.
    EXPECT_EQ(db.getSize("sized.bin"), 1234);
    EXPECT_EQ(db.getSize("absent.bin"), 0);
    EXPECT_FALSE(db.isLoaded("sized.bin"));
}

TEST_F(FilesystemDatabase, ReservedOperationsReturnTrue) {
    EXPECT_TRUE(db.reserved1(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(db.reserved5(nullptr, nullptr, nullptr));
}

// Windows data sets write '\' and ignore case; each case lists files on
// disk, the name asked for and the file expected ("" = missing).
struct NameCase {
    const char* label;
    std::vector<std::string> files;
    std::string request;
    std::string expected;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label;
}

// Reuses the fixture's database and scratch directory for a table of name-resolution cases.
class WindowsNames : public FilesystemDatabase, public testing::WithParamInterface<NameCase> {};

TEST_P(WindowsNames, Resolve) {
    const NameCase& c = GetParam();
    for (const std::string& file : c.files)
        writeFile(file, bytesOf(file));
    TrackedHandler handler(&destroyed);
    TrackedHandle handle;
    // Each file holds its own on-disk name as contents, so the loaded text shows which file was
    // picked.
    bool loaded = db.load(c.request, handler, handle, 0, missing);
    if (c.expected.empty()) {
        EXPECT_FALSE(loaded);
        EXPECT_EQ(missing, c.request);
    } else {
        ASSERT_TRUE(loaded) << missing;
        EXPECT_EQ(handle.object->text, c.expected);
        // The entry is cached under the requested spelling, not under the name found on disk.
        EXPECT_TRUE(db.isLoaded(c.request)); // cached under the name as asked
    }
}

// The rows cover backslash separators, case folding in file and directory names, and an exact
// match winning. They also cover the byte-order tie-break, '.' components, and names that differ
// only in non-ASCII bytes, which are not folded. In ExactDirectoryThenFoldedFile the exact 'dir'
// is taken and nothing is looked for under 'Dir'.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsNames,
    testing::Values(
        NameCase{"Backslashes", {"data/tex/a.png"}, "data\\tex\\a.png", "data/tex/a.png"},
        NameCase{"CaseOfFile", {"data/Wall.JPG"}, "data/wall.jpg", "data/Wall.JPG"},
        NameCase{"CaseOfEveryComponent", {"Data/Tex/Wall.JPG"}, "DATA\\tex\\wALL.jpg", "Data/Tex/Wall.JPG"},
        NameCase{"ExactMatchWins", {"a/x.txt", "a/X.txt"}, "a/X.txt", "a/X.txt"},
        NameCase{"SeveralCandidatesTakeTheFirstInByteOrder", {"d/AB", "d/ab"}, "d/Ab", "d/AB"},
        NameCase{"ExactDirectoryThenFoldedFile", {"Dir/file", "dir/other"}, "dir/FILE", ""},
        NameCase{"DotComponents", {"s/t.txt"}, ".\\S\\.\\T.TXT", "s/t.txt"},
        NameCase{"NothingMatches", {"a/b.txt"}, "a/c.txt", ""},
        NameCase{"NoFolding Beyond ASCII", {"\xc3\x84.txt"}, "\xc3\xa4.txt", ""}),
    [](const testing::TestParamInfo<NameCase>& info) {
        std::string name = info.param.label;
        // Spaces are removed because gtest parameter names may hold only letters, digits and
        // underscores.
        std::erase(name, ' ');
        return name;
    });

} // namespace

// What only the packed database does: opening, the ".7ztmp" rule, empty
// members, sizes from the cache, one read per archive.

#include <gtest/gtest.h>
#include <zlib.h>

#include "database_fixture.h"
#include "resources/archive_writer.h"

namespace {

using namespace dp::test;

// Each test gets one packed database in a fresh scratch directory, and writes and opens its own
// archive.
class PackedDatabase : public testing::Test {
protected:
    ScratchDirectory scratch;
    RZDatabasePackedFile db;
    int destroyed = 0;
    std::string missing;

    // Loads a member privately through the text handler, so each call gets its own object under a
    // numbered key. Returns "<missing>" when the load fails.
    std::string text(const std::string& name) {
        RZDataHandler_Text handler;
        RZSmartPointerTyped<char> handle;
        std::string lost;
        if (!db.load(name, handler, handle, RZDatabase::kLoadPrivate, lost)) return "<missing>";
        // The returned std::string copies the C string before the handle goes out of scope.
        return handle.object;
    }
};

// Encodes text as an LZMA member block with default settings, for storing under a '.7ztmp' name.
Bytes lzmaBlock(const std::string& text) {
    Bytes block;
    std::string error;
    EXPECT_TRUE(
        dp::encodeLzmaMember(reinterpret_cast<const uint8_t*>(text.data()), text.size(), block, error));
    return block;
}

// Writes the bytes as a gzip file so that open can be tested on gzip archives.
void gzipFile(const std::string& path, const Bytes& bytes) {
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())),
              static_cast<int>(bytes.size()));
    gzclose(out);
}

// contents is not written for the "absent" row, which creates no file at all.
struct OpenCase {
    const char* label;
    Bytes contents; // empty label "absent": no file at all
    bool gzip;
    bool opens;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.label;
}

class OpenArchive : public PackedDatabase, public testing::WithParamInterface<OpenCase> {};

// open checks only the first four bytes, after gzip decompression for gzip files. A file holding
// the expected four bytes and nothing else therefore opens.
TEST_P(OpenArchive, ChecksOnlyTheMagic) {
    const OpenCase& c = GetParam();
    if (std::string(c.label) != "absent") {
        if (c.gzip)
            gzipFile("demo.dat", c.contents);
        else
            writeFile("demo.dat", c.contents);
    }
    EXPECT_EQ(db.open("demo.dat"), c.opens);
    if (c.opens) {
        // path() reports the name that was given to open.
        EXPECT_EQ(db.path(), "demo.dat");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenArchive,
                         testing::Values(OpenCase{"absent", {}, false, false},
                                         OpenCase{"empty", {}, false, false},
                                         OpenCase{"short", {0xCC, 0xBD, 0x88}, false, false},
                                         OpenCase{"wrongMagic", {0xA4, 0x88, 0xBD, 0xCC}, false, false},
                                         OpenCase{"magicOnly", {0xCC, 0xBD, 0x88, 0xA4}, false, true},
                                         OpenCase{"gzipMagicOnly", {0xCC, 0xBD, 0x88, 0xA4}, true, true},
                                         OpenCase{"gzipWrongMagic", {1, 2, 3, 4}, true, false}),
                         [](const testing::TestParamInfo<OpenCase>& info) {
                             return std::string(info.param.label);
                         });

// A '.7ztmp' in a member name marks LZMA data. Lookup uses the name cut at the first marker, with
// anything after it dropped, and the full marked name is not found.
TEST_F(PackedDatabase, LzmaMarkerInEntryNames) {
    writeFile("demo.dat", archiveOf({{"plain.txt", bytesOf("stored")},
                                     {"packed.txt.7ztmp", lzmaBlock("unpacked text")},
                                     {"more.txt.7ztmpXYZ", lzmaBlock("tail dropped")},
                                     {"twice.7ztmp.7ztmp", lzmaBlock("first marker")}}));
    ASSERT_TRUE(db.open("demo.dat"));
    EXPECT_EQ(text("plain.txt"), "stored");
    EXPECT_EQ(text("packed.txt"), "unpacked text");
    EXPECT_EQ(text("packed.txt.7ztmp"), "<missing>");
    EXPECT_EQ(text("more.txt"), "tail dropped");
    EXPECT_EQ(text("twice"), "first marker");
    // memberNames lists names in archive order with the marker part removed.
    EXPECT_EQ(db.memberNames(), (std::vector<std::string>{"plain.txt", "packed.txt", "more.txt", "twice"}));
}

TEST_F(PackedDatabase, ZeroSizeMembersAreMissingAndDoNotDisturbTheRest) {
    writeFile("demo.dat", archiveOf({{"empty", {}}, {"after", bytesOf("fine")}}));
    ASSERT_TRUE(db.open("demo.dat"));
    TrackedHandler handler(&destroyed);
    TrackedHandle handle;
    // A zero-size member loads as missing, and the member after it still reads correctly.
    EXPECT_FALSE(db.load("empty", handler, handle, 0, missing));
    EXPECT_EQ(missing, "empty");
    EXPECT_EQ(text("after"), "fine");
}

TEST_F(PackedDatabase, LzmaMemberThatUnpacksToNothingIsPresentAndEmpty) {
    writeFile("demo.dat", archiveOf({{"nothing.7ztmp", lzmaBlock("")}}));
    ASSERT_TRUE(db.open("demo.dat"));
    // An LZMA member that unpacks to zero bytes is found and gives an empty string, unlike a
    // zero-size stored member.
    EXPECT_EQ(text("nothing"), "");
}

TEST_F(PackedDatabase, GetSizeComesFromTheCacheEntry) {
    writeArchive("demo.dat", {{"splash.jpg", std::string(3000, 'j')}});
    ASSERT_TRUE(db.open("demo.dat"));
    // getSize reads the cache entry, so a member that was never loaded reports 0 even though it
    // holds 3000 bytes.
    EXPECT_EQ(db.getSize("splash.jpg"), 0); // never loaded
    RZDataHandler_Raw raw;
    RZSmartPointer<char*, NullDestruct<char*>> handle;
    ASSERT_TRUE(db.load("splash.jpg", raw, handle, 0, missing));
    EXPECT_EQ(db.getSize("splash.jpg"), 3000);
    EXPECT_EQ(raw.bufferSize, 3000);
    EXPECT_EQ(handle.bytes()[2999], 'j');
    // NullDestruct handles leave the raw buffer alone, so the test frees it itself.
    delete[] raw.buffer; // raw buffers are never freed by their handles
}

TEST_F(PackedDatabase, FailedHandlerStillCachesTheEntry) {
    writeArchive("demo.dat", {{"bad.fx", "broken"}});
    ASSERT_TRUE(db.open("demo.dat"));
    TrackedHandler failing(&destroyed, false);
    TrackedHandle first, second;
    EXPECT_FALSE(db.load("bad.fx", failing, first, 0, missing));
    // Unlike the filesystem database, a failed handler still leaves a cached entry here, with a
    // null object and a bound count.
    EXPECT_TRUE(db.isLoaded("bad.fx"));
    EXPECT_EQ(first.object, nullptr);
    ASSERT_NE(first.count, nullptr);
    // Later requests get the cached (null) object without another try; an
    // empty handle "sharing" a null object stays as it is.
    EXPECT_TRUE(db.load("bad.fx", failing, second, 0, missing));
    EXPECT_EQ(failing.calls, 1);
    EXPECT_EQ(second.object, nullptr);
    EXPECT_EQ(db.findEntry("bad.fx")->refCount, 2);
}

TEST_F(PackedDatabase, TheArchiveIsReadOnceAtTheFirstLoad) {
    writeArchive("demo.dat", {{"a", "first"}, {"b", "first b"}});
    ASSERT_TRUE(db.open("demo.dat"));
    EXPECT_EQ(text("a"), "first");
    writeArchive("demo.dat", {{"a", "second"}, {"b", "second b"}, {"c", "new"}});
    // The archive is read once, at the first load, and kept. Rewriting the file afterwards changes
    // nothing, and the new member c stays missing.
    EXPECT_EQ(text("b"), "first b");
    EXPECT_EQ(text("c"), "<missing>");
}

TEST_F(PackedDatabase, AFailedReadIsNotRetried) {
    writeArchive("demo.dat", {{"a", "x"}});
    ASSERT_TRUE(db.open("demo.dat"));
    // The archive is removed after open, so the first load's read fails. That failure is kept, and
    // the restored file is not read.
    std::filesystem::remove("demo.dat");
    EXPECT_EQ(text("a"), "<missing>");
    writeArchive("demo.dat", {{"a", "x"}});
    EXPECT_EQ(text("a"), "<missing>");
}

TEST_F(PackedDatabase, LoadWithoutOpenFindsNothing) {
    // Without open there is no archive, so every name is missing.
    EXPECT_EQ(text("anything"), "<missing>");
}

TEST_F(PackedDatabase, BackslashNamesAreExact) {
    writeArchive("demo.dat", {{"tex\\Wall.jpg", "w"}});
    ASSERT_TRUE(db.open("demo.dat"));
    // Packed names are matched byte for byte, with no backslash translation and no case folding,
    // unlike the filesystem database.
    EXPECT_EQ(text("tex\\Wall.jpg"), "w");
    EXPECT_EQ(text("tex/Wall.jpg"), "<missing>");
    EXPECT_EQ(text("tex\\wall.jpg"), "<missing>");
}

TEST_F(PackedDatabase, EachDatabaseKeepsItsOwnMembersAndCounter) {
    writeArchive("one.dat", {{"n", "one"}});
    writeArchive("two.dat", {{"n", "two"}});
    RZDatabasePackedFile other;
    ASSERT_TRUE(db.open("one.dat"));
    ASSERT_TRUE(other.open("two.dat"));
    EXPECT_EQ(text("n"), "one");
    RZDataHandler_Text handler;
    RZSmartPointerTyped<char> handle;
    ASSERT_TRUE(other.load("n", handler, handle, RZDatabase::kLoadPrivate, missing));
    EXPECT_STREQ(handle.object, "two");
    // Private numbering is per database: other starts at n_0 even though db has already made its
    // own private n entry.
    EXPECT_TRUE(other.isLoaded("n_0"));
}

} // namespace

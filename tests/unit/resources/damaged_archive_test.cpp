// Damaged, truncated and hostile archives: the reader never crashes, never
// reserves memory for sizes the file does not back, and leaves out exactly
// the members it could not read.

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <set>

#include "database_fixture.h"
#include "resources/archive_reader.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Defined only under AddressSanitizer, where allocation hooks are available.
#define DP_TRACK_ALLOCATIONS 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace {

using namespace dp::test;

// The largest single allocation while a reader runs (with AddressSanitizer).
struct AllocationWatch {
    // Only allocations made while a watch is alive are recorded.
    static inline bool active = false;
    static inline size_t largest = 0;
#ifdef DP_TRACK_ALLOCATIONS
    // Keeps the size of the largest allocation seen while the watch is active.
    static void onMalloc(const volatile void*, size_t size) {
        if (active && size > largest) largest = size;
    }
    static void onFree(const volatile void*) {}
    AllocationWatch() {
        // The function-local static installs the hooks once per process, however many watches are
        // made.
        static bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
        (void)installed;
        largest = 0;
        active = true;
    }
#else
    // Without the sanitizer nothing is recorded, so largest stays 0, the upper limit holds
    // trivially, and the lower-limit check is compiled out.
    AllocationWatch() {
        largest = 0;
    }
#endif
    ~AllocationWatch() {
        active = false;
    }
};

const std::string kAlpha = "alpha";
// Repeated text, packed as the LZMA member B.
const std::string kBravo = "bravo bravo bravo bravo bravo bravo";
const std::string kCharlie = "charlie";

// A failed encoding fails the calling test but still returns whatever block there is.
Bytes lzma(const std::string& text) {
    Bytes block;
    std::string error;
    EXPECT_TRUE(
        dp::encodeLzmaMember(reinterpret_cast<const uint8_t*>(text.data()), text.size(), block, error));
    return block;
}

// A stored, an LZMA-packed and another stored member.
std::vector<RawEntry> intactEntries() {
    // The ".7ztmp" name is what marks B as packed; the reader lists it as "B".
    return {{"A", bytesOf(kAlpha)}, {"B.7ztmp", lzma(kBravo)}, {"C", bytesOf(kCharlie)}};
}

// Builds an archive whose header count and directory size can disagree with the entries; the
// directory and each block are scrambled separately, as an intact archive's are.
Bytes withHeader(const std::vector<RawEntry>& entries, int32_t count, int32_t directorySize) {
    Bytes directory = directoryOf(entries);
    Bytes out;
    put32(out, dp::archive::kMagic);
    put32(out, static_cast<uint32_t>(count));
    put32(out, static_cast<uint32_t>(directorySize));
    Bytes sd = scrambled(directory);
    out.insert(out.end(), sd.begin(), sd.end());
    for (const RawEntry& e : entries) {
        Bytes sb = scrambled(e.block);
        out.insert(out.end(), sb.begin(), sb.end());
    }
    return out;
}

// Overwrites one little-endian 32-bit field at offset in B's LZMA block, leaving A and C intact.
Bytes withLzmaField(size_t offset, uint32_t value) {
    auto entries = intactEntries();
    dp::archive::writeLE32(entries[1].block.data() + offset, value);
    return archiveOf(entries);
}

size_t blockStart(const std::vector<RawEntry>& entries, size_t index) {
    // The 12 header bytes are the magic, the count and the directory size, 4 bytes each, followed
    // by the directory and then the blocks in order.
    size_t at = 12 + directoryOf(entries).size();
    for (size_t i = 0; i < index; ++i)
        at += entries[i].block.size();
    return at;
}

Bytes gzipped(const Bytes& plain) {
    uLongf size = compressBound(plain.size()) + 64;
    Bytes out(size);
    z_stream s{};
    // A window-bits value of 15 + 16 makes zlib write a gzip wrapper; the 64 extra bytes leave
    // room for its header and trailer.
    deflateInit2(&s, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    s.next_in = const_cast<Bytef*>(plain.data());
    s.avail_in = static_cast<uInt>(plain.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    // One Z_FINISH call does it all, since the output buffer covers the bound for the whole input.
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

struct DamageCase {
    const char* label;
    std::function<Bytes()> build;
    // Name to expected contents; any name missing here must be missing from the read result,
    // except N.
    std::map<std::string, std::string> present; // everything else is absent
    // When true, exactly one warning must name "B" in quotes; otherwise none may.
    bool warnsAboutB = false;                   // an LZMA failure naming "B"
};

const std::vector<DamageCase>& damageCases() {
    static const std::vector<DamageCase> cases = {
        {"Intact",
         [] { return archiveOf(intactEntries()); },
         {{"A", kAlpha}, {"B", kBravo}, {"C", kCharlie}}},
        {"IntactGzip",
         [] { return gzipped(archiveOf(intactEntries())); },
         {{"A", kAlpha}, {"B", kBravo}, {"C", kCharlie}}},
        {"TrailingGarbage",
         [] {
             Bytes b = archiveOf(intactEntries());
             b.insert(b.end(), 100, 0xEE);
             return b;
         },
         {{"A", kAlpha}, {"B", kBravo}, {"C", kCharlie}}},
        {"CountLargerThanDirectory",
         [] {
             // A count of 1000 against a directory of three entries still yields all three
             // members.
             return withHeader(intactEntries(), 1000,
                               static_cast<int32_t>(directoryOf(intactEntries()).size()));
         },
         {{"A", kAlpha}, {"B", kBravo}, {"C", kCharlie}}},
        {"CountHuge",
         [] {
             return withHeader(intactEntries(), 0x7FFFFFFF,
                               static_cast<int32_t>(directoryOf(intactEntries()).size()));
         },
         {{"A", kAlpha}, {"B", kBravo}, {"C", kCharlie}}},
        {"CountSmallerThanDirectory",
         [] {
             auto entries = intactEntries();
             // A count of 1 stops after A's entry, so B and C are left out.
             Bytes b = withHeader(entries, 1, static_cast<int32_t>(directoryOf(entries).size()));
             return b;
         },
         {{"A", kAlpha}}},
        {"CountNegative",
         [] {
             return withHeader(intactEntries(), -3,
                               static_cast<int32_t>(directoryOf(intactEntries()).size()));
         },
         {}},
        {"CountZero",
         [] {
             return withHeader(intactEntries(), 0, static_cast<int32_t>(directoryOf(intactEntries()).size()));
         },
         {}},
        {"DirectorySizeHuge", [] { return withHeader(intactEntries(), 3, 0x7FFFFFFF); }, {}},
        {"DirectorySizeNegative", [] { return withHeader(intactEntries(), 3, -100); }, {}},
        {"HeaderCutShort",
         [] {
             Bytes b = archiveOf(intactEntries());
             // Eight bytes are fewer than the 12-byte header.
             b.resize(8);
             return b;
         },
         {}},
        {"NameWithoutNul",
         [] {
             Bytes directory = directoryOf({{"A", bytesOf(kAlpha)}});
             // A trailing name "CCC" with no NUL after it, under a count of 2.
             directory.insert(directory.end(), {'C', 'C', 'C'});
             Bytes out;
             put32(out, dp::archive::kMagic);
             put32(out, 2);
             put32(out, static_cast<uint32_t>(directory.size()));
             Bytes sd = scrambled(directory), sa = scrambled(bytesOf(kAlpha));
             out.insert(out.end(), sd.begin(), sd.end());
             out.insert(out.end(), sa.begin(), sa.end());
             return out;
         },
         {{"A", kAlpha}}},
        {"EntryWithoutItsSize",
         [] {
             Bytes directory = directoryOf({{"A", bytesOf(kAlpha)}});
             // 'B' and its NUL followed by only two more bytes, so B's entry ends before its size.
             directory.insert(directory.end(), {'B', 0, 1, 0});
             Bytes out;
             put32(out, dp::archive::kMagic);
             put32(out, 2);
             put32(out, static_cast<uint32_t>(directory.size()));
             Bytes sd = scrambled(directory), sa = scrambled(bytesOf(kAlpha));
             out.insert(out.end(), sd.begin(), sd.end());
             out.insert(out.end(), sa.begin(), sa.end());
             return out;
         },
         {{"A", kAlpha}}},
        {"LastMemberPastTheEnd",
         [] {
             auto entries = intactEntries();
             // C claims 1000 more bytes than the file holds, so C is dropped and A and B are still
             // read.
             entries[2].storedSize = static_cast<int64_t>(kCharlie.size()) + 1000;
             return archiveOf(entries);
         },
         {{"A", kAlpha}, {"B", kBravo}}},
        {"MiddleMemberHugeSize",
         [] {
             auto entries = intactEntries();
             // B's huge size also pushes C's offset past the end, so only A survives.
             entries[1].storedSize = 0x7FFFFFFF;
             return archiveOf(entries);
         },
         {{"A", kAlpha}}},
        {"MemberSizeNegative",
         [] {
             auto entries = intactEntries();
             // C's size is written as 0xFFFFFFFB; C is dropped, while A and B before it are read.
             entries[2].storedSize = 0xFFFFFFFB;
             return archiveOf(entries);
         },
         {{"A", kAlpha}, {"B", kBravo}}},
        {"FileCutInsideAMember",
         [] {
             auto entries = intactEntries();
             Bytes b = archiveOf(entries);
             // The cut falls 10 bytes into B's block, so B and C are both lost.
             b.resize(blockStart(entries, 1) + 10);
             return b;
         },
         {{"A", kAlpha}}},
        {"GzipCutInsideAMember",
         [] {
             // Enough incompressible bytes after A that a cut lands in them.
             auto entries = intactEntries();
             // Pseudo-random bytes, taken from the high byte of a linear congruential generator,
             // barely compress, so half the gzip stream ends inside N; N itself is not checked.
             Bytes noise(200000);
             uint32_t x = 12345;
             for (uint8_t& v : noise)
                 v = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
             entries.insert(entries.begin() + 1, RawEntry{"N", noise});
             Bytes g = gzipped(archiveOf(entries));
             g.resize(g.size() / 2);
             return g;
         },
         {{"A", kAlpha}}},
        {"LzmaPackedSizePastTheBlock",
         [] { return withLzmaField(0, static_cast<uint32_t>(lzma(kBravo).size() - 19)); },
         {{"A", kAlpha}, {"C", kCharlie}},
         true},
        {"LzmaPackedSizeNegative",
         [] { return withLzmaField(0, 0xFFFFFFFF); },
         {{"A", kAlpha}, {"C", kCharlie}},
         true},
        {"LzmaUnpackedSizeTooLarge",
         [] { return withLzmaField(4, static_cast<uint32_t>(kBravo.size() + 100)); },
         {{"A", kAlpha}, {"C", kCharlie}},
         true},
        {"LzmaUnpackedSizeHuge",
         [] { return withLzmaField(4, 0x7FFFFFFF); },
         {{"A", kAlpha}, {"C", kCharlie}},
         true},
        {"LzmaLiteralContextOutOfRange",
         [] { return withLzmaField(8, 9); },
         {{"A", kAlpha}, {"C", kCharlie}},
         true},
        {"LzmaPositionBitsOutOfRange",
         [] { return withLzmaField(16, 0x80000000u); },
         {{"A", kAlpha}, {"C", kCharlie}},
         true},
        {"LzmaDataGarbage",
         [] {
             auto entries = intactEntries();
             // Everything after the LZMA header is overwritten with a descending byte pattern.
             for (size_t i = dp::archive::kLzmaHeaderSize; i < entries[1].block.size(); ++i)
                 entries[1].block[i] = static_cast<uint8_t>(0xFF - i);
             return archiveOf(entries);
         },
         {{"A", kAlpha}, {"C", kCharlie}},
         true},
        {"LzmaBlockShorterThanItsHeader",
         [] {
             auto entries = intactEntries();
             // Ten bytes, shorter than the LZMA header.
             entries[1].block.resize(10);
             return archiveOf(entries);
         },
         {{"A", kAlpha}, {"C", kCharlie}},
         true},
        {"DuplicateNamesLaterWins",
         [] {
             // A appears twice, and the later "alpha" must replace the earlier "first".
             return archiveOf({{"A", bytesOf("first")}, {"C", bytesOf(kCharlie)}, {"A", bytesOf(kAlpha)}});
         },
         {{"A", kAlpha}, {"C", kCharlie}}},
    };
    return cases;
}

// Makes failure messages show the case label and not the raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.label;
}

class DamagedArchive : public testing::TestWithParam<DamageCase> {
protected:
    ScratchDirectory scratch;
};

TEST_P(DamagedArchive, ReadsWhatIsThereAndNothingElse) {
    const DamageCase& c = GetParam();
    // Each case's bytes go into a fresh scratch directory.
    writeFile("demo.dat", c.build());

    dp::ArchiveMembers members;
    std::vector<std::string> warnings;
    size_t largest = 0;
    {
        AllocationWatch watch;
        dp::readArchive("demo.dat", members, [&](const std::string& w) { warnings.push_back(w); });
        // Read inside the scope, before the watch's destructor switches recording off.
        largest = AllocationWatch::largest;
    }
    // Nothing the reader did asked for memory the file does not back: the
    // biggest buffers are the gzip reader's own (512 KiB for output).
    EXPECT_LE(largest, size_t{512} << 10);
#ifdef DP_TRACK_ALLOCATIONS
    // Guards against hooks that never fire, which would make the upper limit pass for nothing.
    EXPECT_GT(largest, 0u); // the watch saw the reader's allocations
#endif

    for (const char* name : {"A", "B", "C", "N"}) {
        const dp::ArchiveMember* member = members.find(name);
        auto expected = c.present.find(name);
        if (expected == c.present.end()) {
            // N is only present in the gzip cut case, and whether it survives is not checked.
            if (std::string(name) != "N") {
                EXPECT_EQ(member, nullptr) << name;
            }
            continue;
        }
        ASSERT_NE(member, nullptr) << name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(member->data.data()), member->data.size()),
                  expected->second);
    }
    // Counts the warnings that name B in quotes; the undecodable member must be reported exactly
    // once.
    size_t namingB = 0;
    for (const std::string& w : warnings)
        namingB += w.find("\"B\"") != std::string::npos;
    EXPECT_EQ(namingB, c.warnsAboutB ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedArchive, testing::ValuesIn(damageCases()),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                             // The labels become the test names, so they must stay unique and use
                             // only letters, digits and underscores.
                             return std::string(info.param.label);
                         });

// Through the database: the undecodable member is reported once on standard
// error and is missing; its neighbours load.
TEST(DamagedArchiveDatabase, UndecodableMemberWarnsOnceAndIsMissing) {
    ScratchDirectory scratch;
    // B's unpacked size is raised by 100 over its real length, which makes B undecodable.
    writeFile("demo.dat", withLzmaField(4, static_cast<uint32_t>(kBravo.size() + 100)));
    RZDatabasePackedFile db;
    ASSERT_TRUE(db.open("demo.dat"));
    RZDataHandler_Text handler;
    RZSmartPointerTyped<char> a, b;
    std::string missing;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(db.load("A", handler, a, 0, missing));
    // The failed load of B fills in the missing name, while the load of A before it succeeds.
    EXPECT_FALSE(db.load("B", handler, b, 0, missing));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(missing, "B");
    // One warning line on standard error, naming B.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("\"B\""), std::string::npos) << err;
}

} // namespace

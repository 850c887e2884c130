/*
 * Drives the demopack command-line tool end to end through the shell and checks its archives
 * against the player's own reader. Each test gets a fresh temporary folder from the Demopack
 * fixture; run() builds a quoted command line, sends stdout and stderr to files in that folder and
 * reads them back. A parameterised round trip packs a generated tree under several option sets. It
 * then compares the tool's list output, its extracted files and the members loaded through
 * RZDatabasePackedFile with the source bytes. Further tests cover gzip output, an archive written
 * inside the packed folder, hand-built archives with escaping member names, and each failure
 * path's exit code and message.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "resources/archive_format.h"
#include "resources/rz_database.h"

namespace fs = std::filesystem;

namespace {

// Result of one tool run; exitCode stays -1 when the process did not exit normally, for example
// when a signal killed it.
struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};

// Reads a whole file as raw bytes; a missing file gives an empty string, because the unopened
// stream supplies nothing to copy.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the bytes exactly and creates any missing parent folders first, so nested member paths
// such as deep/a/b/c can be written directly.
void spit(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Wraps an argument in single quotes for the shell and turns each embedded quote into '\'' (close,
// escaped quote, reopen). For example, a'b becomes 'a'\''b', and a name like "with space.wav"
// stays one argument.
std::string quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class Demopack : public testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place and needs a writable buffer, hence the
        // string's data() rather than a literal.
        std::string pattern = (fs::temp_directory_path() / "dp-demopack-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps cleanup from throwing when removal fails.
        fs::remove_all(dir, ec);
    }

    // Runs DEMOPACK_PATH with the given arguments. The output files sit directly in the scratch
    // folder, outside the packed "in" folder, and each call overwrites them, so each ToolRun is
    // read back before the next run starts.
    ToolRun run(const std::vector<std::string>& args) {
        std::string command = quote(DEMOPACK_PATH);
        for (const std::string& a : args)
            command += " " + quote(a);
        const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        // stdin comes from /dev/null, so the tool can never block waiting for input.
        command += " >" + quote(out.string()) + " 2>" + quote(err.string()) + " </dev/null";
        int status = std::system(command.c_str());
        ToolRun r;
        // WIFEXITED filters out deaths by signal, which are reported as -1 instead of a status.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    // A small tree with the awkward cases: nested folders, binary and text,
    // an empty file, spaces, names differing only in case.
    std::map<std::string, std::string> makeTree(const fs::path& root) {
        // Makes 70000 bytes from a linear congruential generator seeded with 99, keeping the top
        // byte of each 32-bit state. The sequence is the same on every run and does not compress,
        // so this member must stay stored.
        std::string noise(70000, '\0');
        uint32_t x = 99;
        for (char& c : noise)
            c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
        // 3000 short CRLF lines whose numbers repeat every 17 lines, so the text compresses very
        // well; lzma is expected to pack it under the default and --lzma options.
        std::string text;
        for (int i = 0; i < 3000; ++i)
            text += "line " + std::to_string(i % 17) + " of the scriplet\r\n";
        // Keys are slash-separated member names relative to the tree root and double as the
        // expected archive contents. Noise.bin and noise.bin differ only in case and in length
        // (70000 versus 1000 bytes).
        std::map<std::string, std::string> files = {
            {"main.demo", "version 3\r\nscene intro\r\n"},
            {"scripts/intro.as", text},
            {"textures/Noise.bin", noise},
            {"textures/noise.bin", noise.substr(0, 1000)},
            {"sounds/with space.wav", std::string(5000, 'w')},
            {"deep/a/b/c/empty.txt", ""},
        };
        for (const auto& [name, bytes] : files)
            spit(root / name, bytes);
        return files;
    }
};

// One parsed line of "list" output; the -1 defaults never survive, since only complete lines are
// stored.
struct ListedMember {
    std::string kind;
    long storedSize = -1, dataSize = -1;
};

// Splits each line of list output on tabs and keeps only lines with exactly four fields, read as
// name, kind, stored size and data size. Other lines, such as headers, are skipped, and when a
// name repeats, its last line wins.
std::map<std::string, ListedMember> parseList(const std::string& out) {
    std::map<std::string, ListedMember> listed;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
            fields.push_back(field);
        if (fields.size() != 4) continue;
        listed[fields[0]] = {fields[1], std::stol(fields[2]), std::stol(fields[3])};
    }
    return listed;
}

// Loads members through the player's database as a plain copy.
class CopyHandler : public RZDataHandler {
public:
    // Copies the member's bytes into a newly allocated std::string handed back through object;
    // size arrives as int32_t and is cast to size_t, so it is expected to be non-negative.
    bool load(const void* data, int32_t size, void*& object, std::string&) override {
        object = new std::string(static_cast<const char*>(data), static_cast<size_t>(size));
        return true;
    }
    // Reports success without writing anything; only loading is exercised here.
    bool save(void*, int32_t, void*&, int32_t&, void*) override { return true; }
};
using CopyHandle = RZSmartPointer<std::string, DeleteDestruct<std::string>>;

struct RoundTripCase {
    const char* label;
    // Extra create options, inserted between "-o archive" and the input folder.
    std::vector<std::string> flags;
    // Expected kind of scripts/intro.as in the listing: "lzma" when true, "stored" otherwise.
    bool expectLzma;
    // Set when --backslash is passed; listed and loaded member names then use '\' where the tree
    // uses '/'.
    bool backslash;
};

// Lets gtest print a case by its label instead of raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.label;
}

class DemopackRoundTrip : public Demopack, public testing::WithParamInterface<RoundTripCase> {};

TEST_P(DemopackRoundTrip, CreateListExtractAndLoad) {
    const RoundTripCase& c = GetParam();
    auto files = makeTree(dir / "in");
    const std::string archive = (dir / "demo.dat").string();

    std::vector<std::string> args = {"create", "-o", archive};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.push_back((dir / "in").string());
    ToolRun created = run(args);
    ASSERT_EQ(created.exitCode, 0) << created.err;
    // The empty file must be named in stderr, since the database later treats an empty member as
    // missing.
    EXPECT_NE(created.err.find("empty.txt"), std::string::npos); // warned: reads as missing

    // Maps a tree path to the name stored in the archive; for example, scripts/intro.as becomes
    // scripts\intro.as in the backslash case.
    auto memberName = [&](std::string name) {
        if (c.backslash) std::replace(name.begin(), name.end(), '/', '\\');
        return name;
    };

    ToolRun listedRun = run({"list", archive});
    ASSERT_EQ(listedRun.exitCode, 0) << listedRun.err;
    auto listed = parseList(listedRun.out);
    ASSERT_EQ(listed.size(), files.size()) << listedRun.out;
    for (const auto& [name, bytes] : files) {
        auto it = listed.find(memberName(name));
        ASSERT_NE(it, listed.end()) << name;
        // Every member must record its original length. The stored size must then equal that
        // length for "stored" and be smaller for any packed kind.
        EXPECT_EQ(it->second.dataSize, static_cast<long>(bytes.size())) << name;
        if (it->second.kind == "stored") {
            EXPECT_EQ(it->second.storedSize, static_cast<long>(bytes.size())) << name;
        } else
            EXPECT_LT(it->second.storedSize, static_cast<long>(bytes.size()))
                << name; // packed only when smaller
    }
    EXPECT_EQ(listed[memberName("scripts/intro.as")].kind, c.expectLzma ? "lzma" : "stored");
    EXPECT_EQ(listed[memberName("textures/Noise.bin")].kind, "stored"); // noise does not shrink

    // Extraction writes real folders with '/' even for the backslash archive, so the tree path is
    // used as is.
    ToolRun extracted = run({"extract", archive, "-o", (dir / "out").string()});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(slurp(dir / "out" / name), bytes) << name;

    // Reads the archive through the player's own database rather than the tool, so the format is
    // checked from the reading side independently.
    RZDatabasePackedFile db;
    ASSERT_TRUE(db.open(archive));
    for (const auto& [name, bytes] : files) {
        CopyHandler handler;
        CopyHandle handle;
        std::string missing;
        bool loaded = db.load(memberName(name), handler, handle, 0, missing);
        if (bytes.empty()) {
            EXPECT_FALSE(loaded) << name; // empty members read as missing
            continue;
        }
        // On failure the message includes whatever load left in missing.
        ASSERT_TRUE(loaded) << name << " missing: " << missing;
        // handle.object points at the string that CopyHandler allocated.
        EXPECT_EQ(*handle.object, bytes) << name;
        EXPECT_EQ(db.getSize(memberName(name)), static_cast<int32_t>(bytes.size()));
    }
}

// The name generator turns each label into the test name suffix, for example .../Default, so
// labels must stay unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, DemopackRoundTrip,
    testing::Values(RoundTripCase{"Default", {}, true, false},
                    RoundTripCase{"Store", {"--store"}, false, false},
                    RoundTripCase{"Lzma", {"--lzma"}, true, false},
                    RoundTripCase{"LzmaGzip", {"--lzma", "--gzip"}, true, false},
                    RoundTripCase{"StoreGzipBackslash", {"--store", "--gzip", "--backslash"}, false, true}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.label); });

TEST_F(Demopack, GzipOptionWritesAGzipFile) {
    makeTree(dir / "in");
    ASSERT_EQ(run({"create", "-o", (dir / "a.dat").string(), "--gzip", (dir / "in").string()}).exitCode, 0);
    std::string bytes = slurp(dir / "a.dat");
    ASSERT_GE(bytes.size(), 2u);
    // 0x1F 0x8B is the gzip signature, so the whole archive file must be gzip-wrapped.
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x1F);
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0x8B);
}

TEST_F(Demopack, AnArchiveInsideThePackedFolderDoesNotPackItself) {
    spit(dir / "in" / "a.txt", "a");
    const std::string archive = (dir / "in" / "demo.dat").string();
    ASSERT_EQ(run({"create", "-o", archive, (dir / "in").string()}).exitCode, 0);
    // The second create runs with demo.dat already inside the input folder. The listing must still
    // hold only a.txt, so the tool must leave its own output file out of the archive rather than
    // packing the earlier one.
    ASSERT_EQ(run({"create", "-o", archive, (dir / "in").string()}).exitCode, 0);
    auto listed = parseList(run({"list", archive}).out);
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.count("a.txt"), 1u);
}

// Member names that would land outside the output folder are refused; the
// others are still written and the exit code reports the refusal.
TEST_F(Demopack, ExtractRefusesEscapingNames) {
    // Built by hand: demopack itself never writes such names.
    std::vector<std::pair<std::string, std::string>> members = {
        {"good.txt", "fine"},   {"../evil.txt", "x"},   {"/tmp/abs.txt", "x"}, {"a/../../evil2.txt", "x"},
        {"..\\evil3.txt", "x"}, {"C:\\evil4.txt", "x"}, {"sub/./ok.txt", "ok"}};
    // Builds the archive format by hand. It starts with a 12-byte header of three little-endian
    // 32-bit values: kMagic, the member count and the directory's byte length. The directory
    // follows, holding each name with a terminating NUL and a 32-bit little-endian size. The
    // member blocks come last, in directory order.
    std::string directory, blocks;
    for (const auto& [name, bytes] : members) {
        directory += name;
        directory.push_back('\0');
        uint8_t size[4];
        dp::archive::writeLE32(size, static_cast<uint32_t>(bytes.size()));
        directory.append(reinterpret_cast<char*>(size), 4);
        std::string block = bytes;
        // Each block is scrambled on its own, while the directory is scrambled as one run after
        // every entry has been appended.
        dp::archive::scramble(reinterpret_cast<uint8_t*>(block.data()), block.size());
        blocks += block;
    }
    dp::archive::scramble(reinterpret_cast<uint8_t*>(directory.data()), directory.size());
    std::string header(12, '\0');
    dp::archive::writeLE32(reinterpret_cast<uint8_t*>(header.data()), dp::archive::kMagic);
    dp::archive::writeLE32(reinterpret_cast<uint8_t*>(header.data()) + 4,
                           static_cast<uint32_t>(members.size()));
    dp::archive::writeLE32(reinterpret_cast<uint8_t*>(header.data()) + 8,
                           static_cast<uint32_t>(directory.size()));
    spit(dir / "hostile.dat", header + directory + blocks);

    // Extracting into x/out puts the traversal targets at known places: ../evil.txt would reach x,
    // and a/../../evil2.txt would reach the scratch folder itself.
    ToolRun r = run({"extract", (dir / "hostile.dat").string(), "-o", (dir / "x" / "out").string()});
    // The nonzero exit code reports the refusals even though the good members are written.
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(slurp(dir / "x" / "out" / "good.txt"), "fine");
    // sub/./ok.txt stays inside the output folder, so it is accepted and written as sub/ok.txt.
    EXPECT_EQ(slurp(dir / "x" / "out" / "sub" / "ok.txt"), "ok");
    EXPECT_FALSE(fs::exists(dir / "x" / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir / "evil2.txt"));
    EXPECT_FALSE(fs::exists(dir / "x" / "evil3.txt"));
    // Every refused name must be quoted in stderr.
    for (const char* name :
         {"../evil.txt", "/tmp/abs.txt", "a/../../evil2.txt", "..\\evil3.txt", "C:\\evil4.txt"})
        EXPECT_NE(r.err.find(name), std::string::npos) << name << "\n" << r.err;
}

// One invocation that must fail, and a fragment its stderr must contain.
struct FailureCase {
    const char* label;
    std::vector<std::string> args; // "@" stands for the scratch folder
    const char* messagePart;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.label;
}

class DemopackFailures : public Demopack, public testing::WithParamInterface<FailureCase> {};

TEST_P(DemopackFailures, ExitNonZeroWithAMessage) {
    // Every case draws on the same prepared inputs: a valid source folder, a file that is not an
    // archive, and a truncated one.
    spit(dir / "in" / "a.txt", "hello hello hello hello hello hello");
    spit(dir / "notarchive.dat", "this is not an archive");
    // Twelve header bytes followed by only "tiny"; ListTruncatedArchive expects this file to be
    // reported as a damaged directory.
    spit(dir / "short.dat", std::string("\xCC\xBD\x88\xA4\x02\x00\x00\x00\x40\x00\x00\x00", 12) + "tiny");
    std::vector<std::string> args;
    for (std::string a : GetParam().args) {
        // rfind at position 0 is a prefix test; "@/in" becomes the scratch folder path followed by
        // "/in".
        if (a.rfind("@", 0) == 0) a = dir.string() + a.substr(1);
        args.push_back(a);
    }
    ToolRun r = run(args);
    EXPECT_NE(r.exitCode, 0);
    // The fragment may appear anywhere in stderr, so the wording around it is free to change.
    EXPECT_NE(r.err.find(GetParam().messagePart), std::string::npos) << r.err;
}

// CreateStoreAndLzma requires the two compression choices to be refused together. The LzmaGzip and
// StoreGzipBackslash round trips show that gzip combines with either one.
INSTANTIATE_TEST_SUITE_P(
    Cases, DemopackFailures,
    testing::Values(
        FailureCase{"NoCommand", {}, "subcommand"},
        FailureCase{"UnknownCommand", {"pack", "@/in"}, "subcommand"},
        FailureCase{"CreateWithoutOutput", {"create", "@/in"}, "--output"},
        FailureCase{
            "CreateStoreAndLzma", {"create", "-o", "@/x.dat", "--store", "--lzma", "@/in"}, "excludes"},
        FailureCase{"CreateFromMissingFolder", {"create", "-o", "@/x.dat", "@/nothing"}, "not a directory"},
        FailureCase{"CreateIntoMissingFolder", {"create", "-o", "@/no/such/x.dat", "@/in"}, "cannot create"},
        FailureCase{"ListMissingFile", {"list", "@/absent.dat"}, "cannot open"},
        FailureCase{"ListNotAnArchive", {"list", "@/notarchive.dat"}, "not a demo archive"},
        FailureCase{"ListTruncatedArchive", {"list", "@/short.dat"}, "damaged directory"},
        FailureCase{
            "ExtractNotAnArchive", {"extract", "@/notarchive.dat", "-o", "@/out"}, "not a demo archive"},
        FailureCase{"ExtractWithoutOutput", {"extract", "@/notarchive.dat"}, "--output"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.label); });

} // namespace

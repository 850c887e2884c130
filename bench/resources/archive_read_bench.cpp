// The packed database reading a whole archive (gzip reader, unscrambling,
// LZMA members, member table) against the bare decoding work done with zlib
// and liblzma directly on the same data.

#include <benchmark/benchmark.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "resources/archive_format.h"
#include "resources/archive_writer.h"
#include "resources/rz_database.h"
#include "synthetic_archive.h"

namespace bench {
namespace {

// Incompressible bytes, standing in for images and music.
void fillNoise(std::vector<uint8_t>& out, size_t size, uint32_t seed) {
    // Seeds the xorshift state from the member index, so each member gets its own noise. The +1
    // makes seed 0 start at 1 instead of zero, a state the shifts below would never leave.
    out.resize(size);
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Keeps only the low byte of each new 64-bit state, one byte per output position.
        out[i] = static_cast<uint8_t>(x);
    }
}

// Text-like bytes from a small vocabulary, standing in for scripts, meshes
// and effect files (LZMA packs them several times smaller).
void fillText(std::vector<uint8_t>& out, size_t size, uint32_t seed) {
    static const char* words[] = {"vector3 ", "float ",  "render(", "matrix4 ", "texture ", "0.25, ",
                                  "return ",  "scene",   "\r\n",    "{ ",       "} ",       "camera",
                                  "1.0f, ",   "void ",   "mesh ",   "draw();",  "effect ",  "light",
                                  "0x152 ",   "while (", "if (t > "};
    // The same vector is reused for every member, so it is emptied first; reserve then saves
    // regrowth while words are appended.
    out.clear();
    out.reserve(size);
    uint32_t x = seed * 2654435761u + 7;
    while (out.size() < size) {
        // A linear congruential step. Bits 16 and up index the 21 words, since the low bits of
        // such a step repeat with a short period.
        x = x * 1103515245u + 12345u;
        const char* w = words[(x >> 16) % (sizeof words / sizeof *words)];
        // The last word is cut short when needed, so the output is exactly size bytes.
        for (; *w && out.size() < size; ++w)
            out.push_back(static_cast<uint8_t>(*w));
    }
}

// Removes the scratch folder when destroyed. The error_code overload keeps a failed removal from
// throwing out of a destructor at exit.
struct Scratch {
    std::filesystem::path dir;
    ~Scratch() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

SyntheticArchive build() {
    // Static, so its destructor runs only at process exit, after every benchmark has finished with
    // the files.
    static Scratch scratch;
    std::string pattern = (std::filesystem::temp_directory_path() / "dp-bench-archive-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer, so afterwards pattern names the folder it
    // created. Any failure aborts the run.
    if (!::mkdtemp(pattern.data())) std::abort();
    scratch.dir = pattern;

    SyntheticArchive archive;
    archive.plainPath = (scratch.dir / "plain.dat").string();
    archive.gzipPath = (scratch.dir / "gzip.dat").string();

    dp::ArchiveWriter writer;
    writer.lzma.preset = 1; // quick to build; decoding speed barely depends on it
    std::vector<uint8_t> bytes;
    std::string error;
    // 66 << 20 is 69,206,016 bytes. The loop stops after the first member that reaches this, so
    // dataBytes can exceed it by up to one 2 MiB member.
    const size_t kTarget = size_t{66} << 20;
    for (uint32_t i = 0; archive.dataBytes < kTarget; ++i) {
        // For i % 6 = 0..5, sizes run 64, 128, 256, 512, 1024 and 2048 KiB; for example, i = 7
        // gives 128 KiB.
        const size_t size = (size_t{64} << 10) << (i % 6); // 64 KiB .. 2 MiB
        // i % 5 of 0, 1 or 2 gives text and 3 or 4 gives noise, so three members in five are text.
        // Names carry i, so they never repeat.
        const bool text = i % 5 < 3;
        std::string name =
            (text ? "scripts/part" : "textures/image") + std::to_string(i) + (text ? ".as" : ".dds");
        if (text)
            fillText(bytes, size, i);
        else
            fillNoise(bytes, size, i);
        if (!writer.add(name, bytes.data(), bytes.size(), dp::MemberPacking::LzmaIfSmaller, error))
            std::abort();
        archive.names.push_back(name);
        archive.dataBytes += size;
    }
    // Reads back the writer's packed blocks, so the direct decoder gets exactly the payloads the
    // archive holds. Members not stored as LZMA are skipped.
    for (const dp::PackedMember& member : writer.members()) {
        if (member.kind != dp::archive::kKindLzma) continue;
        const uint8_t* b = member.block.data();
        LzmaPayload payload;
        // The payload is everything after the fixed header. The header's little-endian words at
        // offsets 4, 8, 12 and 16 give the unpacked size, lc, lp and pb.
        payload.packed.assign(b + dp::archive::kLzmaHeaderSize, b + member.block.size());
        payload.unpackedSize = static_cast<uint32_t>(dp::archive::readLE32(b + 4));
        payload.lc = static_cast<uint32_t>(dp::archive::readLE32(b + 8));
        payload.lp = static_cast<uint32_t>(dp::archive::readLE32(b + 12));
        payload.pb = static_cast<uint32_t>(dp::archive::readLE32(b + 16));
        // The header holds no dictionary size, so it is rebuilt from the writer's preset. It is
        // capped at the unpacked size and raised to at least LZMA_DICT_SIZE_MIN; for example, a 64
        // KiB member gets 64 KiB whenever the preset's dictionary is larger.
        lzma_options_lzma preset{};
        lzma_lzma_preset(&preset, writer.lzma.preset);
        payload.dictionary = std::max<uint32_t>(std::min<uint32_t>(preset.dict_size, payload.unpackedSize),
                                                LZMA_DICT_SIZE_MIN);
        archive.lzma.push_back(std::move(payload));
    }
    // The same members are written twice, differing only in the flag: false for plainPath and true
    // for gzipPath.
    if (!writer.write(archive.plainPath, false, error) || !writer.write(archive.gzipPath, true, error))
        std::abort();
    return archive;
}

// Everything the reader must do that is not its own overhead: the file
// through zlib's reader into fresh memory, and each LZMA payload through
// liblzma into fresh memory.
void decodeDirectly(const SyntheticArchive& archive, const std::string& path) {
    // zlib's gz reader also passes non-gzip files through unchanged, so this one loop reads both
    // the plain and the gzip file.
    gzFile file = gzopen(path.c_str(), "rb");
    gzbuffer(file, 256 * 1024);
    // The plain file's size equals the decompressed content, so one allocation fits either input.
    const size_t capacity = std::filesystem::file_size(archive.plainPath);
    std::unique_ptr<uint8_t[]> content(new uint8_t[capacity]);
    size_t total = 0;
    int got;
    // Reads until the buffer is full, or until gzread returns 0 at the end or a negative value on
    // error.
    while (total < capacity &&
           (got = gzread(file, content.get() + total, static_cast<unsigned>(capacity - total))) > 0)
        total += static_cast<size_t>(got);
    gzclose(file);
    benchmark::DoNotOptimize(content.get());

    for (const LzmaPayload& p : archive.lzma) {
        lzma_options_lzma options{};
        options.dict_size = p.dictionary;
        options.lc = p.lc;
        options.lp = p.lp;
        options.pb = p.pb;
        // LZMA1EXT with a set size and ALLOW_EOPM decodes a raw payload whether or not it ends
        // with an end marker.
        options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        lzma_set_ext_size(options, p.unpackedSize);
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        std::unique_ptr<uint8_t[]> out(new uint8_t[p.unpackedSize]);
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_raw_decoder(&stream, filters) != LZMA_OK) std::abort();
        stream.next_in = p.packed.data();
        stream.avail_in = p.packed.size();
        stream.next_out = out.get();
        stream.avail_out = p.unpackedSize;
        // All input goes in one LZMA_FINISH call, with output room of exactly unpackedSize; any
        // result other than LZMA_STREAM_END aborts.
        lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
        // Frees the decoder before the result check, so it is released on both paths.
        lzma_end(&stream);
        if (ret != LZMA_STREAM_END) std::abort();
        benchmark::DoNotOptimize(out.get());
    }
}

void readThroughDatabase(const SyntheticArchive& archive, const std::string& path) {
    // A fresh database every iteration, so each timed run includes open, one full read and
    // destruction.
    RZDatabasePackedFile db;
    if (!db.open(path)) std::abort();
    db.readArchiveOnce();
    benchmark::DoNotOptimize(&db);
}

// Once, outside the timing: the reader really produced every member, with
// the right sizes, so the timing is of complete work.
void checkReaderOutput(const SyntheticArchive& archive, const std::string& path) {
    RZDatabasePackedFile db;
    // Names must match in the order the writer added them, not just as a set.
    if (!db.open(path) || db.memberNames() != archive.names) std::abort();
    uint64_t total = 0;
    for (const std::string& name : archive.names) {
        RZDataHandler_Raw raw;
        RZSmartPointer<char*, NullDestruct<char*>> handle;
        std::string missing;
        if (!db.load(name, raw, handle, 0, missing)) std::abort();
        total += static_cast<uint64_t>(db.getSize(name));
        // The loop frees each loaded buffer itself.
        delete[] raw.buffer;
    }
    // The reported sizes must add up to exactly the bytes generated.
    if (total != archive.dataBytes) std::abort();
}

void BM_ArchiveReader(benchmark::State& state, bool gzip) {
    const SyntheticArchive& archive = syntheticArchive();
    const std::string& path = gzip ? archive.gzipPath : archive.plainPath;
    // Runs before the timed loop, so the check is not measured.
    checkReaderOutput(archive, path);
    for (auto _ : state)
        readThroughDatabase(archive, path);
    // Counts unpacked member bytes, not file bytes, so reader and direct decoders are rated on the
    // same basis.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive.dataBytes));
}

void BM_DirectDecoders(benchmark::State& state, bool gzip) {
    const SyntheticArchive& archive = syntheticArchive();
    const std::string& path = gzip ? archive.gzipPath : archive.plainPath;
    for (auto _ : state)
        decodeDirectly(archive, path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * archive.dataBytes));
}

// Reader and direct decoding alternate so that both see the same machine.
BENCHMARK_CAPTURE(BM_DirectDecoders, plain, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_ArchiveReader, plain, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->Repetitions(3);
BENCHMARK_CAPTURE(BM_DirectDecoders, gzip, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->Repetitions(3);
// Four fixed iterations, repeated three times, as for the other three registrations.
BENCHMARK_CAPTURE(BM_ArchiveReader, gzip, true)->Unit(benchmark::kMillisecond)->Iterations(4)->Repetitions(3);

} // namespace

const SyntheticArchive& syntheticArchive() {
    // A function-local static, so build() runs once, on the first benchmark that asks for the
    // archive.
    static const SyntheticArchive archive = build();
    return archive;
}

} // namespace bench

BENCHMARK_MAIN();

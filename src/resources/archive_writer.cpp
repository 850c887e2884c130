/*
 * Builds packed archives in memory and then writes them. ArchiveWriter::add checks each member,
 * may LZMA-pack it with encodeLzmaMember, and keeps the finished block. write() lays out the
 * magic, the member count, the directory size, the scrambled directory and each scrambled block,
 * in the order members were added. Output hides whether bytes go to a plain file or a gzip stream
 * and keeps only the first error, so writes after a failure are skipped and the error surfaces
 * from close().
 */
#include "resources/archive_writer.h"

#include <lzma.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "resources/archive_format.h"

namespace dp {
namespace {

// The largest value a signed 32-bit size field holds; the reader decodes sizes with readLE32 as
// int32_t.
constexpr size_t kMaxBlock = static_cast<size_t>(std::numeric_limits<int32_t>::max());

// Appends raw bytes to the output, plain or gzip.
class Output {
public:
    // The mode "wb6" asks zlib for compression level 6. An open failure is stored as the error,
    // and every later put is skipped.
    Output(const std::string& path, bool gzip) : gzip_(gzip) {
        if (gzip)
            gz_ = gzopen(path.c_str(), "wb6");
        else
            file_ = std::fopen(path.c_str(), "wb");
        if (!gz_ && !file_) error_ = std::string("cannot create ") + path + ": " + std::strerror(errno);
    }
    ~Output() { close(); }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    void put(const uint8_t* data, size_t size) {
        while (ok() && size > 0) {
            // Writes go in pieces of at most 1 GiB because gzwrite takes an unsigned count and
            // returns an int.
            size_t n = std::min<size_t>(size, size_t{1} << 30);
            if (gzip_) {
                if (gzwrite(gz_, data, static_cast<unsigned>(n)) != static_cast<int>(n)) fail();
            } else if (std::fwrite(data, 1, n, file_) != n) {
                fail();
            }
            data += n;
            size -= n;
        }
    }

    // Scrambles a block chunk by chunk on its way out.
    void putScrambled(const uint8_t* block, size_t size) {
        uint8_t chunk[64 * 1024]; // a multiple of 256 keeps the index in step
        // Each chunk is scrambled with its index restarting at 0. The index is taken mod 256, so
        // with 64 KiB chunks, block byte 65537 gets index 1 either way.
        for (size_t done = 0; done < size && ok(); done += sizeof chunk) {
            size_t n = std::min(sizeof chunk, size - done);
            std::memcpy(chunk, block + done, n);
            archive::scramble(chunk, n);
            put(chunk, n);
        }
    }

    void put32(uint32_t v) {
        uint8_t b[4];
        archive::writeLE32(b, v);
        put(b, 4);
    }

    bool close() {
        if (gz_) {
            // A failure on close is recorded only if no earlier error exists. Nulling the handles
            // makes the destructor's second close() a no-op.
            if (gzclose(gz_) != Z_OK && ok()) error_ = "gzip write error";
            gz_ = nullptr;
        }
        if (file_) {
            if (std::fclose(file_) != 0 && ok()) error_ = std::string("write error: ") + std::strerror(errno);
            file_ = nullptr;
        }
        return ok();
    }

private:
    void fail() {
        if (ok()) error_ = std::string("write error: ") + (errno ? std::strerror(errno) : "unknown");
    }

    bool gzip_;
    gzFile gz_ = nullptr;
    FILE* file_ = nullptr;
    std::string error_;
};

} // namespace

// Produces a 20-byte header followed by a raw LZMA1 stream without an end marker.
bool encodeLzmaMember(const uint8_t* data, size_t size, std::vector<uint8_t>& block, std::string& error,
                      const LzmaSettings& settings) {
    if (size > kMaxBlock) {
        error = "too large for the archive format";
        return false;
    }
    lzma_options_lzma options{};
    // lzma_lzma_preset returns true when the preset level is invalid.
    if (lzma_lzma_preset(&options, settings.preset)) {
        error = "bad LZMA preset";
        return false;
    }
    // A dictionary larger than the data only costs the reader memory.
    if (settings.dictSize != 0) options.dict_size = settings.dictSize;
    // The dictionary is capped at the data size but kept at least liblzma's minimum: a 1 MiB
    // member with a larger preset dictionary gets 1 MiB.
    options.dict_size = static_cast<uint32_t>(
        std::max<size_t>(std::min<size_t>(options.dict_size, size), LZMA_DICT_SIZE_MIN));
    options.lc = settings.lc;
    options.lp = settings.lp;
    options.pb = settings.pb;
    options.ext_flags = 0; // no end marker: the header carries the size
    // Recording the uncompressed size lets the encoder omit the end marker; the reader learns the
    // size from the header instead.
    lzma_set_ext_size(options, size);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK) {
        error = "LZMA encoder setup failed";
        return false;
    }
    block.assign(archive::kLzmaHeaderSize, 0);
    // The first guess leaves room for incompressible data. For 64 KiB of input that is 20 + 65536
    // + 4096 + 1024 bytes.
    block.resize(archive::kLzmaHeaderSize + size + size / 16 + 1024);
    stream.next_in = data;
    stream.avail_in = size;
    lzma_ret ret;
    do {
        // When the output fills, the buffer doubles. next_out is recomputed on every pass because
        // resize may move the data.
        if (stream.total_out + archive::kLzmaHeaderSize == block.size()) block.resize(block.size() * 2);
        stream.next_out = block.data() + archive::kLzmaHeaderSize + stream.total_out;
        stream.avail_out = block.size() - archive::kLzmaHeaderSize - stream.total_out;
        ret = lzma_code(&stream, LZMA_FINISH);
    } while (ret == LZMA_OK);
    const uint64_t packed = stream.total_out;
    lzma_end(&stream);
    if (ret != LZMA_STREAM_END) {
        error = "LZMA encoding failed";
        return false;
    }
    if (packed + archive::kLzmaHeaderSize > kMaxBlock) {
        error = "too large for the archive format";
        return false;
    }
    block.resize(archive::kLzmaHeaderSize + packed);
    // The header fields follow the format's order: packed size, unpacked size, lc, lp, pb.
    archive::writeLE32(block.data(), static_cast<uint32_t>(packed));
    archive::writeLE32(block.data() + 4, static_cast<uint32_t>(size));
    archive::writeLE32(block.data() + 8, settings.lc);
    archive::writeLE32(block.data() + 12, settings.lp);
    archive::writeLE32(block.data() + 16, settings.pb);
    return true;
}

// An empty result means the name is acceptable.
std::string memberNameProblem(const std::string& name, int32_t kind) {
    if (name.empty()) return "empty member name";
    if (name.find('\0') != std::string::npos) return "member name contains a NUL byte";
    if (name.find(archive::kLzmaMarker) != std::string::npos)
        return "member name contains \"" + std::string(archive::kLzmaMarker) +
               "\", which marks packed members";
    // LZMA entries carry ".7ztmp" in the directory, so such a name may have at most 2041 bytes.
    size_t entryLength = name.size() + (kind == archive::kKindLzma ? archive::kLzmaMarker.size() : 0);
    if (entryLength > archive::kMaxEntryName)
        return "member name longer than " + std::to_string(archive::kMaxEntryName) + " bytes";
    return {};
}

bool ArchiveWriter::add(const std::string& name, const uint8_t* data, size_t size, MemberPacking packing,
                        std::string& error) {
    // Duplicates are rejected before any packing work is done.
    if (names_.count(name)) {
        error = "duplicate member name";
        return false;
    }
    // The limit leaves room for the 20-byte LZMA header, so either kind of block fits the size
    // field.
    if (size > kMaxBlock - archive::kLzmaHeaderSize) {
        error = "too large for the archive format (over 2 GiB)";
        return false;
    }
    PackedMember member;
    member.name = name;
    member.dataSize = static_cast<int32_t>(size);
    // Empty members are always stored. Lzma keeps the packed block unconditionally; any other
    // packing except Store keeps it only when it is smaller than the data.
    if (packing != MemberPacking::Store && size > 0) {
        std::vector<uint8_t> packed;
        // An encoding failure fails the whole add, even when packing was optional.
        if (!encodeLzmaMember(data, size, packed, error, lzma)) return false;
        if (packing == MemberPacking::Lzma || packed.size() < size) {
            member.kind = archive::kKindLzma;
            member.block = std::move(packed);
        }
    }
    // The bytes are copied, so the caller's buffer need not outlive add().
    if (member.kind == archive::kKindStored) member.block.assign(data, data + size);
    // The name is checked after packing because the length limit depends on the kind. A failure
    // here leaves the writer unchanged.
    if (std::string problem = memberNameProblem(name, member.kind); !problem.empty()) {
        error = problem;
        return false;
    }
    names_.insert(name);
    members_.push_back(std::move(member));
    return true;
}

bool ArchiveWriter::write(const std::string& path, bool gzip, std::string& error,
                          const WriteProgress& progress) const {
    // The directory is built first so that its byte size can go into the header before it.
    std::vector<uint8_t> directory;
    for (const PackedMember& member : members_) {
        directory.insert(directory.end(), member.name.begin(), member.name.end());
        if (member.kind == archive::kKindLzma)
            directory.insert(directory.end(), archive::kLzmaMarker.begin(), archive::kLzmaMarker.end());
        directory.push_back(0);
        uint8_t size[4];
        archive::writeLE32(size, static_cast<uint32_t>(member.block.size()));
        directory.insert(directory.end(), size, size + 4);
    }
    if (directory.size() > kMaxBlock || members_.size() > kMaxBlock) {
        error = "directory too large for the archive format";
        return false;
    }

    // An open failure does not stop here: the puts are skipped and the error comes out of close().
    Output out(path, gzip);
    out.put32(archive::kMagic);
    out.put32(static_cast<uint32_t>(members_.size()));
    out.put32(static_cast<uint32_t>(directory.size()));
    out.putScrambled(directory.data(), directory.size());
    // progress receives cumulative block bytes against the total, once per member, including empty
    // ones.
    uint64_t total = 0, written = 0;
    for (const PackedMember& member : members_)
        total += member.block.size();
    for (const PackedMember& member : members_) {
        out.putScrambled(member.block.data(), member.block.size());
        written += member.block.size();
        if (progress) progress(written, total);
    }
    // close() flushes the output, so gzip write errors may appear only at this point.
    if (!out.close()) {
        error = out.error();
        return false;
    }
    return true;
}

} // namespace dp

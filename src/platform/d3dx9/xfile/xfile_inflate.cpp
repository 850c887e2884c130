/*
 * Reads and writes the compressed body of an .x file: a 32-bit size, then blocks that each hold a
 * 16-bit inflated size, a 16-bit stored size, a "CK" mark and raw deflate data. inflateBody walks
 * the blocks in order. It checks each block header against the bytes left and the size cap, then
 * inflates the block primed with the tail of the output so far. deflateBody writes the same
 * layout, priming each block with the body bytes before it.
 */
#include "platform/d3dx9/xfile/xfile_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace dp::xfile {
namespace {

// Deflate's window is 32 KiB: the most history a block can use, and the most bytes deflateBody
// puts in one block.
constexpr size_t kHistory = 32768;

// Little-endian 16-bit read, byte by byte, so the pointer needs no alignment: bytes 0x34 0x12 give
// 0x1234.
uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

} // namespace

bool inflateBody(const uint8_t* data, size_t size, size_t headerBytes, size_t limit, std::vector<uint8_t>& out,
                 std::string& error, size_t& errorOffset) {
    out.clear();
    if (size < 4) {
        error = "compressed data without its size";
        errorOffset = headerBytes;
        return false;
    }
    uint32_t declared;
    // Copied with memcpy because the input may sit at any alignment.
    std::memcpy(&declared, data, 4);
    // The declared size counts the file's header; files that leave it out
    // still fit under the cap.
    const size_t cap = std::min<size_t>(limit, declared);
    size_t pos = 4;
    std::vector<uint8_t> block;
    // Where the previous block's last output (up to 32 KiB) starts in `out` and how long it is;
    // zero before the first block, so the first block gets no dictionary.
    size_t previousStart = 0, previousSize = 0;
    while (pos < size) {
        const size_t blockOffset = headerBytes + pos;
        // Each block starts with 6 header bytes: inflated size, stored size, then "CK".
        if (size - pos < 6) {
            error = "truncated block header";
            errorOffset = blockOffset;
            return false;
        }
        const size_t inflatedSize = readU16(data + pos);
        const size_t storedSize = readU16(data + pos + 2);
        // The stored size counts the "CK" mark and the deflate data after the two sizes, so it is
        // at least 2, and the block spans 4 + storedSize bytes, which must all lie before the end.
        if (storedSize < 2 || storedSize > size - pos - 4 || data[pos + 4] != 'C' || data[pos + 5] != 'K') {
            error = "damaged block (no \"CK\" mark, or longer than the file)";
            errorOffset = blockOffset;
            return false;
        }
        // Checked before inflating, so the output never grows past the cap even when later blocks
        // are damaged.
        if (out.size() + inflatedSize > cap) {
            error = "blocks inflate past the declared size";
            errorOffset = blockOffset;
            return false;
        }
        // Negative window bits select raw deflate: the blocks carry no zlib header or checksum.
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            error = "zlib cannot start";
            errorOffset = blockOffset;
            return false;
        }
        if (previousSize > 0)
            inflateSetDictionary(&z, out.data() + previousStart, uInt(previousSize));
        block.resize(inflatedSize);
        z.next_in = const_cast<Bytef*>(data + pos + 6);
        z.avail_in = uInt(storedSize - 2);
        z.next_out = block.data();
        z.avail_out = uInt(block.size());
        const int rc = inflate(&z, Z_FINISH);
        const size_t produced = block.size() - z.avail_out;
        inflateEnd(&z);
        // A block must end its deflate stream and fill exactly its stated size; a stream that
        // stops short, or that has more to give, fails here.
        if (rc != Z_STREAM_END || produced != inflatedSize) {
            error = "a block does not inflate to its stated size";
            errorOffset = blockOffset;
            return false;
        }
        const size_t start = out.size();
        out.insert(out.end(), block.begin(), block.begin() + ptrdiff_t(produced));
        // Example: a 40000-byte block appended at start 0 leaves previousSize 32768 and
        // previousStart 7232.
        previousSize = std::min(produced, kHistory);
        previousStart = start + produced - previousSize;
        pos += 4 + storedSize;
    }
    return true;
}

std::vector<uint8_t> deflateBody(const std::vector<uint8_t>& body, size_t headerBytes) {
    std::vector<uint8_t> out(4);
    const uint32_t declared = uint32_t(body.size() + headerBytes);
    std::memcpy(out.data(), &declared, 4);
    size_t pos = 0;
    while (pos < body.size()) {
        // Blocks hold at most 32 KiB so their inflated size fits the 16-bit field: a 70000-byte
        // body gives blocks of 32768, 32768 and 4464 bytes.
        const size_t n = std::min(kHistory, body.size() - pos);
        z_stream z{};
        deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // Each block after the first is primed with up to 32 KiB of the body just before it, the
        // same bytes the reader's previous block produced.
        if (pos > 0) {
            const size_t history = std::min(kHistory, pos);
            deflateSetDictionary(&z, body.data() + pos - history, uInt(history));
        }
        std::vector<uint8_t> packed(deflateBound(&z, uLong(n)));
        z.next_in = const_cast<Bytef*>(body.data() + pos);
        z.avail_in = uInt(n);
        z.next_out = packed.data();
        z.avail_out = uInt(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(packed.size() - z.avail_out);
        deflateEnd(&z);
        // The stored size adds 2 for the "CK" mark written after the two sizes.
        const uint16_t inflated = uint16_t(n), stored = uint16_t(packed.size() + 2);
        out.push_back(uint8_t(inflated));
        out.push_back(uint8_t(inflated >> 8));
        out.push_back(uint8_t(stored));
        out.push_back(uint8_t(stored >> 8));
        out.push_back('C');
        out.push_back('K');
        out.insert(out.end(), packed.begin(), packed.end());
        pos += n;
    }
    return out;
}

} // namespace dp::xfile

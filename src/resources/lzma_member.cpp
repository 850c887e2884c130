#include "resources/lzma_member.h"

#include <lzma.h>

#include <algorithm>

#include "resources/archive_format.h"

namespace dp {
namespace {

// The raw data carries no dictionary size. A dictionary as large as the
// unpacked size always works but would let a hostile header make the decoder
// reserve gigabytes for a few bytes of input; so decoding starts with a
// dictionary in proportion to the packed data (enough for the usual ratios)
// and only grows, restarting, once that much output has actually been
// produced and the data refers further back.
constexpr uint64_t kMinFirstDictionary = uint64_t{64} << 10;
constexpr uint64_t kFirstDictionaryPerPackedByte = 16;
constexpr uint64_t kGrowthChunk = uint64_t{64} << 10;

enum class Outcome { Done, Failed, NeedsLargerDictionary };

Outcome decodeWithDictionary(const uint8_t* packed, size_t packedSize, uint64_t unpackedSize, uint32_t lc,
                             uint32_t lp, uint32_t pb, uint64_t dictionary, ByteBuffer& out) {
    lzma_options_lzma options{};
    options.dict_size = static_cast<uint32_t>(std::max<uint64_t>(dictionary, LZMA_DICT_SIZE_MIN));
    options.lc = lc;
    options.lp = lp;
    options.pb = pb;
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(options, unpackedSize);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters) != LZMA_OK) return Outcome::Failed;

    out.clear();
    stream.next_in = packed;
    stream.avail_in = packedSize;
    lzma_ret ret = LZMA_OK;
    while (true) {
        if (out.size() == out.capacity() && out.capacity() < unpackedSize) {
            // Grow with the output actually produced, never past the size
            // the header promised.
            uint64_t want =
                std::min<uint64_t>(unpackedSize, std::max<uint64_t>(out.capacity() * 2, kGrowthChunk));
            if (!out.reserve(static_cast<size_t>(want))) {
                ret = LZMA_MEM_ERROR;
                break;
            }
        }
        stream.next_out = out.data() + out.size();
        stream.avail_out = out.capacity() - out.size();
        ret = lzma_code(&stream, LZMA_FINISH);
        out.setSize(static_cast<size_t>(stream.total_out));
        if (ret != LZMA_OK) break;
    }
    lzma_end(&stream);

    if (ret == LZMA_STREAM_END && out.size() == unpackedSize) return Outcome::Done;
    if (ret == LZMA_DATA_ERROR && out.size() >= dictionary && dictionary < unpackedSize)
        return Outcome::NeedsLargerDictionary;
    return Outcome::Failed;
}

} // namespace

bool decodeRawLzma1(const uint8_t* packed, size_t packedSize, uint64_t unpackedSize, uint32_t lc, uint32_t lp,
                    uint32_t pb, ByteBuffer& out) {
    out.clear();
    if (unpackedSize == 0) return true;
    // liblzma's LZMA1 decoder takes lc + lp <= 4 and pb <= 4.
    if (lc > 4 || lp > 4 || lc + lp > 4 || pb > 4) return false;
    uint64_t dictionary =
        std::min(unpackedSize, std::max<uint64_t>(kMinFirstDictionary,
                                                  uint64_t{packedSize} * kFirstDictionaryPerPackedByte));
    while (true) {
        switch (decodeWithDictionary(packed, packedSize, unpackedSize, lc, lp, pb, dictionary, out)) {
        case Outcome::Done:
            out.shrinkToFit();
            return true;
        case Outcome::Failed:
            out.release();
            return false;
        case Outcome::NeedsLargerDictionary:
            dictionary = std::min(unpackedSize, dictionary * 8);
            break;
        }
    }
}

bool decodeLzmaMember(const uint8_t* block, size_t blockSize, ByteBuffer& out) {
    using namespace archive;
    if (blockSize < static_cast<size_t>(kLzmaHeaderSize)) return false;
    const int32_t packedSize = readLE32(block);
    const int32_t unpackedSize = readLE32(block + 4);
    const int32_t lc = readLE32(block + 8), lp = readLE32(block + 12), pb = readLE32(block + 16);
    if (packedSize < 0 || unpackedSize < 0 || lc < 0 || lp < 0 || pb < 0) return false;
    if (static_cast<size_t>(packedSize) > blockSize - kLzmaHeaderSize) return false;
    return decodeRawLzma1(block + kLzmaHeaderSize, static_cast<size_t>(packedSize),
                          static_cast<uint64_t>(unpackedSize), static_cast<uint32_t>(lc),
                          static_cast<uint32_t>(lp), static_cast<uint32_t>(pb), out);
}

} // namespace dp

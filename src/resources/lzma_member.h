#pragma once
// Unpacking an LZMA-packed archive member.

#include <cstddef>
#include <cstdint>

#include "resources/byte_buffer.h"

namespace dp {

// Decodes an unscrambled LZMA member block (20-byte header: packed size P,
// unpacked size U, lc, lp, pb; then P bytes of raw LZMA1 data, with or
// without an end marker) into `out`, which receives exactly U bytes. Returns
// false for a block that is too short, a header out of range, or data that
// does not decode to U bytes. Memory grows with the bytes actually decoded.
bool decodeLzmaMember(const uint8_t* block, size_t blockSize, ByteBuffer& out);

// Decodes P bytes of raw LZMA1 data with the given properties into exactly
// `unpackedSize` bytes appended to nothing (out is cleared first).
bool decodeRawLzma1(const uint8_t* packed, size_t packedSize, uint64_t unpackedSize, uint32_t lc, uint32_t lp,
                    uint32_t pb, ByteBuffer& out);

} // namespace dp

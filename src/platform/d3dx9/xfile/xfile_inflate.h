#pragma once
// The compressed .x body: a 32-bit inflated size, then blocks of a 16-bit
// inflated size, a 16-bit stored size, "CK" and raw deflate data, each block
// inflated with the previous block's output as its history.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dp::xfile {

// Inflates `size` bytes that follow the 16-byte header. The output grows
// with the bytes that really arrive, never past `limit` nor the declared size.
// On failure `error` says why and `errorOffset` is the byte of the input
// (counted from the start of the file) where it went wrong.
bool inflateBody(const uint8_t* data, size_t size, size_t headerBytes, size_t limit, std::vector<uint8_t>& out,
                 std::string& error, size_t& errorOffset);

// The reverse, for our writer: splits `body` into blocks of at most 32 KiB.
// `headerBytes` is added to the declared size, as files count their header.
std::vector<uint8_t> deflateBody(const std::vector<uint8_t>& body, size_t headerBytes);

} // namespace dp::xfile

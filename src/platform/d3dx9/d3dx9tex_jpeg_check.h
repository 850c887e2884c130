#pragma once
// A safety check the image decoder needs on JPEG files: its Huffman table
// reader trusts the sixteen code counts of a table, and counts that add up
// to more than 256 codes write past the table (a heap overflow from a
// damaged file). Files for which that could happen are refused up front.

#include <cstddef>
#include <cstdint>

namespace dp {

// False when a Huffman table the decoder could read in this file, if the
// decoder takes it for a JPEG, declares more than 256 codes.
bool jpegHuffmanTablesFit(const uint8_t* data, size_t size);

} // namespace dp

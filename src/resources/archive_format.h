#pragma once
// The packed archive format, shared by the player's reader and the packing
// tool. All integers are 32-bit little-endian, nothing is padded or aligned:
//
//   magic 0xA488BDCC | entry count N | directory size D | directory (D bytes,
//   scrambled) | member blocks in directory order, each scrambled by itself
//
// A directory entry is a NUL-terminated name followed by the member block's
// stored size. An entry name containing ".7ztmp" marks an LZMA-packed member
// whose name is the text before it; its block starts with a 20-byte header
// (packed size, unpacked size, lc, lp, pb) followed by raw LZMA1 data.
// The whole file may also be one gzip stream of that layout.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace dp::archive {

inline constexpr uint32_t kMagic = 0xA488BDCCu;

// The scrambling constants. Changing them makes every existing archive
// unreadable: they are fixed for the format.
inline constexpr uint8_t kScrambleXor = 0x5D; // K1
inline constexpr uint8_t kScrambleAdd = 0x91; // K2

inline constexpr int32_t kKindStored = 0;
inline constexpr int32_t kKindLzma = 7;

inline constexpr std::string_view kLzmaMarker = ".7ztmp";
inline constexpr int32_t kLzmaHeaderSize = 20;
// Longest entry name a reader must accept, without its NUL.
inline constexpr size_t kMaxEntryName = 2047;

// Reading: the byte at index i of a block becomes ((b ^ K1) - i - K2) mod 256.
// The index restarts at 0 for every block.
inline void unscramble(uint8_t* block, size_t size) {
    for (size_t i = 0; i < size; ++i)
        block[i] = static_cast<uint8_t>((block[i] ^ kScrambleXor) - static_cast<uint8_t>(i) - kScrambleAdd);
}

// Writing: the inverse, b = ((b' + i + K2) mod 256) ^ K1.
inline void scramble(uint8_t* block, size_t size) {
    for (size_t i = 0; i < size; ++i)
        block[i] = static_cast<uint8_t>(
            static_cast<uint8_t>(block[i] + static_cast<uint8_t>(i) + kScrambleAdd) ^ kScrambleXor);
}

inline int32_t readLE32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

inline void writeLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Member name and kind of a directory entry name.
struct EntryName {
    std::string_view member;
    int32_t kind;
};

inline EntryName splitEntryName(std::string_view entry) {
    size_t marker = entry.find(kLzmaMarker);
    if (marker == std::string_view::npos) return {entry, kKindStored};
    return {entry.substr(0, marker), kKindLzma};
}

} // namespace dp::archive

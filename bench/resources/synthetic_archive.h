#pragma once
// A synthetic archive of at least 64 MiB of member data, written once per
// benchmark run to a scratch folder (plain and gzip), with what a direct
// decoder needs to redo the same work.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct LzmaPayload {
    std::vector<uint8_t> packed; // raw LZMA1 data, unscrambled
    uint32_t unpackedSize, lc, lp, pb;
    uint32_t dictionary; // what the encoder used: the best a direct decoder can do
};

struct SyntheticArchive {
    std::string plainPath, gzipPath;
    std::vector<std::string> names;
    std::vector<LzmaPayload> lzma;
    uint64_t dataBytes = 0; // sum of member sizes
};

// Built on first use; removed when the process ends.
const SyntheticArchive& syntheticArchive();

} // namespace bench

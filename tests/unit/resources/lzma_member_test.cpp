// LZMA members: properties from the header, with or without an end marker,
// and data that refers further back than the decoder's first dictionary.

#include <gtest/gtest.h>
#include <lzma.h>

#include <sstream>

#include "resources/archive_format.h"
#include "resources/archive_writer.h"
#include "resources/lzma_member.h"
#include "test_support.h"

namespace {

using dp::test::Bytes;

Bytes sampleData(size_t size) {
    Bytes data(size);
    uint32_t x = 7;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = static_cast<uint8_t>("abcdefgh"[(x >> 28) & 7]); // compressible, not trivial
    }
    return data;
}

struct PropsCase {
    uint32_t lc, lp, pb;
    size_t size;
};

void PrintTo(const PropsCase& c, std::ostream* os) {
    *os << "lc" << c.lc << "_lp" << c.lp << "_pb" << c.pb << "_size" << c.size;
}

class LzmaRoundTrip : public testing::TestWithParam<PropsCase> {};

TEST_P(LzmaRoundTrip, HeaderPropertiesAreUsed) {
    const PropsCase& c = GetParam();
    Bytes data = sampleData(c.size);
    dp::LzmaSettings settings;
    settings.lc = c.lc;
    settings.lp = c.lp;
    settings.pb = c.pb;
    settings.preset = 1;
    Bytes block;
    std::string error;
    ASSERT_TRUE(dp::encodeLzmaMember(data.data(), data.size(), block, error, settings)) << error;
    EXPECT_EQ(dp::archive::readLE32(block.data()), static_cast<int32_t>(block.size() - 20));
    EXPECT_EQ(dp::archive::readLE32(block.data() + 4), static_cast<int32_t>(c.size));
    EXPECT_EQ(dp::archive::readLE32(block.data() + 8), static_cast<int32_t>(c.lc));

    dp::ByteBuffer out;
    ASSERT_TRUE(dp::decodeLzmaMember(block.data(), block.size(), out));
    ASSERT_EQ(out.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.data()));

    // The same data read with other properties does not come out right.
    Bytes wrong = block;
    dp::archive::writeLE32(wrong.data() + 16, c.pb == 2 ? 0 : 2);
    dp::ByteBuffer garbled;
    if (dp::decodeLzmaMember(wrong.data(), wrong.size(), garbled) && c.size > 1000) {
        EXPECT_FALSE(std::equal(data.begin(), data.end(), garbled.data()));
    }
}

INSTANTIATE_TEST_SUITE_P(Properties, LzmaRoundTrip,
                         testing::Values(PropsCase{3, 0, 2, 50000}, PropsCase{0, 2, 0, 50000},
                                         PropsCase{4, 0, 4, 50000}, PropsCase{1, 3, 1, 50000},
                                         PropsCase{3, 0, 2, 1}, PropsCase{3, 0, 2, 0}),
                         [](const testing::TestParamInfo<PropsCase>& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

// Other writers end their data with an end marker; it must be accepted.
TEST(LzmaMember, DataWithAnEndMarkerDecodes) {
    Bytes data = sampleData(30000);
    lzma_options_lzma options{};
    lzma_lzma_preset(&options, 3);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes packed(data.size() + 1024);
    size_t packedSize = 0;
    ASSERT_EQ(lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), packed.data(), &packedSize,
                                     packed.size()),
              LZMA_OK);
    dp::ByteBuffer out;
    ASSERT_TRUE(
        dp::decodeRawLzma1(packed.data(), packedSize, data.size(), options.lc, options.lp, options.pb, out));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.data()));
    // Asking for fewer bytes than the data holds fails instead of truncating.
    dp::ByteBuffer shorter;
    EXPECT_FALSE(dp::decodeRawLzma1(packed.data(), packedSize, data.size() - 1, options.lc, options.lp,
                                    options.pb, shorter));
}

// A tiny packed member whose data repeats something from far back: the
// decoder starts small and must grow its dictionary to finish.
TEST(LzmaMember, FarReferencesBeyondTheFirstDictionaryDecode) {
    const size_t kGap = size_t{2} << 20;
    Bytes head = sampleData(16 * 1024);
    for (uint8_t& b : head)
        b = static_cast<uint8_t>(b * 37 + 11);
    Bytes data = head;
    data.resize(head.size() + kGap, 0);
    data.insert(data.end(), head.begin(), head.end());

    dp::LzmaSettings settings;
    settings.preset = 1;
    settings.dictSize = 4u << 20;
    Bytes block;
    std::string error;
    ASSERT_TRUE(dp::encodeLzmaMember(data.data(), data.size(), block, error, settings)) << error;
    ASSERT_LT(block.size() * 16, kGap); // the first dictionary cannot reach

    dp::ByteBuffer out;
    ASSERT_TRUE(dp::decodeLzmaMember(block.data(), block.size(), out));
    ASSERT_EQ(out.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.data()));
}

TEST(ArchiveWriter, RefusesNamesTheFormatCannotCarry) {
    dp::ArchiveWriter writer;
    const uint8_t byte = 1;
    std::string error;
    EXPECT_TRUE(writer.add("ok", &byte, 1, dp::MemberPacking::Store, error));
    for (const std::string& bad : {std::string(""), std::string("a\0b", 3), std::string("x.7ztmp"),
                                   std::string("ok"), std::string(2048, 'n')}) {
        error.clear();
        EXPECT_FALSE(writer.add(bad, &byte, 1, dp::MemberPacking::Store, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // With the marker appended the longest stored name no longer fits.
    std::vector<uint8_t> text(10000, 'a');
    EXPECT_TRUE(
        writer.add(std::string(2047, 's'), text.data(), text.size(), dp::MemberPacking::Store, error));
    EXPECT_FALSE(
        writer.add(std::string(2047, 'l'), text.data(), text.size(), dp::MemberPacking::Lzma, error));
}

} // namespace

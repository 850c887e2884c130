/*
 * Checks the DDS reader, plain-format conversion, DXT block decoding and the general image-file
 * decoder, all against files that the fixture helpers build in memory. Each test writes a file
 * with a known layout, such as ddsFile or encodePng, and hands its bytes to a reader. It then
 * checks the parsed description, the surfaces, or the B, G, R, A bytes that come out. Every
 * refusal case expects false together with a non-empty error string. The last tests compare the
 * project's stb build with the shared library and check the guard against oversized JPEG Huffman
 * tables.
 */
#include "platform/d3dx9/d3dx9tex_image.h"
#include "platform/d3dx9/d3dx9tex_jpeg_check.h"
#include "platform/d3dx9/d3dx9tex_stb_image.h"
#include "platform/d3dx9/dds_reader.h"
#include "platform/d3dx9/dxt_decoder.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstring>
#include <tuple>

namespace {

using namespace fixtures;
using dp::PixelFormat;

TEST(DdsReader, ReadsAPlainTextureWithItsMipChain) {
    // 4 x 2 with 3 levels: 4x2, 2x1, 1x1.
    Bytes payload;
    // (8 + 2 + 1) * 4 = 44 bytes: 8 texels at level 0, 2 at level 1 and 1 at level 2, each 4 bytes
    // in A8R8G8B8. Byte i holds i, so any surface's first byte gives its offset in the payload.
    for (int i = 0; i < (8 + 2 + 1) * 4; ++i)
        payload.push_back(uint8_t(i));
    const Bytes file = ddsFile(4, 2, 3, ddsA8R8G8B8(), payload);
    dp::DdsImage img;
    std::string error;
    ASSERT_TRUE(dp::readDds(file.data(), file.size(), img, error)) << error;
    EXPECT_EQ(img.kind, dp::DdsKind::Plain);
    EXPECT_EQ(img.format, PixelFormat::A8R8G8B8);
    EXPECT_EQ(img.levels, 3u);
    ASSERT_EQ(img.surfaces.size(), 3u);
    // Width and height halve at each level, so level 1 of a 4 x 2 texture is 2 x 1.
    EXPECT_EQ(img.surface(0, 1).width, 2u);
    EXPECT_EQ(img.surface(0, 1).height, 1u);
    // Level 2 is 1 x 1, so it holds a single 4-byte texel.
    EXPECT_EQ(img.surface(0, 2).size, 4u);
    // In bytes, the third level starts at (8 + 2) * 4 = 40, and payload byte 40 holds the value
    // 40.
    EXPECT_EQ(img.surface(0, 2).data[0], 40); // after 8 + 2 texels
}

TEST(DdsReader, IdentifiesEveryFormat) {
    struct Case {
        DdsPixelFormat pf;
        PixelFormat format;
    };
    const Case cases[] = {
        {ddsA8R8G8B8(), PixelFormat::A8R8G8B8},
        {ddsX8R8G8B8(), PixelFormat::X8R8G8B8},
        {ddsR5G6B5(), PixelFormat::R5G6B5},
        {ddsA1R5G5B5(), PixelFormat::A1R5G5B5},
        {ddsA4R4G4B4(), PixelFormat::A4R4G4B4},
        {ddsL8(), PixelFormat::L8},
        {ddsA8L8(), PixelFormat::A8L8},
        {ddsFourCC(fourCC('D', 'X', 'T', '1')), PixelFormat::DXT1},
        {ddsFourCC(fourCC('D', 'X', 'T', '3')), PixelFormat::DXT3},
        {ddsFourCC(fourCC('D', 'X', 'T', '5')), PixelFormat::DXT5},
        {ddsFourCC(21), PixelFormat::A8R8G8B8}, // a D3DFORMAT number in the FourCC field
    };
    for (const Case& c : cases) {
        // Labels any failure with the format being tried.
        SCOPED_TRACE(dp::formatName(c.format));
        // The payload is exactly one 8 x 8 surface as surfaceBytes sizes it for the format, so the
        // file is neither short nor padded. 8 x 8 is also a whole number of 4 x 4 blocks for the
        // DXT cases.
        const Bytes file = ddsFile(8, 8, 1, c.pf, Bytes(size_t(dp::surfaceBytes(c.format, 8, 8)), 0));
        dp::DdsImage img;
        std::string error;
        ASSERT_TRUE(dp::readDds(file.data(), file.size(), img, error)) << error;
        EXPECT_EQ(img.format, c.format);
    }
}

TEST(DdsReader, CubeMapHasSixFacesEachWithItsChain) {
    Bytes payload;
    for (uint8_t face = 0; face < 6; ++face) {
        // Faces are stored one after another, each followed by its own chain. The first byte of a
        // surface is face * 10 + level, so face 3 level 1 must start with 31.
        payload.insert(payload.end(), 4 * 4 * 4, uint8_t(face * 10));     // level 0
        payload.insert(payload.end(), 2 * 2 * 4, uint8_t(face * 10 + 1)); // level 1
    }
    const Bytes file = ddsFile(4, 4, 2, ddsA8R8G8B8(), payload, DdsShape::Cube);
    dp::DdsImage img;
    std::string error;
    ASSERT_TRUE(dp::readDds(file.data(), file.size(), img, error)) << error;
    EXPECT_EQ(img.kind, dp::DdsKind::Cube);
    EXPECT_EQ(img.faces, 6u);
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(img.surface(face, 0).data[0], face * 10);
        EXPECT_EQ(img.surface(face, 1).data[0], face * 10 + 1);
    }
}

TEST(DdsReader, VolumeLevelsHalveTheDepth) {
    // 2 x 2 x 4, two levels: 4 slices then 2 slices of 1 x 1.
    Bytes payload(size_t(2 * 2 * 4 + 1 * 1 * 2) * 4, 7);
    const Bytes file = ddsFile(2, 2, 2, ddsA8R8G8B8(), payload, DdsShape::Volume, 4);
    dp::DdsImage img;
    std::string error;
    ASSERT_TRUE(dp::readDds(file.data(), file.size(), img, error)) << error;
    EXPECT_EQ(img.kind, dp::DdsKind::Volume);
    EXPECT_EQ(img.depth, 4u);
    EXPECT_EQ(img.surface(0, 0).depth, 4u);
    EXPECT_EQ(img.surface(0, 1).depth, 2u);
    // 1 x 1 texels times 2 slices times 4 bytes = 8.
    EXPECT_EQ(img.surface(0, 1).size, 8u);
}

TEST(DdsReader, RejectsBrokenFiles) {
    // A valid 4 x 4 A8R8G8B8 file with its 64 payload bytes; each case below breaks one property
    // of it.
    const Bytes good = ddsFile(4, 4, 1, ddsA8R8G8B8(), Bytes(64, 1));
    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    // One byte short of the 64 the surface needs.
    cases.push_back({"truncated payload", Bytes(good.begin(), good.end() - 1)});
    // The 4-byte magic plus only part of the header.
    cases.push_back({"truncated header", Bytes(good.begin(), good.begin() + 60)});
    cases.push_back({"magic only", Bytes(good.begin(), good.begin() + 4)});
    cases.push_back({"zero width", ddsFile(0, 4, 1, ddsA8R8G8B8(), Bytes(64, 1))});
    // 2^30 x 2^30 texels at 4 bytes would be 2^62 bytes; the size must be refused on its own, with
    // only 64 bytes present.
    cases.push_back({"huge size", ddsFile(1u << 30, 1u << 30, 1, ddsA8R8G8B8(), Bytes(64, 1))});
    // Three levels of 4 x 4 need 64 + 16 + 4 = 84 bytes, but only 64 follow.
    cases.push_back({"lying mip count", ddsFile(4, 4, 3, ddsA8R8G8B8(), Bytes(64, 1))});
    cases.push_back({"unknown FourCC", ddsFile(4, 4, 1, ddsFourCC(fourCC('A', 'T', 'I', '2')), Bytes(64, 1))});
    cases.push_back({"extended header", ddsFile(4, 4, 1, ddsFourCC(fourCC('D', 'X', '1', '0')), Bytes(200, 1))});
    // A pixel-format layout whose masks match none of the formats the reader identifies.
    cases.push_back({"odd masks", ddsFile(4, 4, 1, DdsPixelFormat{0x40, 0, 32, 0xFF, 0xFF, 0xFF, 0}, Bytes(64, 1))});
    cases.push_back({"cube with a missing face", [] {
                         // Six faces of 2 x 2 at 4 bytes give 6 * 16 bytes.
                         Bytes f = ddsFile(2, 2, 1, ddsA8R8G8B8(), Bytes(6 * 16, 1), DdsShape::Cube);
                         // Byte 4 + 108 starts the little-endian caps2 field, so the next byte
                         // holds bits 8 to 15, and 0x80 there is the 0x8000 flag.
                         f[4 + 108 + 1] &= uint8_t(~0x80); // clear the -Z face bit (0x8000)
                         return f;
                     }()});
    // 2^20 slices of 1 x 1 need 4 MiB, but only 64 bytes are present.
    cases.push_back({"volume too deep", ddsFile(1, 1, 1, ddsA8R8G8B8(), Bytes(64, 1), DdsShape::Volume, 1u << 20)});
    Bytes badHeaderSize = good;
    // Byte 4 is the low byte of the header-size field that follows the magic.
    badHeaderSize[4] = 100;
    cases.push_back({"bad header size", badHeaderSize});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dp::DdsImage img;
        std::string error;
        EXPECT_FALSE(dp::readDds(c.file.data(), c.file.size(), img, error));
        // A refusal must always say why.
        EXPECT_FALSE(error.empty());
    }
}

TEST(DdsReader, MipCountBeyondTheFullChainIsCut) {
    // 2 x 2 claims 9 levels, but only 2 exist; the data for those is there.
    const Bytes file = ddsFile(2, 2, 9, ddsL8(), Bytes(4 + 1, 3));
    dp::DdsImage img;
    std::string error;
    ASSERT_TRUE(dp::readDds(file.data(), file.size(), img, error)) << error;
    EXPECT_EQ(img.levels, 2u);
}

TEST(PixelConversion, EveryPlainFormatToA8R8G8B8) {
    struct Case {
        PixelFormat format;
        Bytes texel;
        uint8_t b, g, r, a;
    };
    // Source bytes are little-endian. For example, R5G6B5 {0x1F, 0xF8} is 0xF81F: red and blue are
    // 11111, which gives 255, and green is 0. A4R4G4B4 {0x21, 0x8F} is 0x8F21, and each nibble n
    // becomes n * 17, so alpha 8 becomes 0x88. A8B8G8R8 stores R, G, B, A, so the bytes 1, 2, 3
    // come out reversed.
    const Case cases[] = {
        {PixelFormat::A8R8G8B8, {1, 2, 3, 4}, 1, 2, 3, 4},
        {PixelFormat::X8R8G8B8, {1, 2, 3, 4}, 1, 2, 3, 255},
        {PixelFormat::A8B8G8R8, {1, 2, 3, 4}, 3, 2, 1, 4},
        {PixelFormat::R8G8B8, {1, 2, 3}, 1, 2, 3, 255},
        {PixelFormat::R5G6B5, {0x1F, 0xF8}, 255, 0, 255, 255},  // red + blue full
        {PixelFormat::R5G6B5, {0xE0, 0x07}, 0, 255, 0, 255},    // green full
        {PixelFormat::A1R5G5B5, {0x00, 0x7C}, 0, 0, 255, 0},    // red, alpha bit clear
        {PixelFormat::A1R5G5B5, {0x1F, 0x80}, 255, 0, 0, 255},  // blue, alpha bit set
        {PixelFormat::X1R5G5B5, {0x00, 0x00}, 0, 0, 0, 255},
        {PixelFormat::A4R4G4B4, {0x21, 0x8F}, 0x11, 0x22, 0xFF, 0x88},
        {PixelFormat::L8, {77}, 77, 77, 77, 255},
        {PixelFormat::A8L8, {77, 9}, 77, 77, 77, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dp::formatName(c.format));
        std::vector<uint8_t> out;
        // One texel in, so the output is exactly one 4-byte texel.
        ASSERT_TRUE(dp::convertToA8R8G8B8(c.format, c.texel.data(), 1, 1, out));
        ASSERT_EQ(out.size(), 4u);
        // A8R8G8B8 in memory is B, G, R, A, which is the order checked here.
        EXPECT_EQ(out[0], c.b);
        EXPECT_EQ(out[1], c.g);
        EXPECT_EQ(out[2], c.r);
        EXPECT_EQ(out[3], c.a);
    }
}

TEST(DxtDecoder, DecodesHandMadeBlocks) {
    // DXT1, c0 = pure red (0xF800) > c1 = pure blue (0x001F): four-colour mode.
    // Indices: texel 0 -> 0, texel 1 -> 1, texel 2 -> 2, texel 3 -> 3, rest 0.
    const uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    uint8_t out[64];
    dp::decodeDxtBlock(PixelFormat::DXT1, dxt1, out);
    auto texel = [&](int i) { return std::array<int, 4>{out[4 * i], out[4 * i + 1], out[4 * i + 2], out[4 * i + 3]}; };
    // Texel 0 takes c0 (red), written as B, G, R, A.
    EXPECT_EQ(texel(0), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(texel(1), (std::array<int, 4>{255, 0, 0, 255}));
    // Index 2 is (2 * c0 + c1) / 3: red 2 * 255 / 3 = 170, blue 255 / 3 = 85.
    EXPECT_EQ(texel(2), (std::array<int, 4>{85, 0, 170, 255}));
    EXPECT_EQ(texel(3), (std::array<int, 4>{170, 0, 85, 255}));
    EXPECT_EQ(texel(15), texel(0));

    // DXT1 with c0 <= c1: three colours and transparent black.
    const uint8_t dxt1Alpha[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    dp::decodeDxtBlock(PixelFormat::DXT1, dxt1Alpha, out);
    // In this mode index 2 is the average: 255 / 2 = 127 for both red and blue.
    EXPECT_EQ(texel(2), (std::array<int, 4>{127, 0, 127, 255}));
    EXPECT_EQ(texel(3), (std::array<int, 4>{0, 0, 0, 0}));

    // DXT3: explicit 4-bit alpha, texel i has alpha nibble i.
    uint8_t dxt3[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
    dp::decodeDxtBlock(PixelFormat::DXT3, dxt3, out);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[4 * i + 3], i * 17);
    EXPECT_EQ(texel(0)[2], 255); // colour index 0 = red

    // DXT5: a0 = 255 > a1 = 0, eight-step ramp; texel i takes index i % 8.
    uint8_t dxt5[16] = {255, 0};
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= uint64_t(i % 8) << (3 * i);
    for (int i = 0; i < 6; ++i)
        dxt5[2 + i] = uint8_t(bits >> (8 * i));
    // Index j from 2 to 7 is ((8 - j) * a0 + (j - 1) * a1) / 7, truncated. For j = 2, 6 * 255 / 7
    // = 218.57, which becomes 218.
    const int ramp[8] = {255, 0, 218, 182, 145, 109, 72, 36};
    dp::decodeDxtBlock(PixelFormat::DXT5, dxt5, out);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[4 * i + 3], ramp[i % 8]) << i;
    // a0 <= a1: six steps plus 0 and 255.
    dxt5[0] = 0;
    dxt5[1] = 255;
    // In six-step mode, index j from 2 to 5 is ((6 - j) * a0 + (j - 1) * a1) / 5, so j = 2 gives
    // 255 / 5 = 51. Indices 6 and 7 are fixed at 0 and 255.
    const int ramp6[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    dp::decodeDxtBlock(PixelFormat::DXT5, dxt5, out);
    // Texels 8 to 15 repeat indices 0 to 7, so the first eight cover the ramp.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[4 * i + 3], ramp6[i]) << i;
}

TEST(DxtDecoder, RoundTripsStbCompressedPicturesAndCropsPartialBlocks) {
    // A picture of four flat quadrants compresses losslessly (each block one colour).
    const int w = 8, h = 8;
    Picture p(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[y * w + x] = (x < 4) == (y < 4) ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
    for (bool alpha : {false, true}) {
        const Bytes blocks = dxtBlocks(w, h, p, alpha);
        std::vector<uint8_t> out;
        ASSERT_TRUE(dp::convertToA8R8G8B8(alpha ? PixelFormat::DXT5 : PixelFormat::DXT1, blocks.data(), w, h, out));
        EXPECT_EQ(out, bgra(p));
        // The same blocks read as a 6 x 5 surface keep the top-left texels.
        ASSERT_TRUE(dp::convertToA8R8G8B8(alpha ? PixelFormat::DXT5 : PixelFormat::DXT1, blocks.data(), 6, 5, out));
        ASSERT_EQ(out.size(), 6u * 5 * 4);
        // At (5, 4) both x and y are at least 4, so (x < 4) == (y < 4) holds and the texel is red;
        // byte 2 is red.
        EXPECT_EQ(out[(4 * 6 + 5) * 4 + 2], 255); // (5, 4) is red
        // At (5, 3), x >= 4 but y < 4, so the texel is blue; byte 0 is blue.
        EXPECT_EQ(out[(3 * 6 + 5) * 4 + 0], 255); // (5, 3) is blue
    }
}

TEST(ImageDecode, StbFormatsBecomeA8R8G8B8) {
    const Picture pic = gradient(5, 3);
    struct Case {
        const char* name;
        Bytes file;
        dp::ImageFileType type;
        bool lossless;
    };
    // JPEG is lossy, so its bytes are compared within 24 rather than exactly.
    const Case cases[] = {
        {"png", encodePng(5, 3, pic), dp::ImageFileType::Png, true},
        {"bmp", encodeBmp(5, 3, pic), dp::ImageFileType::Bmp, true},
        {"tga", encodeTga(5, 3, pic), dp::ImageFileType::Tga, true},
        {"jpg", encodeJpg(5, 3, pic), dp::ImageFileType::Jpg, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dp::DecodedImage img;
        std::string error;
        ASSERT_TRUE(dp::decodeImageFile(c.file.data(), c.file.size(), img, error)) << error;
        EXPECT_EQ(img.fileType, c.type);
        EXPECT_EQ(img.width, 5u);
        EXPECT_EQ(img.height, 3u);
        EXPECT_EQ(img.levels, 1u);
        if (c.lossless) {
            EXPECT_EQ(img.pixels.toVector(), bgra(pic));
        } else
            for (size_t i = 0; i < img.pixels.size(); ++i)
                EXPECT_NEAR(img.pixels[i], bgra(pic)[i], 24) << i;
    }
}

TEST(ImageDecode, RejectsDamagedFilesWithAReason) {
    const Bytes png = encodePng(16, 16, gradient(16, 16));
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"empty", {}},
        {"noise", Bytes(100, 0x5A)},
        {"truncated png", Bytes(png.begin(), png.begin() + png.size() / 2)},
        {"png header only", Bytes(png.begin(), png.begin() + 8)},
        {"truncated dds", Bytes{'D', 'D', 'S', ' ', 124, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dp::DecodedImage img;
        std::string error;
        EXPECT_FALSE(dp::decodeImageFile(c.file.data(), c.file.size(), img, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(ImageDecode, HugeClaimedSizeIsRefusedBeforeDecoding) {
    // A PNG header claiming 60000 x 60000 texels.
    Bytes png = encodePng(1, 1, solid(1, 1, {1, 2, 3, 4}));
    // PNG stores integers big-endian. After the 8-byte signature and the IHDR length and type,
    // width sits at offset 16 and height at 20.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = uint8_t(v >> (24 - 8 * i));
    };
    // 60000 * 60000 is 3.6 billion texels.
    put(16, 60000);
    put(20, 60000);
    dp::DecodedImage img;
    std::string error;
    EXPECT_FALSE(dp::decodeImageFile(png.data(), png.size(), img, error));
}

TEST(ImageDecode, HeadersClaimingMoreThanTheFileCanHoldAreRefused) {
    // A 10 x 10 BMP whose header says 4000 x 4000 (16M texels in a few
    // hundred bytes); a real flat 1200 x 1000 PNG still loads.
    Bytes bmp = encodeBmp(10, 10, solid(10, 10, {1, 2, 3, 255}));
    // BMP integers are little-endian. After the 14-byte file header and the 4-byte info-header
    // size, width is at 18 and height at 22.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = uint8_t(v >> (8 * i));
    };
    put(18, 4000);
    put(22, 4000);
    dp::DecodedImage img;
    std::string error;
    EXPECT_FALSE(dp::decodeImageFile(bmp.data(), bmp.size(), img, error));
    // The reason must name the claimed size.
    EXPECT_NE(error.find("claims"), std::string::npos) << error;
    // A flat 1200 x 1000 picture compresses to few bytes for 1.2 million texels. It must still
    // load, so the header-against-file-size refusal has to leave room for real compression.
    const Bytes flat = encodePng(1200, 1000, solid(1200, 1000, {0, 0, 0, 255}));
    EXPECT_TRUE(dp::decodeImageFile(flat.data(), flat.size(), img, error)) << error << " (" << flat.size() << " bytes)";
}

// The loaders decode with their own build of the packaged decoder: it must
// give exactly the bytes the shared library gives.
TEST(ImageDecode, OurDecoderBuildMatchesTheSharedLibrary) {
    // Odd sizes exercise row ends that are not whole blocks or words. Every seventh texel gets its
    // index, truncated to 8 bits, as alpha, so the files carry varied alpha.
    Picture p = gradient(37, 23);
    for (size_t i = 0; i < p.size(); i += 7)
        p[i].a = uint8_t(i);
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {{"jpeg", encodeJpg(37, 23, p, 90)}, {"png", encodePng(37, 23, p)}, {"bmp", encodeBmp(37, 23, p)},
                 {"tga", encodeTga(37, 23, p)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int w1, h1, n1, w2, h2, n2;
        // Asks for 4 channels; n reports the channel count stored in the file.
        stbi_uc* shared = stbi_load_from_memory(c.file.data(), int(c.file.size()), &w1, &h1, &n1, 4);
        uint8_t* ours = dp::stbImageLoadRgba(c.file.data(), int(c.file.size()), &w2, &h2, &n2);
        ASSERT_TRUE(shared && ours);
        EXPECT_EQ(std::make_tuple(w1, h1, n1), std::make_tuple(w2, h2, n2));
        // Compares w1 * h1 * 4 bytes, which the size check just above has matched for both
        // buffers.
        EXPECT_EQ(std::memcmp(shared, ours, size_t(w1) * h1 * 4), 0);
        stbi_image_free(shared);
        dp::stbImageFree(ours);
    }
}

// A Huffman table whose sixteen counts add up to 512 codes: the decoder
// would write past its table. Wherever the decoder could read it, the file
// is refused; inside an APP segment it is only data.
TEST(ImageDecode, JpegHuffmanTablesWithMoreThan256CodesAreRefused) {
    const Bytes jpg = encodeJpg(16, 16, gradient(16, 16));
    // DHT marker. Its length of 0x13 = 19 counts the two length bytes, the class/id byte 0x00 and
    // sixteen counts of 0x20, which add up to 16 * 32 = 512.
    Bytes table = {0xFF, 0xC4, 0x00, 0x13, 0x00};
    table.insert(table.end(), 16, 0x20);
    // APP1 marker with length 2 + 21 = 23, so the whole table is carried as the segment's payload.
    Bytes inApp = {0xFF, 0xE1, 0x00, uint8_t(2 + table.size())};
    inApp.insert(inApp.end(), table.begin(), table.end());
    auto insertAt = [&](size_t at, const Bytes& what) {
        Bytes out = jpg;
        out.insert(out.begin() + std::ptrdiff_t(at), what.begin(), what.end());
        return out;
    };
    // Searching starts after the 2-byte start-of-image marker.
    size_t sos = 2; // the first scan's marker
    while (sos + 1 < jpg.size() && !(jpg[sos] == 0xFF && jpg[sos + 1] == 0xDA))
        ++sos;
    // The encoded file must contain a scan marker.
    ASSERT_LT(sos + 1, jpg.size());
    struct Case {
        const char* what;
        Bytes file;
        bool loads;
    };
    const Case cases[] = {
        {"as it was written", jpg, true},
        {"bad table after the start marker", insertAt(2, table), false},
        {"bad table between the scan and the end", insertAt(jpg.size() - 2, table), false},
        {"the same bytes inside an APP1 segment", insertAt(2, inApp), true},
        {"the same bytes after the end marker", insertAt(jpg.size(), table), true},
        {"fill bytes before the start marker", insertAt(0, Bytes{0xFF, 0xFF}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dp::DecodedImage img;
        std::string error;
        EXPECT_EQ(dp::decodeImageFile(c.file.data(), c.file.size(), img, error), c.loads) << error;
        if (!c.loads) {
            EXPECT_NE(error.find("Huffman"), std::string::npos) << error;
        }
        // The table check alone must agree with whether the full decode succeeds.
        EXPECT_EQ(dp::jpegHuffmanTablesFit(c.file.data(), c.file.size()), c.loads);
    }
}

TEST(ImageDecode, DdsSurfacesConvertOnRequest) {
    // Level 0 is a 4 x 4 gradient; level 1 is a 2 x 2 solid colour whose alpha byte 6 the X8R8G8B8
    // format must ignore.
    Bytes payload = bgra(gradient(4, 4));
    const Bytes more = bgra(solid(2, 2, {9, 8, 7, 6}));
    payload.insert(payload.end(), more.begin(), more.end());
    const Bytes file = ddsFile(4, 4, 2, ddsX8R8G8B8(), payload);
    dp::DecodedImage img;
    std::string error;
    ASSERT_TRUE(dp::decodeImageFile(file.data(), file.size(), img, error)) << error;
    EXPECT_EQ(img.fileType, dp::ImageFileType::Dds);
    EXPECT_EQ(img.fileFormat, PixelFormat::X8R8G8B8);
    dp::TexelBuffer level1;
    ASSERT_TRUE(img.surfaceA8R8G8B8(0, 1, level1));
    // The unused X byte comes out as 255 alpha.
    EXPECT_EQ(level1.toVector(), bgra(solid(2, 2, {9, 8, 7, 255})));
    // Only levels 0 and 1 exist, and a plain texture has only face 0.
    EXPECT_FALSE(img.surfaceA8R8G8B8(0, 2, level1));
    EXPECT_FALSE(img.surfaceA8R8G8B8(1, 0, level1));
}

} // namespace

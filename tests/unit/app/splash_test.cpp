/*
 * Checks decodeSplash on pictures made in memory. encode writes small RGB JPEG and PNG byte
 * strings with stb_image_write, and the decoder must return them as opaque RGBA of the same size.
 * Null, empty, plain text, a cut-off JPEG and a PNG claiming an absurd size must each give no
 * image at all.
 */
#include "app/splash.h"

#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a w x h RGB pattern (red follows the pixel index and wraps modulo 256 through the cast,
// green is 128, blue is 255) and returns the encoded file bytes.
std::string encode(int w, int h, bool jpeg) {
    std::vector<unsigned char> pixels(static_cast<size_t>(w * h * 3));
    for (int i = 0; i < w * h; ++i) {
        pixels[static_cast<size_t>(i * 3)] = static_cast<unsigned char>(i * 7);
        pixels[static_cast<size_t>(i * 3 + 1)] = 128;
        pixels[static_cast<size_t>(i * 3 + 2)] = 255;
    }
    std::string bytes;
    // stb hands its output over in chunks through this callback, which appends each one to the
    // string passed as context.
    auto sink = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    // JPEG at quality 90 is lossy, which is why the decode test checks blue only within a
    // tolerance.
    if (jpeg)
        stbi_write_jpg_to_func(sink, &bytes, w, h, 3, pixels.data(), 90);
    else
        stbi_write_png_to_func(sink, &bytes, w, h, 3, pixels.data(), w * 3);
    return bytes;
}

TEST(Splash, DecodesJpegAndPngToRgba) {
    for (bool jpeg : {true, false}) {
        std::string bytes = encode(6, 4, jpeg);
        auto image = dp::decodeSplash(bytes.data(), bytes.size());
        ASSERT_TRUE(image.has_value()) << jpeg;
        EXPECT_EQ(image->width, 6);
        EXPECT_EQ(image->height, 4);
        ASSERT_EQ(image->pixels.size(), 6u * 4u * 4u);
        // The source has three channels, so alpha must be filled with 255. Byte 2 is the first
        // pixel's blue, which was 255 before encoding.
        EXPECT_EQ(image->pixels[3], 255);  // opaque
        EXPECT_NEAR(image->pixels[2], 255, 8);
    }
}

TEST(Splash, RefusesWhatIsNotAPicture) {
    std::string jpeg = encode(8, 8, true);
    // Twenty bytes keep the start of the JPEG but nothing near its pixel data.
    std::string truncatedHeader = jpeg.substr(0, 20);
    std::string text = "this is not a picture at all";
    // A PNG header that claims 100000 x 100000 pixels.
    std::string huge = encode(1, 1, false);
    // Bytes 16-19 and 20-23 are the big-endian width and height of the PNG's IHDR chunk, which
    // follows the 8-byte signature.
    huge[16] = 0; huge[17] = 1; huge[18] = static_cast<char>(0x86); huge[19] = static_cast<char>(0xA0);
    huge[20] = 0; huge[21] = 1; huge[22] = static_cast<char>(0x86); huge[23] = static_cast<char>(0xA0);
    struct Case {
        const char* what;
        const char* data;
        size_t size;
    } cases[] = {
        {"null", nullptr, 10},
        {"empty", jpeg.data(), 0},
        {"text", text.data(), text.size()},
        {"truncated jpeg", truncatedHeader.data(), truncatedHeader.size()},
        {"absurd size", huge.data(), huge.size()},
    };
    // Each input must give an empty optional, never a partial image.
    for (const Case& c : cases)
        EXPECT_FALSE(dp::decodeSplash(c.data, c.size).has_value()) << c.what;
}

} // namespace

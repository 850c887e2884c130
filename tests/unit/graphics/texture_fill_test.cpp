/*
 * Checks how float components become texel bytes: fillComponentByte maps a float to 0..255,
 * packFillTexel packs four of them into one 32-bit texel, and packFillTexels walks a buffer of
 * four floats per texel into rows with a pitch.
 */
#include "graphics/texture_fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(FillPacking, ComponentBytes) {
    struct Case {
        float c;
        int byte;
    };
    // The magnitude is clamped to 1 and times 255 truncated: 0.5 and -0.5 give 127, 0.999 gives
    // 254; NaN gives 0.
    for (Case c : {Case{0.0f, 0}, Case{1.0f, 255}, Case{0.5f, 127}, Case{-0.5f, 127}, Case{-1.0f, 255},
                   Case{0.999f, 254}, Case{1.5f, 255}, Case{300.0f, 255}, Case{-7.0f, 255}, Case{INFINITY, 255},
                   Case{NAN, 0}}) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(dp::fillComponentByte(c.c), c.byte);
    }
}

TEST(FillPacking, ChannelOrderAndNoSpillIntoTheNeighbour) {
    const float blueOnly[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const float mixed[4] = {0.0f, 0.5f, 1.0f, 1.0f};
    const float tooLarge[4] = {2.0f, 0.0f, 0.0f, 0.0f}; // would be 510: must not touch green
    EXPECT_EQ(dp::packFillTexel(blueOnly), 0x000000FFu);
    // The first float fills the low byte: {0, 0.5, 1, 1} gives bytes 0x00, 0x7F, 0xFF, 0xFF from
    // low to high.
    EXPECT_EQ(dp::packFillTexel(mixed), 0xFFFF7F00u);
    EXPECT_EQ(dp::packFillTexel(tooLarge), 0x000000FFu);
}

TEST(FillPacking, ReadsExactlyFourFloatsPerTexelAndRespectsPitch) {
    // 4 x 2 texels: 32 floats, texel i gets component value i / 10.
    const uint32_t w = 4, h = 2, pitch = w * 4 + 4;
    std::vector<float> values(w * h * 4);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i / 4) / 10.0f;
    // Padding is prefilled with 0xCD to show it is never written.
    std::vector<uint8_t> texels(pitch * h, 0xCD);
    dp::packFillTexels(values.data(), texels.data(), pitch, w, h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t expected = dp::fillComponentByte(float(y * w + x) / 10.0f);
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(texels[y * pitch + x * 4 + c], expected);
        }
        for (uint32_t pad = w * 4; pad < pitch; ++pad)
            EXPECT_EQ(texels[y * pitch + pad], 0xCD);
    }
}

} // namespace

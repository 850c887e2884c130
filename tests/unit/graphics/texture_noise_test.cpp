/*
 * Checks the dp gradient-noise helpers: the raw three-dimensional noise function, the clamp that
 * turns a float octave request into a count, the tileable multi-octave sum over a width-by-height
 * grid, and the mapping of a noise value to a grey byte. The fill is checked texel by texel
 * against noiseByte(tileableNoise(...)), so the three functions must stay consistent. The fill's
 * float period and octave arguments must give the same texels as the double period and the octave
 * count noiseOctaves derives from them.
 */
#include "graphics/texture_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

TEST(ImprovedNoise, IsZeroOnTheLatticeAndBounded) {
    // Gradient noise vanishes at integer points; between them it stays in [-1, 1].
    for (int x = -3; x < 3; ++x)
        for (int y = -3; y < 3; ++y)
            EXPECT_DOUBLE_EQ(dp::improvedNoise(x, y, 0), 0.0);
    // lo and hi start at 0 rather than at the first sample, so the bound checks always include
    // zero, and the ±0.3 checks below are what prove real swings on both sides.
    double lo = 0, hi = 0;
    for (int i = 0; i < 4000; ++i) {
        // The steps 0.173 and 0.071 are not integers, so samples fall between lattice points
        // instead of on the zeros; 4000 samples span about 692 by 284 units.
        const double v = dp::improvedNoise(i * 0.173, i * 0.071, 0);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, -1.0);
    EXPECT_LE(hi, 1.0);
    EXPECT_LT(lo, -0.3); // really varies
    EXPECT_GT(hi, 0.3);
}

TEST(ImprovedNoise, RepeatsEvery256Cells) {
    // The x values have fractional parts, so both the lattice hashing and the interpolation
    // weights are compared; 100.9 + 256 = 356.9 lies well beyond the first period.
    for (double x : {0.3, 17.25, 100.9})
        EXPECT_NEAR(dp::improvedNoise(x, 2.5, 0), dp::improvedNoise(x + 256, 2.5, 0), 1e-9);
}

TEST(ImprovedNoise, MatchesTheReferenceValues) {
    // Reference values of the 2002 implementation at z = 0.
    EXPECT_NEAR(dp::improvedNoise(0.5, 0.5, 0), -0.25, 1e-12);
    EXPECT_NEAR(dp::improvedNoise(1.5, 0.5, 0), 0.25, 1e-12);
    EXPECT_NEAR(dp::improvedNoise(-2.3, 7.7, 0), 0.15553656047999986, 1e-12);
    // The only case with a non-zero z, so it alone covers the third axis.
    EXPECT_NEAR(dp::improvedNoise(3.14, 42.0, 7.0), 0.13691995878400012, 1e-12);
}

TEST(ImprovedNoise, NonFiniteInputGivesZero) {
    // NaN and infinity give exactly zero.
    EXPECT_EQ(dp::improvedNoise(NAN, 0, 0), 0.0);
    EXPECT_EQ(dp::improvedNoise(INFINITY, 1, 0), 0.0);
    // A huge finite input only has to stay finite; it is not required to be zero.
    EXPECT_TRUE(std::isfinite(dp::improvedNoise(1e300, -1e300, 0)));
}

TEST(NoiseOctaves, BelowOneActsAsOneAndTheRestTruncates) {
    struct Case {
        float in;
        int out;
    };
    // Anything below 1, including negatives and NaN, becomes 1; fractions truncate, so 2.9 gives
    // 2; 1e9 is capped at 32.
    for (Case c : {Case{-5.0f, 1}, Case{0.0f, 1}, Case{0.5f, 1}, Case{1.0f, 1}, Case{2.9f, 2}, Case{4.0f, 4},
                   Case{NAN, 1}, Case{1e9f, 32}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(dp::noiseOctaves(c.in), c.out);
    }
}

// Since noiseOctaves(0.5f) is 1, the byte output must be identical to the 1.0 request.
TEST(TileableNoise, FractionalOctaveMatchesOneOctave) {
    std::vector<uint8_t> a(16 * 16 * 4), b(16 * 16 * 4);
    dp::fillTileableNoise(a.data(), 64, 16, 16, 4.0f, 0.5f);
    dp::fillTileableNoise(b.data(), 64, 16, 16, 4.0f, 1.0f);
    EXPECT_EQ(a, b);
}

TEST(TileableNoise, ColumnWidthContinuesColumnZero) {
    // The texture tiles: evaluating one period further gives the first
    // column / row again, for every octave count.
    const uint32_t w = 32, h = 16;
    // The period 5.5 is not a whole number, so tiling must not depend on an integer number of
    // noise cells across the texture.
    for (int octaves : {1, 3}) {
        for (double period : {4.0, 5.5}) {
            for (uint32_t i = 0; i < 16; ++i) {
                // Evaluating at x = w or y = h must repeat column 0 or row 0 within 1e-9.
                EXPECT_NEAR(dp::tileableNoise(period, octaves, w, h, w, i), dp::tileableNoise(period, octaves, w, h, 0, i),
                            1e-9);
                EXPECT_NEAR(dp::tileableNoise(period, octaves, w, h, i, h), dp::tileableNoise(period, octaves, w, h, i, 0),
                            1e-9);
            }
        }
    }
}

TEST(TileableNoise, LeftAndRightEdgesAreNeighbours) {
    // Across the seam (last column to first, last row to first) the texels
    // step no more than neighbours inside the texture do, on average.
    const uint32_t n = 64;
    std::vector<uint8_t> t(n * n * 4);
    // The pitch n * 4 gives rows with no padding, so the lambda below can index texels as (y * n +
    // x) * 4.
    dp::fillTileableNoise(t.data(), n * 4, n, n, 4.0f, 4.0f);
    // Reads channel 0 only; the other channels carry the same byte.
    auto at = [&](uint32_t x, uint32_t y) { return int(t[(y * n + x) * 4]); };
    double inside = 0, seamX = 0, seamY = 0;
    for (uint32_t y = 0; y < n; ++y) {
        for (uint32_t x = 0; x + 1 < n; ++x)
            inside += std::abs(at(x + 1, y) - at(x, y)) + std::abs(at(y, x + 1) - at(y, x));
        seamX += std::abs(at(0, y) - at(n - 1, y));
        seamY += std::abs(at(y, 0) - at(y, n - 1));
    }
    inside /= 2.0 * n * (n - 1);
    seamX /= n;
    seamY /= n;
    // Without a non-flat interior the seam checks would pass trivially.
    EXPECT_GT(inside, 1.0);
    EXPECT_LT(seamX, 2.0 * inside);
    EXPECT_LT(seamY, 2.0 * inside);
}

TEST(TileableNoise, TexelsAreGreyWithMatchingAlphaAndRespectPitch) {
    // The pitch is 44 bytes, 32 of texels plus 12 of padding; the 0xAB prefill marks bytes the
    // fill must leave alone.
    const uint32_t w = 8, h = 4, pitch = w * 4 + 12;
    std::vector<uint8_t> t(pitch * h, 0xAB);
    dp::fillTileableNoise(t.data(), pitch, w, h, 3.0f, 2.0f);
    std::set<int> values;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &t[y * pitch + x * 4];
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[0], p[2]);
            EXPECT_EQ(p[0], p[3]);
            // The float arguments 3.0f and 2.0f used above correspond to period 3.0 and 2 octaves
            // here.
            EXPECT_EQ(p[0], dp::noiseByte(dp::tileableNoise(3.0, 2, w, h, x, y)));
            values.insert(p[0]);
        }
        for (uint32_t pad = w * 4; pad < pitch; ++pad)
            EXPECT_EQ(t[y * pitch + pad], 0xAB) << "padding written";
    }
    // More than 4 distinct bytes among 32 texels shows the grey is not constant.
    EXPECT_GT(values.size(), 4u);
}

TEST(TileableNoise, ByteMapping) {
    struct Case {
        double v;
        int byte;
    };
    // -1 maps to 0 and 1 to 255, out-of-range values clamp, NaN gives 0, and 0.0 lands on 127
    // rather than 128, so the midpoint rounds down.
    for (Case c : {Case{-1.0, 0}, Case{-3.0, 0}, Case{0.0, 127}, Case{1.0, 255}, Case{2.0, 255}, Case{NAN, 0}}) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(dp::noiseByte(c.v), c.byte);
    }
}

TEST(TileableNoise, ZeroPeriodGivesMidGreyNotGarbage) {
    std::vector<uint8_t> t(4 * 4 * 4);
    // A zero period gives every byte, alpha included, the value noiseByte gives for 0.0.
    dp::fillTileableNoise(t.data(), 16, 4, 4, 0.0f, 2.0f);
    for (uint8_t b : t)
        EXPECT_EQ(b, 127);
}

} // namespace

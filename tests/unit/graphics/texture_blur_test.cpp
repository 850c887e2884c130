/*
 * Checks the separable blur on 4-byte texels. makeBlurKernel turns a radius into integer weights
 * with a 255 centre, and blurTexels applies them along rows and then columns per channel, clamping
 * to the end texel or wrapping around. Tests recompute the kernel formula, trace a single bright
 * texel through the weights, and check constant, tileable, pitched and no-op inputs.
 */
#include "graphics/texture_blur.h"
#include "graphics/texture_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Image = std::vector<uint8_t>;

Image blank(uint32_t w, uint32_t h, uint8_t v = 0) { return Image(size_t(w) * h * 4, v); }
// Byte c of texel (x, y) in a tightly packed RGBA-sized buffer of width w.
uint8_t& channel(Image& img, uint32_t w, uint32_t x, uint32_t y, int c) { return img[(size_t(y) * w + x) * 4 + c]; }

TEST(BlurKernel, FollowsTheRadiusRule) {
    // rho = r + 1; the window half-length and the weights come from sigma.
    struct Case {
        float radius;
        int half;
    };
    // The table matches half = (|r| + 1) / 2 rounded down: r = 3 gives rho = 4, half 2; a negative
    // radius acts as its absolute value.
    for (Case c : {Case{1.0f, 1}, Case{2.0f, 1}, Case{3.0f, 2}, Case{4.0f, 2}, Case{8.0f, 4}, Case{-4.0f, 2}}) {
        SCOPED_TRACE(c.radius);
        const dp::BlurKernel k = dp::makeBlurKernel(c.radius);
        EXPECT_EQ(k.half, c.half);
        ASSERT_EQ(k.weights.size(), size_t(2 * c.half + 1));
        EXPECT_EQ(k.weights[size_t(c.half)], 255);
        const double rho = std::fabs(c.radius) + 1.0;
        // Sigma makes the weight at distance rho equal to 1: 255 * exp(-rho² / (2 sigma²)) = 255 /
        // 255. For r = 1, sigma² ≈ 0.361 and the weight at i = 1 is 255 * 0.250 truncated to 63.
        const double sigma = std::sqrt(-rho * rho / (2.0 * std::log(1.0 / 255.0)));
        int64_t total = 0;
        for (int i = -c.half; i <= c.half; ++i) {
            const int expected = i == 0 ? 255 : int(255.0 * std::exp(-double(i * i) / (2 * sigma * sigma)));
            EXPECT_EQ(k.weights[size_t(i + c.half)], expected) << i;
            EXPECT_EQ(k.weights[size_t(i + c.half)], k.weights[size_t(c.half - i)]);
            total += expected;
        }
        EXPECT_EQ(k.total, total);
    }
}

TEST(BlurKernel, HugeRadiusIsCapped) {
    const dp::BlurKernel k = dp::makeBlurKernel(1e30f);
    // Any radius above the cap gives the cap's kernel, so a huge float cannot make an unbounded
    // window.
    EXPECT_EQ(k.half, dp::makeBlurKernel(dp::kMaxBlurRadius).half);
}

TEST(Blur, SingleWhiteTexelSpreadsAsTheSymmetricKernel) {
    const uint32_t w = 21, h = 1, centre = 10;
    for (float radius : {2.0f, 6.0f}) {
        SCOPED_TRACE(radius);
        Image img = blank(w, h);
        for (int c = 0; c < 4; ++c)
            channel(img, w, centre, 0, c) = 255;
        dp::blurTexels(img.data(), w * 4, w, h, radius, 0.0f, false);
        const dp::BlurKernel k = dp::makeBlurKernel(radius);
        for (int i = -int(centre); i <= int(centre); ++i) {
            // Each output is 255 * weight / total in integer arithmetic; texels beyond half stay 0
            // since the row has no other light.
            const int expected = std::abs(i) <= k.half ? int(255 * k.weights[size_t(i + k.half)] / k.total) : 0;
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(channel(img, w, uint32_t(int(centre) + i), 0, c), expected) << "offset " << i;
        }
        EXPECT_GT(channel(img, w, centre - 1, 0, 0), 0);
    }
}

TEST(Blur, VerticalPassSpreadsDownTheColumn) {
    const uint32_t w = 3, h = 9;
    Image img = blank(w, h);
    channel(img, w, 1, 4, 2) = 255;
    dp::blurTexels(img.data(), w * 4, w, h, 0.0f, 3.0f, false);
    const dp::BlurKernel k = dp::makeBlurKernel(3.0f);
    for (int i = -k.half; i <= k.half; ++i)
        EXPECT_EQ(channel(img, w, 1, uint32_t(4 + i), 2), 255 * k.weights[size_t(i + k.half)] / k.total);
    // The vertical pass touches only its own column and channel.
    EXPECT_EQ(channel(img, w, 0, 4, 2), 0); // columns are independent
    EXPECT_EQ(channel(img, w, 1, 4, 1), 0); // channels are independent
}

TEST(Blur, ConstantTextureIsUnchanged) {
    for (bool wrap : {false, true}) {
        Image img(7 * 5 * 4);
        for (size_t i = 0; i < img.size(); ++i)
            img[i] = uint8_t(40 + 50 * (i % 4)); // each channel constant
        const Image before = img;
        dp::blurTexels(img.data(), 7 * 4, 7, 5, 5.0f, 3.0f, wrap);
        EXPECT_EQ(img, before);
    }
}

// With a step of 8 texels and a 2-texel window, texel 0 only sees 200s and the clamped edge, and
// texel 15 only zeros.
TEST(Blur, EdgesTakeTheEndTexel) {
    // A step at the left edge: without wrap the left end sees only its own
    // value beyond the edge, so the first texel stays at full value when the
    // step is wider than the window.
    const uint32_t w = 16;
    Image img = blank(w, 1);
    for (uint32_t x = 0; x < 8; ++x)
        channel(img, w, x, 0, 0) = 200;
    dp::blurTexels(img.data(), w * 4, w, 1, 2.0f, 0.0f, false);
    EXPECT_EQ(channel(img, w, 0, 0, 0), 200);
    EXPECT_EQ(channel(img, w, w - 1, 0, 0), 0);
    // With wrap the left end sees the black right end.
    Image wrapped = blank(w, 1);
    for (uint32_t x = 0; x < 8; ++x)
        channel(wrapped, w, x, 0, 0) = 200;
    dp::blurTexels(wrapped.data(), w * 4, w, 1, 2.0f, 0.0f, true);
    EXPECT_LT(channel(wrapped, w, 0, 0, 0), 200);
    EXPECT_GT(channel(wrapped, w, w - 1, 0, 0), 0);
}

TEST(Blur, WrapKeepsAHorizontallyTileableTextureTileable) {
    // Blurring a texture and blurring the same texture rotated by some
    // columns must give the same result rotated: nothing depends on where
    // the row starts.
    const uint32_t w = 32, h = 8, shift = 11;
    Image img(size_t(w) * h * 4);
    dp::fillTileableNoise(img.data(), w * 4, w, h, 4.0f, 3.0f);
    Image rotated(img.size());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                channel(rotated, w, (x + shift) % w, y, c) = channel(img, w, x, y, c);
    dp::blurTexels(img.data(), w * 4, w, h, 5.0f, 0.0f, true);
    dp::blurTexels(rotated.data(), w * 4, w, h, 5.0f, 0.0f, true);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(channel(rotated, w, (x + shift) % w, y, 0), channel(img, w, x, y, 0)) << x << "," << y;
}

TEST(Blur, WrapOnANarrowRowWithAWideKernel) {
    // The window is wider than the row: it wraps several times over.
    Image img = blank(2, 1);
    channel(img, 2, 0, 0, 0) = 255;
    dp::blurTexels(img.data(), 8, 2, 1, 40.0f, 0.0f, true);
    // Two texels under a very wide wrapped window each see both values many times, so they end up
    // nearly equal.
    EXPECT_NEAR(channel(img, 2, 0, 0, 0), channel(img, 2, 1, 0, 0), 20);
}

TEST(Blur, NothingHappensForNonPositiveOrNaNRadii) {
    Image img = blank(4, 4);
    channel(img, 4, 1, 1, 0) = 255;
    const Image before = img;
    // Zero, negative and NaN radii, alone or paired, must leave the image byte for byte as it was.
    for (auto [hr, vr] : {std::pair{0.0f, 0.0f}, std::pair{-3.0f, -1.0f}, std::pair{NAN, NAN}, std::pair{NAN, 0.0f}}) {
        dp::blurTexels(img.data(), 16, 4, 4, hr, vr, false);
        EXPECT_EQ(img, before);
    }
}

TEST(Blur, RespectsRowPitch) {
    const uint32_t w = 5, h = 3, pitch = w * 4 + 8;
    // Every byte, padding included, is 0x11: the blur keeps the constant texels and never writes
    // the 8 padding bytes per row.
    Image img(pitch * h, 0x11);
    dp::blurTexels(img.data(), pitch, w, h, 3.0f, 3.0f, false);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t i = 0; i < pitch; ++i)
            EXPECT_EQ(img[y * pitch + i], 0x11);
}

} // namespace

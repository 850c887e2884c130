/*
 * Paints into a grid of float RGB pixels kept row by row, which are written out only at the end.
 * Each painting method overwrites, adds light or blends over what is there, and none of them
 * clamps, so added light can go above 1 until bytes() clamps it to 8 bits for the JPEG or PNG
 * writers. Text is drawn by turning stb_easy_font's quads into anti-aliased rectangles through
 * addRect.
 */
#include "draw.h"

#include <stb_easy_font.h>
#include <stb_image_write.h>
#include <stb_perlin.h>

#include <algorithm>
#include <cmath>

namespace showcase {

Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour operator*(Colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }
Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height) {}

void Canvas::fill(Colour c) { std::fill(pixels_.begin(), pixels_.end(), c); }

void Canvas::verticalGradient(Colour top, Colour bottom) {
    for (int y = 0; y < height_; ++y) {
        // Row 0 gets exactly `top` and the last row exactly `bottom`. With a height of 5, row 2
        // gets t = 0.5.
        Colour c = mix(top, bottom, static_cast<float>(y) / static_cast<float>(height_ - 1));
        for (int x = 0; x < width_; ++x)
            at(x, y) = c;
    }
}

void Canvas::addGlow(float cx, float cy, float radius, Colour c) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            // Distance is measured from each pixel's centre and scaled so that the radius is 1.
            // The light falls off as (1 - d) cubed: at d = 0.5 it adds 0.125 of c, and from d = 1
            // outwards it adds nothing.
            float dx = (static_cast<float>(x) + 0.5f - cx) / radius;
            float dy = (static_cast<float>(y) + 0.5f - cy) / radius;
            float d2 = dx * dx + dy * dy;
            float k = std::max(0.0f, 1.0f - std::sqrt(d2));
            at(x, y) = at(x, y) + c * (k * k * k);
        }
}

void Canvas::addRect(float x0, float y0, float x1, float y1, Colour c, float alpha, bool additive) {
    // Floor and ceil keep the pixels that the edges only partly cover, and the range is clipped to
    // the canvas.
    int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    int ix1 = std::min(width_, static_cast<int>(std::ceil(x1)));
    int iy1 = std::min(height_, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y < iy1; ++y)
        for (int x = ix0; x < ix1; ++x) {
            // Coverage is how much of the pixel's unit square the rectangle overlaps, in x times
            // in y. For x0 = 2.25 and x1 = 4.5, pixel 2 gets 0.75, pixel 3 gets 1 and pixel 4 gets
            // 0.5.
            float cover = std::clamp(std::min(static_cast<float>(x) + 1.0f, x1) - std::max(static_cast<float>(x), x0),
                                     0.0f, 1.0f) *
                          std::clamp(std::min(static_cast<float>(y) + 1.0f, y1) - std::max(static_cast<float>(y), y0),
                                     0.0f, 1.0f);
            float a = cover * alpha;
            // Additive mode adds c scaled by coverage times alpha. Otherwise the pixel moves
            // toward c by that fraction.
            at(x, y) = additive ? at(x, y) + c * a : mix(at(x, y), c, a);
        }
}

// The width is in stb_easy_font's unscaled units, multiplied by scale.
float Canvas::textWidth(const std::string& s, float scale) {
    return static_cast<float>(stb_easy_font_width(const_cast<char*>(s.c_str()))) * scale;
}

float Canvas::text(float x, float y, const std::string& s, float scale, Colour c, bool additive) {
    // The static buffer is shared by every call. stb_easy_font_print writes at most sizeof buffer
    // bytes and returns the number of quads.
    static char buffer[200000];
    int quads = stb_easy_font_print(0, 0, const_cast<char*>(s.c_str()), nullptr, buffer, sizeof buffer);
    // Each vertex: x, y, z floats and 4 colour bytes; four vertices a quad.
    const float* v = reinterpret_cast<const float*>(buffer);
    for (int q = 0; q < quads; ++q) {
        // Each quad is 16 floats. Vertex 0 (floats 0 and 1) is taken as one corner and vertex 2
        // (floats 8 and 9) as the opposite corner.
        const float* quad = v + q * 16;
        float qx0 = quad[0], qy0 = quad[1], qx1 = quad[8], qy1 = quad[9];
        addRect(x + qx0 * scale, y + qy0 * scale, x + qx1 * scale, y + qy1 * scale, c, 1.0f, additive);
    }
    // The returned width comes from textWidth, not from the quads drawn.
    return textWidth(s, scale);
}

void Canvas::addNebula(float frequency, Colour low, Colour high, float amount, int seed) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            // The seed chooses the z slice of the 3D noise. The lacunarity is 2 and the gain 0.5,
            // over 6 octaves.
            float n = stb_perlin_fbm_noise3(static_cast<float>(x) * frequency, static_cast<float>(y) * frequency,
                                            static_cast<float>(seed) * 1.7f, 2.0f, 0.5f, 6);
            // Noise of 0 maps to t = 0.5, and 0.625 or more maps to 1. Because the weight is t
            // squared, t = 0.5 adds only a quarter of `amount`.
            float t = std::clamp(n * 0.8f + 0.5f, 0.0f, 1.0f);
            at(x, y) = at(x, y) + mix(low, high, t) * (amount * t * t);
        }
}

void Canvas::addStars(int count, uint32_t seed, float brightness) {
    uint32_t state = seed;
    auto next = [&state]() {
        // A linear congruential step. The top 24 bits divided by 2^24 give a value in [0, 1), and
        // the same seed always gives the same stars.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < count; ++i) {
        float x = next() * static_cast<float>(width_);
        float y = next() * static_cast<float>(height_);
        // The product of two uniform values leans toward dim stars. The factor runs from 0.3 to
        // 1.0 of brightness.
        float b = brightness * (0.3f + 0.7f * next() * next());
        Colour tint = mix(Colour{0.7f, 0.8f, 1.0f}, Colour{1.0f, 0.9f, 0.75f}, next());
        // A 1.2-pixel square added as light, which can spread partly over a 2 x 2 block of pixels.
        addRect(x, y, x + 1.2f, y + 1.2f, tint * b, 1.0f, true);
    }
}

void Canvas::blur(int radius) {
    if (radius <= 0)
        return;
    std::vector<Colour> tmp(pixels_.size());
    // Each pass is a horizontal box filter into tmp and then a vertical one back into the pixels.
    // Three passes together approximate a Gaussian. Indices past an edge are clamped, so border
    // pixels repeat and n is always 2 * radius + 1.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                Colour sum;
                int n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    int xx = std::clamp(x + k, 0, width_ - 1);
                    sum = sum + at(xx, y);
                    ++n;
                }
                tmp[static_cast<size_t>(y) * width_ + x] = sum * (1.0f / static_cast<float>(n));
            }
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                Colour sum;
                int n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    int yy = std::clamp(y + k, 0, height_ - 1);
                    sum = sum + tmp[static_cast<size_t>(yy) * width_ + x];
                    ++n;
                }
                at(x, y) = sum * (1.0f / static_cast<float>(n));
            }
    }
}

std::vector<uint8_t> Canvas::bytes() const {
    std::vector<uint8_t> out(pixels_.size() * 3);
    // Values are clamped to [0, 1], scaled, and the + 0.5 rounds to nearest, so 0.5 becomes 128.
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    for (size_t i = 0; i < pixels_.size(); ++i) {
        out[i * 3] = byte(pixels_[i].r);
        out[i * 3 + 1] = byte(pixels_[i].g);
        out[i * 3 + 2] = byte(pixels_[i].b);
    }
    return out;
}

bool Canvas::writeJpeg(const std::string& path, int quality) const {
    std::vector<uint8_t> data = bytes();
    // Three interleaved 8-bit channels per pixel, written row by row from the top.
    return stbi_write_jpg(path.c_str(), width_, height_, 3, data.data(), quality) != 0;
}

bool Canvas::writePng(const std::string& path) const {
    std::vector<uint8_t> data = bytes();
    // The row stride is width_ * 3 bytes, with no padding.
    return stbi_write_png(path.c_str(), width_, height_, 3, data.data(), width_ * 3) != 0;
}

} // namespace showcase

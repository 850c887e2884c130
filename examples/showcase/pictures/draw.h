#pragma once
// A tiny software canvas for making the showcase's pictures: float RGB
// pixels, additive and "over" painting, block-letter text, JPEG/PNG output.

#include <cstdint>
#include <string>
#include <vector>

namespace showcase {

struct Colour {
    float r = 0, g = 0, b = 0;
};

Colour mix(Colour a, Colour b, float t);
Colour operator*(Colour c, float k);
Colour operator+(Colour a, Colour b);

class Canvas {
public:
    Canvas(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    Colour& at(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    void fill(Colour c);
    // A vertical gradient from top to bottom.
    void verticalGradient(Colour top, Colour bottom);
    // Adds light: a soft round glow (falls off with the square of distance).
    void addGlow(float cx, float cy, float radius, Colour c);
    // Paints a filled rectangle with coverage-based anti-aliasing on its edges.
    void addRect(float x0, float y0, float x1, float y1, Colour c, float alpha = 1.0f, bool additive = false);
    // Block text (stb_easy_font glyphs) scaled by `scale`, left edge at x,
    // top at y. Returns the text width in pixels.
    float text(float x, float y, const std::string& s, float scale, Colour c, bool additive = false);
    static float textWidth(const std::string& s, float scale);
    // Fractal noise tinted between two colours, added to what is there.
    void addNebula(float frequency, Colour low, Colour high, float amount, int seed);
    // Small star dots from a fixed pseudo-random sequence.
    void addStars(int count, uint32_t seed, float brightness);
    // Blurs by repeated box filters (radius in pixels).
    void blur(int radius);

    bool writeJpeg(const std::string& path, int quality = 92) const;
    bool writePng(const std::string& path) const;

private:
    std::vector<uint8_t> bytes() const;
    int width_, height_;
    std::vector<Colour> pixels_;
};

} // namespace showcase

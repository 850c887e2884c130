// Makes every picture of the showcase data set into the directory given as
// the only argument. Everything is drawn here (gradients, noise, glows,
// block letters), so the data set contains nothing made elsewhere.

#include "draw.h"
#include "graphics/mini_font.h"

#include <algorithm>
#include <fstream>

#include <cmath>
#include <cstdio>
#include <string>

using showcase::Canvas;
using showcase::Colour;

namespace {

const Colour kDeepBlue{0.02f, 0.02f, 0.08f};
const Colour kViolet{0.16f, 0.05f, 0.28f};
const Colour kCyan{0.20f, 0.85f, 1.00f};
const Colour kMagenta{1.00f, 0.25f, 0.75f};
const Colour kWhite{1.0f, 1.0f, 1.0f};

// The title in block letters with a glow under it, centred at cy.
void title(Canvas& c, const std::string& text, float cy, float scale, Colour tint) {
    float w = Canvas::textWidth(text, scale);
    float x = (static_cast<float>(c.width()) - w) * 0.5f;
    float y = cy - 3.5f * scale;
    Canvas glow(c.width(), c.height());
    glow.text(x, y, text, scale, tint);
    glow.blur(static_cast<int>(scale * 1.5f));
    for (int yy = 0; yy < c.height(); ++yy)
        for (int xx = 0; xx < c.width(); ++xx)
            c.at(xx, yy) = c.at(xx, yy) + glow.at(xx, yy) * 1.6f;
    c.text(x, y, text, scale, showcase::mix(tint, kWhite, 0.6f));
}

Canvas backdrop(int w, int h, int seed) {
    Canvas c(w, h);
    c.verticalGradient(kDeepBlue, kViolet);
    c.addNebula(3.0f / static_cast<float>(w), Colour{0.1f, 0.2f, 0.6f}, Colour{0.9f, 0.3f, 0.6f}, 0.55f, seed);
    c.addStars(w * h / 900, 12345u + static_cast<uint32_t>(seed), 1.0f);
    return c;
}

// The loading picture and its "filled" twin: the bar picture is revealed
// from the left over the loading picture, so only its bar seems to grow.
void loaderPair(Canvas& loader, Canvas& bar) {
    const float x0 = 100, x1 = 700, y0 = 440, y1 = 456;
    loader.addRect(x0 - 2, y0 - 2, x1 + 2, y1 + 2, Colour{0.35f, 0.35f, 0.5f});
    loader.addRect(x0, y0, x1, y1, Colour{0.03f, 0.03f, 0.08f});
    bar = loader;
    for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
        float t = (static_cast<float>(x) - x0) / (x1 - x0);
        bar.addRect(static_cast<float>(x), y0, static_cast<float>(x) + 1, y1, showcase::mix(kCyan, kMagenta, t));
    }
    Canvas glow(bar.width(), bar.height());
    glow.addRect(x0, y0, x1, y1, Colour{0.4f, 0.5f, 0.9f});
    glow.blur(10);
    for (int y = 0; y < bar.height(); ++y)
        for (int x = 0; x < bar.width(); ++x)
            bar.at(x, y) = bar.at(x, y) + glow.at(x, y) * 0.8f;
}

bool save(bool ok, const std::string& path) {
    if (!ok)
        std::fprintf(stderr, "make_pictures: cannot write %s\n", path.c_str());
    return ok;
}

// The credits font: the pictures' block letters (32 ... 126) in 36-texel
// cells of a 512 x 256 atlas, white on black for additive drawing, with the
// description written by the player's own ".mini" writer.
bool blockFont(const std::string& dir) {
    const float scale = 3.0f;
    const int cellHeight = 36, pad = 2, top = 4;
    Canvas atlas(512, 256);
    dp::MiniFontDescription font;
    font.size = cellHeight;
    font.padX = pad;
    font.padY = pad;
    font.textureWidth = 512;
    font.textureHeight = 256;
    font.textureName = "credits_font.png";
    int x = pad, y = pad;
    for (int code = 32; code < 127; ++code) {
        const std::string letter(1, char(code));
        const int width = std::max(1, int(std::ceil(Canvas::textWidth(letter, scale))));
        if (x + width + pad > 512) {
            x = pad;
            y += cellHeight + pad;
        }
        atlas.text(float(x), float(y + top), letter, scale, kWhite);
        dp::FontGlyph& g = font.glyphs[size_t(code)];
        g.present = true;
        g.x = x;
        g.y = y;
        g.width = width + pad;
        g.height = cellHeight + pad;
        g.yOffset = cellHeight - pad; // the cell spans one unit above and below the line
        x += width + pad;
    }
    std::ofstream mini(dir + "credits_font.mini", std::ios::binary);
    mini << dp::writeMiniFont(font);
    return save(atlas.writePng(dir + "credits_font.png"), dir + "credits_font.png") && bool(mini);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures OUTPUT_DIR\n");
        return 2;
    }
    std::string dir = std::string(argv[1]) + "/";
    bool ok = true;

    Canvas splash = backdrop(450, 336, 1);
    title(splash, "DEMOPLAYER", 140, 6.0f, kCyan);
    float w = Canvas::textWidth("showcase", 2.5f);
    splash.text((450 - w) * 0.5f, 200, "showcase", 2.5f, Colour{0.8f, 0.7f, 1.0f});
    ok &= save(splash.writeJpeg(dir + "splash.jpg"), dir + "splash.jpg");

    Canvas loader = backdrop(800, 600, 2);
    title(loader, "LOADING", 300, 7.0f, kMagenta);
    Canvas bar(800, 600);
    loaderPair(loader, bar);
    ok &= save(loader.writeJpeg(dir + "loader.jpg"), dir + "loader.jpg");
    ok &= save(bar.writeJpeg(dir + "loader_bar.jpg"), dir + "loader_bar.jpg");

    Canvas nebula = backdrop(512, 512, 3);
    ok &= save(nebula.writeJpeg(dir + "nebula.jpg"), dir + "nebula.jpg");

    Canvas clouds(256, 256);
    clouds.addNebula(4.0f / 256.0f, Colour{0.0f, 0.1f, 0.3f}, Colour{0.5f, 0.7f, 1.0f}, 1.0f, 7);
    ok &= save(clouds.writeJpeg(dir + "clouds.jpg"), dir + "clouds.jpg");

    Canvas glow(128, 128);
    glow.addGlow(64, 64, 64, kWhite);
    glow.addGlow(64, 64, 16, Colour{0.6f, 0.6f, 0.6f});
    ok &= save(glow.writePng(dir + "glow.png"), dir + "glow.png");

    Canvas ring(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float dx = static_cast<float>(x) - 127.5f, dy = static_cast<float>(y) - 127.5f;
            float d = std::abs(std::sqrt(dx * dx + dy * dy) - 100.0f);
            float k = d < 14.0f ? (1.0f - d / 14.0f) : 0.0f;
            ring.at(x, y) = showcase::mix(kCyan, kMagenta, static_cast<float>(x) / 255.0f) * (k * k);
        }
    ok &= save(ring.writePng(dir + "ring.png"), dir + "ring.png");

    Canvas logo(512, 128);
    title(logo, "DEMOPLAYER", 64, 7.0f, kCyan);
    ok &= save(logo.writePng(dir + "logo.png"), dir + "logo.png");

    Canvas credits(512, 128);
    float cw = Canvas::textWidth("made with our own tools", 3.0f);
    credits.text((512 - cw) * 0.5f, 50, "made with our own tools", 3.0f, Colour{0.85f, 0.8f, 1.0f});
    ok &= save(credits.writePng(dir + "credits.png"), dir + "credits.png");

    ok &= blockFont(dir);

    // A framed checker for the camera-facing sprites of the geometry scene.
    Canvas tile(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool edge = x < 4 || y < 4 || x >= 60 || y >= 60;
            const bool dark = ((x / 16) + (y / 16)) % 2 == 0;
            tile.at(x, y) = edge ? kWhite : dark ? Colour{0.1f, 0.3f, 0.6f} : Colour{0.9f, 0.6f, 0.2f};
        }
    ok &= save(tile.writePng(dir + "tile.png"), dir + "tile.png");

    // A 2 x 2 atlas of coloured sparks for the particle fountain.
    Canvas sparks(128, 128);
    const Colour sparkColours[4] = {Colour{1.0f, 0.5f, 0.1f}, Colour{0.3f, 0.8f, 1.0f}, Colour{1.0f, 0.9f, 0.3f},
                                    Colour{0.9f, 0.3f, 0.9f}};
    for (int cell = 0; cell < 4; ++cell) {
        const float cx = 32.0f + 64.0f * float(cell % 2), cy = 32.0f + 64.0f * float(cell / 2);
        sparks.addGlow(cx, cy, 28, sparkColours[cell]);
        sparks.addGlow(cx, cy, 8, kWhite * 0.5f);
    }
    ok &= save(sparks.writePng(dir + "sparks.png"), dir + "sparks.png");

    // A chrome-like surroundings for the sphere-mapped knot of the meshes
    // scene: sky above, a bright horizon, dark ground, two lamps. The middle
    // is what a surface facing the eye reflects.
    Canvas chrome(128, 128);
    chrome.verticalGradient(Colour{0.25f, 0.45f, 0.95f}, Colour{0.05f, 0.03f, 0.12f});
    chrome.addRect(0, 60, 128, 68, Colour{1.0f, 0.85f, 0.6f}, 0.8f, true);
    chrome.addGlow(64, 64, 30, Colour{0.9f, 0.7f, 1.0f} * 0.6f);
    chrome.addGlow(34, 30, 14, kWhite);
    chrome.addGlow(98, 38, 10, Colour{1.0f, 0.6f, 0.8f});
    chrome.blur(2);
    ok &= save(chrome.writePng(dir + "chrome.png"), dir + "chrome.png");

    return ok ? 0 : 1;
}

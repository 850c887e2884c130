// fontbake FONT.ttf --pixels N [--chars 32-126,160-255] [--codepage cp1252|latin1] [--pad P] -o NAME
// writes NAME.png (the glyph atlas) and NAME.mini (its description).
#include "font_atlas.h"

#include <CLI/CLI.hpp>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

// Exits with 2 for a bad --chars list, 1 when baking or writing fails, and 0 after both files are
// written.
int main(int argc, char** argv) {
    CLI::App app{"fontbake: a font's glyphs as a texture atlas and its .mini description"};
    dp::fontbake::BakeOptions options;
    std::string chars = "32-126,160-255", output;
    app.add_option("font", options.fontFile, "TrueType or OpenType font file")->required();
    app.add_option("--pixels", options.pixels, "glyph size in texels (the font's nominal size)")->required();
    app.add_option("--chars", chars, "bytes to bake, as ranges: 32-126,160-255");
    app.add_option("--codepage", options.codepage, "how bytes map to characters: cp1252 (default) or latin1");
    app.add_option("--pad", options.pad, "clear texels around each glyph cell (default 2)");
    app.add_option("-o", output, "output name: writes NAME.png and NAME.mini")->required();
    // CLI11_PARSE returns from main itself on help or a parse error.
    CLI11_PARSE(app, argc, argv);

    if (!dp::fontbake::parseCodeRanges(chars, options.codes)) {
        std::fprintf(stderr, "fontbake: --chars \"%s\": ranges of bytes 0 ... 255 expected, e.g. 32-126,160-255\n",
                     chars.c_str());
        // Code ranges are parsed here rather than by CLI11, so their error gets its own message
        // and exit code 2, the usage-error code.
        return 2;
    }
    dp::fontbake::BakedFont baked;
    std::string error;
    if (!dp::fontbake::bakeFont(options, baked, error)) {
        std::fprintf(stderr, "fontbake: %s\n", error.c_str());
        return 1;
    }
    // The description names the picture as it sits beside it in the data set.
    baked.description.textureName = std::filesystem::path(output + ".png").filename().string();
    // The PNG is written with a row stride of four bytes per texel, matching the top-row-first
    // RGBA buffer.
    if (!stbi_write_png((output + ".png").c_str(), baked.width, baked.height, 4, baked.rgba.data(), baked.width * 4)) {
        std::fprintf(stderr, "fontbake: cannot write %s.png\n", output.c_str());
        return 1;
    }
    std::ofstream mini(output + ".mini", std::ios::binary);
    mini << dp::writeMiniFont(baked.description);
    // The stream is tested after writing, so both an open failure and a write failure are
    // reported.
    if (!mini) {
        std::fprintf(stderr, "fontbake: cannot write %s.mini\n", output.c_str());
        return 1;
    }
    // The glyph count is the number of bytes asked for minus those the code page or the font had
    // no character for.
    std::printf("fontbake: %s.png (%d x %d) and %s.mini, %zu glyphs", output.c_str(), baked.width, baked.height,
                output.c_str(), options.codes.size() - baked.skipped.size());
    if (!baked.skipped.empty())
        std::printf(", %zu bytes without a character", baked.skipped.size());
    std::printf("\n");
    return 0;
}

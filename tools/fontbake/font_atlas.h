#pragma once
// Baking one font: each byte's glyph rendered by FreeType into a cell of a
// power-of-two atlas (white, alpha = coverage), and the description the
// player's ".mini" reader takes.

#include "graphics/mini_font.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dp::fontbake {

struct BakeOptions {
    std::string fontFile;
    int pixels = 32;
    std::vector<int> codes;        // bytes to bake, 0 ... 255
    std::string codepage = "cp1252"; // how bytes map to characters: cp1252 or latin1
    int pad = 2;                   // clear texels around each cell
};

struct BakedFont {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // top row first
    MiniFontDescription description;
    std::vector<int> skipped; // bytes the code page or the font has no character for
};

// False with `error` set when the font cannot be opened or sized, or the
// code page is unknown.
bool bakeFont(const BakeOptions& options, BakedFont& out, std::string& error);

// "32-126,160-255" into codes; false on anything else.
bool parseCodeRanges(const std::string& text, std::vector<int>& codes);

} // namespace dp::fontbake

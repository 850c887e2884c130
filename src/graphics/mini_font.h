#pragma once
// The ".mini" font description: a pure reader from text to a description
// (no device, no database, so it can be fuzzed alone) and a writer of the
// same format for the font-baking tool, the showcase and the tests.
//
// The text is whitespace-separated decimal integers (CR counts as
// whitespace) with one line holding the glyph texture's file name:
//
//   size  padX padY
//   headerExtra1 headerExtra2 textureWidth textureHeight <ignored>   (rest of line skipped)
//   <texture file name: the whole line>
//   N
//   N entries: code x y width height extra1 yOffset extra2 <ignored>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dp {

struct FontGlyph {
    bool present = false;
    int32_t x = 0, y = 0;          // top-left corner in the texture, texels
    int32_t width = 0, height = 0; // texels, pads included
    int32_t extra1 = 0;
    int32_t yOffset = 0;
    int32_t extra2 = 0;
};

struct MiniFontDescription {
    int32_t size = 0;
    int32_t padX = 0, padY = 0;
    int32_t headerExtra1 = 0, headerExtra2 = 0;
    int32_t textureWidth = 0, textureHeight = 0;
    std::string textureName;
    std::array<FontGlyph, 256> glyphs{};
};

inline constexpr size_t kMiniFontNameLimit = 1023;

// Reads a description. False, with `error` saying what is missing or wrong,
// when the font cannot be used (header or name missing, name longer than
// 1023 characters, size or texture size not positive). A glyph list that
// ends early keeps its complete entries and sets `warning`. Entries whose
// code lies outside 0 ... 255 are skipped whole; a later entry for a code
// replaces an earlier one. Reading stops at the first token that is not a
// decimal int32.
bool readMiniFont(std::string_view text, MiniFontDescription& out, std::string& error, std::string& warning);

// The description as ".mini" text with CR LF line ends; the present glyphs
// in code order.
std::string writeMiniFont(const MiniFontDescription& font);

} // namespace dp

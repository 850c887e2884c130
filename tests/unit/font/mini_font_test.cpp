// The ".mini" reader on well-formed and damaged descriptions, and the
// writer read back.
#include "graphics/mini_font.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dp::MiniFontDescription;
using dp::readMiniFont;

// Bundles readMiniFont's boolean result with the description it fills and the error and warning
// strings, so each case can check all four after one call.
struct Read {
    bool ok;
    MiniFontDescription font;
    std::string error, warning;
};
// Each call starts from a fresh Read, so the description is default-made every time and no glyph
// from an earlier case leaks into a later one.
Read read(const std::string& text) {
    Read r;
    r.ok = readMiniFont(text, r.font, r.error, r.warning);
    return r;
}

// The header's first line holds size and the two pads (16, 2, 3), the second headerExtra1,
// headerExtra2, texture width and height (7, 8, 256, 128); the trailing 99 is not checked
// anywhere, and the junk case below shows the rest of that line is skipped.
const std::string header = "16 2 3\r\n7 8 256 128 99\r\n";

TEST(MiniFont, HeaderNameAndGlyphs) {
    // A glyph entry is the code, then x, y, width, height, extra1, yOffset, extra2 and a ninth
    // number that is not checked; for 65 the checks below map 1 2 10 18 5 4 6 onto those fields in
    // that order.
    const Read r = read(header + "glyphs.png\r\n2\r\n65 1 2 10 18 5 4 6 0\r\n66 20 2 14 18 0 3 0 0\r\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.warning, "");
    const MiniFontDescription& f = r.font;
    EXPECT_EQ(f.size, 16);
    EXPECT_EQ(f.padX, 2);
    EXPECT_EQ(f.padY, 3);
    EXPECT_EQ(f.headerExtra1, 7);
    EXPECT_EQ(f.headerExtra2, 8);
    EXPECT_EQ(f.textureWidth, 256);
    EXPECT_EQ(f.textureHeight, 128);
    EXPECT_EQ(f.textureName, "glyphs.png");
    // Glyphs are indexed by character code, so 'A' is slot 65, the first entry's code.
    const dp::FontGlyph& a = f.glyphs['A'];
    EXPECT_TRUE(a.present);
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(a.y, 2);
    EXPECT_EQ(a.width, 10);
    EXPECT_EQ(a.height, 18);
    EXPECT_EQ(a.extra1, 5);
    EXPECT_EQ(a.yOffset, 4);
    EXPECT_EQ(a.extra2, 6);
    EXPECT_TRUE(f.glyphs['B'].present);
    EXPECT_EQ(f.glyphs['B'].x, 20);
    // Code 67 has no entry, so its slot stays absent.
    EXPECT_FALSE(f.glyphs['C'].present);
}

// The name line: CR LF, LF, CR or the end of the text ends it; blanks before
// the end go; the header line's rest is skipped whatever it holds.
TEST(MiniFont, TheNameLineReadsRightWhateverItsEnd) {
    struct Case {
        const char* what;
        std::string text;
        std::string name;
    };
    const Case cases[] = {
        {"CR LF", header + "dir\\glyphs.png\r\n0\r\n", "dir\\glyphs.png"},
        {"LF", "16 2 3\n7 8 256 128 99\nglyphs.png\n0\n", "glyphs.png"},
        {"CR", "16 2 3\r7 8 256 128 99\rglyphs.png\r0\r", "glyphs.png"},
        {"the last line, no end", "16 2 3\n7 8 256 128 99\nglyphs.png", "glyphs.png"},
        {"blanks before the end", header + "my glyphs.png \t\r\n0\r\n", "my glyphs.png"},
        {"a short name", header + "a\r\n0\r\n", "a"},
        {"junk after the header", "16 2 3\r\n7 8 256 128 99 whatever 12\r\nx.png\r\n0\r\n", "x.png"},
    };
    // Only the name is compared; the last-line case has no glyph count at all, so ok is not
    // asserted here.
    for (const Case& c : cases) {
        const Read r = read(c.text);
        EXPECT_EQ(r.font.textureName, c.name) << c.what;
    }
}

// Errors name the first field that could not be read, in header order: "16 2 x" stops at the third
// number, the vertical pad; "7 8 256" stops at the sixth, the texture height; 4294967296 is 2^32,
// past int32, so the texture width fails.
TEST(MiniFont, DamagedDescriptionsFailNamingWhatIsMissing) {
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"empty", "", "missing the size"},
        {"cut in the header", "16 2 3\r\n7 8 256", "missing the texture height"},
        {"a word in the header", "16 2 x 7 8 256 128 0\r\nx.png\r\n0\r\n", "missing the vertical pad"},
        {"a number too big for int32", "16 2 3\r\n7 8 4294967296 128 0\r\nx.png\r\n0\r\n", "missing the texture width"},
        {"no name line", "16 2 3\r\n7 8 256 128 0", "missing the texture name"},
        {"no glyph count", header + "x.png\r\n", "missing the glyph count"},
        {"a name of 1024 characters", header + std::string(1024, 'n') + "\r\n0\r\n",
         "the texture name is longer than 1023 characters"},
        {"size 0", "0 2 3\r\n7 8 256 128 0\r\nx.png\r\n0\r\n", "the size and the texture size must be positive"},
        {"texture width -4", "16 2 3\r\n7 8 -4 128 0\r\nx.png\r\n0\r\n",
         "the size and the texture size must be positive"},
        {"texture height 0", "16 2 3\r\n7 8 256 0 0\r\nx.png\r\n0\r\n", "the size and the texture size must be positive"},
    };
    for (const Case& c : cases) {
        const Read r = read(c.text);
        // Every damaged case must fail, not just warn.
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
    }
    // 1023 characters are still a name.
    const Read longest = read(header + std::string(1023, 'n') + "\r\n0\r\n");
    // 1023 is the longest name accepted, one below the 1024 rejected above.
    EXPECT_TRUE(longest.ok) << longest.error;
}

// Cut or non-numeric glyph entries end the list with a warning while the read still succeeds; a
// count beyond the text reads what is there and warns; a negative count reads nothing and does not
// warn; codes outside 0 to 255 are dropped silently.
TEST(MiniFont, GlyphListsThatAreCutOrOddKeepWhatIsWhole) {
    struct Case {
        const char* what;
        std::string glyphs;
        std::string present; // codes present afterwards
        bool warns;
    };
    const Case cases[] = {
        {"cut inside the second entry", "3\r\n65 1 2 3 4 5 6 7 0\r\n66 1 2 3", "A", true},
        {"cut at a word", "2\r\n65 1 2 3 4 5 6 7 0\r\nxx 1 2 3 4 5 6 7 0\r\n", "A", true},
        {"a count far past the text", "2000000000\r\n65 1 2 3 4 5 6 7 0\r\n", "A", true},
        {"a negative count", "-5\r\n65 1 2 3 4 5 6 7 0\r\n", "", false},
        {"codes -1 and 300 between valid ones",
         "4\r\n65 1 2 3 4 5 6 7 0\r\n-1 9 9 9 9 9 9 9 9\r\n300 9 9 9 9 9 9 9 9\r\n66 1 2 3 4 5 6 7 0\r\n", "AB", false},
    };
    for (const Case& c : cases) {
        // Each case's glyph text follows the shared header and a name line.
        const Read r = read(header + "x.png\r\n" + c.glyphs);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        std::string present;
        // Codes are collected in ascending order, so "AB" means exactly slots 65 and 66 are
        // present.
        for (int code = 0; code < 256; ++code)
            if (r.font.glyphs[size_t(code)].present)
                present += char(code);
        EXPECT_EQ(present, c.present) << c.what;
        EXPECT_EQ(!r.warning.empty(), c.warns) << c.what << ": " << r.warning;
    }
    // The entries after the out-of-range codes are read in step.
    const Read r = read(header + "x.png\r\n2\r\n300 9 9 9 9 9 9 9 9\r\n66 11 12 13 14 15 16 17 0\r\n");
    EXPECT_EQ(r.font.glyphs['B'].x, 11);
    EXPECT_EQ(r.font.glyphs['B'].extra2, 17);
}

TEST(MiniFont, ALaterEntryForACodeReplacesTheEarlier) {
    // Two entries for 65: the second overwrites every field, shown by x and yOffset both reading
    // 2.
    const Read r = read(header + "x.png\r\n2\r\n65 1 1 1 1 1 1 1 0\r\n65 2 2 2 2 2 2 2 0\r\n");
    EXPECT_EQ(r.font.glyphs['A'].x, 2);
    EXPECT_EQ(r.font.glyphs['A'].yOffset, 2);
}

TEST(MiniFont, WhatTheWriterWritesReadsBackTheSame) {
    MiniFontDescription f;
    f.size = 24;
    f.padX = 1;
    f.padY = 2;
    f.textureWidth = 512;
    f.textureHeight = 256;
    f.textureName = "fonts\\title font.png";
    // Codes 0 and 255 test both ends of the table and 200 one above 127; x, y and width vary per
    // code, e.g. 200 gives x 200, y 100, width 10 + 200 % 7 = 14, and yOffset -3 checks a negative
    // value survives.
    for (int code : {0, 32, 65, 200, 255}) {
        dp::FontGlyph& g = f.glyphs[size_t(code)];
        g.present = true;
        g.x = code;
        g.y = code / 2;
        g.width = 10 + code % 7;
        g.height = 30;
        g.yOffset = -3;
    }
    const std::string text = dp::writeMiniFont(f);
    // The writer ends lines with CR LF, keeps the backslash and space in the name as they are, and
    // writes the count of present glyphs, 5, right after it.
    EXPECT_NE(text.find("fonts\\title font.png\r\n5\r\n"), std::string::npos) << text;
    const Read r = read(text);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.warning, "");
    EXPECT_EQ(r.font.size, 24);
    EXPECT_EQ(r.font.textureName, f.textureName);
    // All 256 slots are compared, so absent codes must also read back absent.
    for (size_t code = 0; code < 256; ++code) {
        const dp::FontGlyph &a = f.glyphs[code], &b = r.font.glyphs[code];
        EXPECT_EQ(a.present, b.present) << code;
        EXPECT_EQ(a.x, b.x) << code;
        EXPECT_EQ(a.y, b.y) << code;
        EXPECT_EQ(a.width, b.width) << code;
        EXPECT_EQ(a.yOffset, b.yOffset) << code;
    }
}

} // namespace

// fontbake run as a maker would: DejaVu Sans (a Debian font package, used
// here only) baked, its description read by the player's reader, its atlas
// checked for ink in the cells and clear pads around them.
#include "graphics/mini_font.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path scratch() {
    auto dir = std::filesystem::temp_directory_path() / ("dp-fontbake-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

int run(const std::string& arguments) {
    const std::string command = std::string(FONTBAKE_PATH) + " " + arguments + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FontBake, DejaVuSansBakesIntoAnAtlasThePlayerReads) {
    if (!std::filesystem::exists(DEJAVU_SANS))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const auto dir = scratch();
    const std::string name = (dir / "sans").string();
    ASSERT_EQ(run(std::string(DEJAVU_SANS) + " --pixels 20 --chars 32-126,128,233 --pad 2 -o " + name), 0);

    const std::string text = readFile(name + ".mini");
    EXPECT_NE(text.find("\r\nsans.png\r\n"), std::string::npos); // CR LF, the name beside it
    dp::MiniFontDescription font;
    std::string error, warning;
    ASSERT_TRUE(dp::readMiniFont(text, font, error, warning)) << error;
    EXPECT_EQ(warning, "");
    EXPECT_EQ(font.size, 20);
    EXPECT_EQ(font.padX, 2);
    EXPECT_EQ(font.textureName, "sans.png");
    for (int code : {int('A'), int('g'), int(' '), 128 /* euro in Windows-1252 */, 233 /* e acute */})
        EXPECT_TRUE(font.glyphs[size_t(code)].present) << code;
    EXPECT_FALSE(font.glyphs[127].present);

    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load((name + ".png").c_str(), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, font.textureWidth);
    EXPECT_EQ(h, font.textureHeight);
    EXPECT_EQ(w & (w - 1), 0);
    EXPECT_EQ(h & (h - 1), 0);
    auto alpha = [&](int x, int y) { return pixels[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3]; };
    int baseline = -1;
    for (int code = 0; code < 256; ++code) {
        const dp::FontGlyph& g = font.glyphs[size_t(code)];
        if (!g.present)
            continue;
        // One baseline for every glyph.
        if (baseline < 0)
            baseline = g.yOffset;
        EXPECT_EQ(g.yOffset, baseline) << code;
        const int cw = g.width - font.padX, ch = g.height - font.padY;
        // The pad ring around the drawn cell stays clear, so filtering never
        // brings in a neighbour.
        for (int y = g.y - 1; y <= g.y + ch; ++y) {
            ASSERT_EQ(alpha(g.x - 1, y), 0) << code;
            ASSERT_EQ(alpha(g.x + cw, y), 0) << code;
        }
        for (int x = g.x - 1; x <= g.x + cw; ++x) {
            ASSERT_EQ(alpha(x, g.y - 1), 0) << code;
            ASSERT_EQ(alpha(x, g.y + ch), 0) << code;
        }
        int ink = 0;
        for (int y = g.y; y < g.y + ch; ++y)
            for (int x = g.x; x < g.x + cw; ++x)
                ink += alpha(x, y) > 128;
        if (code == ' ') {
            EXPECT_EQ(ink, 0);
        } else
            EXPECT_GT(ink, 0) << code;
    }
    stbi_image_free(pixels);

    // In Latin-1, byte 128 is a control character: no glyph, the rest baked.
    ASSERT_EQ(run(std::string(DEJAVU_SANS) + " --pixels 20 --chars 65,128 --codepage latin1 -o " + name), 0);
    ASSERT_TRUE(dp::readMiniFont(readFile(name + ".mini"), font, error, warning)) << error;
    EXPECT_TRUE(font.glyphs['A'].present);
    EXPECT_FALSE(font.glyphs[128].present);
    std::filesystem::remove_all(dir);
}

TEST(FontBake, BadArgumentsFailWithACode) {
    const auto dir = scratch();
    const std::string out = (dir / "x").string();
    EXPECT_EQ(run(std::string(DEJAVU_SANS) + " --pixels 20 --chars 300-400 -o " + out), 2);
    EXPECT_EQ(run(std::string(DEJAVU_SANS) + " --pixels 20 --codepage ebcdic -o " + out), 1);
    EXPECT_EQ(run((dir / "no-such-font.ttf").string() + " --pixels 20 -o " + out), 1);
    EXPECT_NE(run("--pixels 20"), 0); // the font and the output name are required
    std::filesystem::remove_all(dir);
}

} // namespace

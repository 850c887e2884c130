// The ".mini" font description reader on arbitrary text: it must return,
// and a description it accepts must be one the drawing code can divide by
// and write back.
#include "graphics/mini_font.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Fonts arrive as text resources: the bytes up to the first NUL.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    dp::MiniFontDescription font;
    std::string error, warning;
    if (!dp::readMiniFont(text, font, error, warning))
        return 0;
    if (font.size <= 0 || font.textureWidth <= 0 || font.textureHeight <= 0 ||
        font.textureName.size() > dp::kMiniFontNameLimit)
        std::abort();
    // What the writer makes of it reads back to the same glyphs.
    dp::MiniFontDescription again;
    if (!dp::readMiniFont(dp::writeMiniFont(font), again, error, warning))
        std::abort();
    for (size_t code = 0; code < 256; ++code)
        if (font.glyphs[code].present != again.glyphs[code].present || font.glyphs[code].x != again.glyphs[code].x)
            std::abort();
    return 0;
}

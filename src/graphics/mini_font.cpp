#include "graphics/mini_font.h"

#include <cstdio>
#include <limits>

namespace dp {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A cursor over the text that hands out int32 tokens.
class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}

    // The next token as an int32; false (and reading stops for good) at the
    // end of the text or at a token that is not a decimal int32.
    bool next(int32_t& value) {
        if (stopped_)
            return false;
        while (at_ < text_.size() && isSpace(text_[at_]))
            ++at_;
        size_t i = at_;
        bool negative = false;
        if (i < text_.size() && (text_[i] == '+' || text_[i] == '-'))
            negative = text_[i++] == '-';
        const size_t digits = i;
        int64_t v = 0;
        while (i < text_.size() && text_[i] >= '0' && text_[i] <= '9') {
            v = v * 10 + (text_[i++] - '0');
            if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1)
                return stop();
        }
        if (i == digits || (i < text_.size() && !isSpace(text_[i])))
            return stop();
        if (negative)
            v = -v;
        if (v > std::numeric_limits<int32_t>::max())
            return stop();
        value = int32_t(v);
        at_ = i;
        return true;
    }

    // Skips what is left of the current line and its line end.
    void skipLine() {
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r')
            ++at_;
        skipLineEnd();
    }

    // The next whole line without its line end (CR LF, LF, CR or the end of
    // the text); false when the text has ended.
    bool line(std::string_view& out) {
        if (at_ >= text_.size())
            return false;
        const size_t start = at_;
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r')
            ++at_;
        out = text_.substr(start, at_ - start);
        skipLineEnd();
        return true;
    }

private:
    bool stop() {
        stopped_ = true;
        return false;
    }
    void skipLineEnd() {
        if (at_ < text_.size() && text_[at_] == '\r')
            ++at_;
        if (at_ < text_.size() && text_[at_] == '\n')
            ++at_;
    }

    std::string_view text_;
    size_t at_ = 0;
    bool stopped_ = false;
};

} // namespace

bool readMiniFont(std::string_view text, MiniFontDescription& out, std::string& error, std::string& warning) {
    out = MiniFontDescription{};
    error.clear();
    warning.clear();
    Tokens tokens(text);
    struct Field {
        int32_t* value;
        const char* name;
    };
    int32_t ignored = 0;
    const Field header[] = {{&out.size, "the size"},
                            {&out.padX, "the horizontal pad"},
                            {&out.padY, "the vertical pad"},
                            {&out.headerExtra1, "the first header extra"},
                            {&out.headerExtra2, "the second header extra"},
                            {&out.textureWidth, "the texture width"},
                            {&out.textureHeight, "the texture height"},
                            {&ignored, "the header's last number"}};
    for (const Field& f : header)
        if (!tokens.next(*f.value)) {
            error = std::string("missing ") + f.name;
            return false;
        }
    tokens.skipLine();

    // The whole line is the name. Its line end and any blanks before it go:
    // Windows names never end in one, and files with LF ends keep their
    // whole name.
    std::string_view name;
    if (!tokens.line(name)) {
        error = "missing the texture name";
        return false;
    }
    while (!name.empty() && isBlank(name.back()))
        name.remove_suffix(1);
    if (name.size() > kMiniFontNameLimit) {
        error = "the texture name is longer than 1023 characters";
        return false;
    }
    out.textureName = std::string(name);

    int32_t count = 0;
    if (!tokens.next(count)) {
        error = "missing the glyph count";
        return false;
    }
    // Glyph geometry is divided by these.
    if (out.size <= 0 || out.textureWidth <= 0 || out.textureHeight <= 0) {
        error = "the size and the texture size must be positive";
        return false;
    }

    int32_t complete = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t entry[9];
        bool whole = true;
        for (int32_t& v : entry)
            if (!tokens.next(v)) {
                whole = false;
                break;
            }
        if (!whole)
            break;
        ++complete;
        const int32_t code = entry[0];
        if (code < 0 || code > 255)
            continue; // the whole entry, so the ones after it stay in step
        FontGlyph& g = out.glyphs[size_t(code)];
        g.present = true;
        g.x = entry[1];
        g.y = entry[2];
        g.width = entry[3];
        g.height = entry[4];
        g.extra1 = entry[5];
        g.yOffset = entry[6];
        g.extra2 = entry[7];
    }
    if (count > 0 && complete < count)
        warning = "the glyph list ends after " + std::to_string(complete) + " of " + std::to_string(count) +
                  " entries";
    return true;
}

std::string writeMiniFont(const MiniFontDescription& font) {
    std::string out;
    char line[160];
    std::snprintf(line, sizeof line, "%d %d %d\r\n%d %d %d %d 0\r\n", font.size, font.padX, font.padY,
                  font.headerExtra1, font.headerExtra2, font.textureWidth, font.textureHeight);
    out += line;
    out += font.textureName;
    out += "\r\n";
    int32_t count = 0;
    for (const FontGlyph& g : font.glyphs)
        count += g.present ? 1 : 0;
    out += std::to_string(count) + "\r\n";
    for (size_t code = 0; code < font.glyphs.size(); ++code) {
        const FontGlyph& g = font.glyphs[code];
        if (!g.present)
            continue;
        std::snprintf(line, sizeof line, "%zu %d %d %d %d %d %d %d 0\r\n", code, g.x, g.y, g.width, g.height, g.extra1,
                      g.yOffset, g.extra2);
        out += line;
    }
    return out;
}

} // namespace dp

#include "platform/d3dx9/fx_plain_text.h"

#include <string_view>

namespace dp::fx {
namespace {

// Longer names, numbers and strings meet the preprocessor's token limit.
constexpr size_t kLongestToken = 500;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }

size_t digitsAt(std::string_view t, size_t i) {
    size_t k = i;
    while (k < t.size() && isDigit(t[k]))
        ++k;
    return k - i;
}

// Numbers the preprocessor passes on as written: 0 or a decimal without a
// leading zero that fits 32 bits' worth of digits, hexadecimal of at most
// eight digits (either with u), and floats with a point or an exponent and
// an f or h suffix at most. Anything else (octal, long literals, other
// suffixes) is left to it.
bool plainNumber(std::string_view t) {
    if (t.empty() || t.size() > 64)
        return false;
    size_t i = 0;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        i = 2;
        while (i < t.size() && isHexDigit(t[i]))
            ++i;
        const size_t hex = i - 2;
        if (i < t.size() && (t[i] == 'u' || t[i] == 'U'))
            ++i;
        return hex >= 1 && hex <= 8 && i == t.size();
    }
    const size_t whole = digitsAt(t, 0);
    i = whole;
    bool isFloat = false;
    if (i < t.size() && t[i] == '.') {
        isFloat = true;
        ++i;
        const size_t fraction = digitsAt(t, i);
        if (whole + fraction == 0)
            return false;
        i += fraction;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        isFloat = true;
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        const size_t exponent = digitsAt(t, i);
        if (exponent == 0)
            return false;
        i += exponent;
    }
    if (isFloat) {
        if (i < t.size() && (t[i] == 'f' || t[i] == 'F' || t[i] == 'h' || t[i] == 'H'))
            ++i;
        return i == t.size();
    }
    if (whole == 0 || whole > 9 || (whole > 1 && t[0] == '0'))
        return false;
    if (i < t.size() && (t[i] == 'u' || t[i] == 'U'))
        ++i;
    return i == t.size();
}

} // namespace

bool blankCommentsOfPlainText(const std::string& s, std::string& out) {
    out = s;
    const size_t n = s.size();
    size_t i = 0;
    // Inside comments anything goes but control characters and backslashes
    // (a backslash before a line break would continue a // comment).
    auto commentByte = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 0x20 && c != '\\' && u != 0x7F) || c == '\t';
    };
    while (i < n) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            ++i;
            continue;
        }
        if (c == '\r') {
            if (i + 1 >= n || s[i + 1] != '\n')
                return false; // a lone carriage return: the preprocessor's own line rules
            ++i;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F || c == '#' || c == '\\' || c == '\'' || c == '`' || c == '$' || c == '@')
            return false;
        if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            for (; i < n && s[i] != '\n'; ++i) {
                if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n')
                    continue;
                if (!commentByte(s[i]))
                    return false;
                out[i] = ' ';
            }
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            out[i] = out[i + 1] = ' ';
            for (i += 2;; ++i) {
                if (i + 1 >= n)
                    return false; // not closed
                if (s[i] == '*' && s[i + 1] == '/') {
                    out[i] = out[i + 1] = ' ';
                    i += 2;
                    break;
                }
                if (s[i] == '\n' || (s[i] == '\r' && s[i + 1] == '\n'))
                    continue;
                if (!commentByte(s[i]))
                    return false;
                out[i] = ' ';
            }
            continue;
        }
        if (c == '"') {
            const size_t begin = i++;
            while (i < n && s[i] != '"') {
                const auto b = static_cast<unsigned char>(s[i]);
                if (b < 0x20 || b >= 0x7F || s[i] == '\\')
                    return false;
                ++i;
            }
            if (i >= n || i - begin > kLongestToken)
                return false;
            ++i;
            continue;
        }
        if (isIdentStart(c)) {
            const size_t begin = i;
            while (i < n && isIdentChar(s[i]))
                ++i;
            const std::string_view name(s.data() + begin, i - begin);
            if (name.size() > kLongestToken || name.substr(0, 3) == "GL_" || name.substr(0, 2) == "__" ||
                name == "VULKAN")
                return false; // names the preprocessor defines
            continue;
        }
        if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(s[i + 1]))) {
            // The whole run the front end reads as one number.
            const size_t begin = i;
            const bool hex = c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X');
            while (i < n && (isIdentChar(s[i]) || s[i] == '.' ||
                             ((s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E') && !hex)))
                ++i;
            if (!plainNumber(std::string_view(s.data() + begin, i - begin)))
                return false;
            continue;
        }
        ++i; // punctuation
    }
    // As the preprocessor ends its output: after the last token's line.
    const size_t last = out.find_last_not_of(" \t\r\n");
    out.erase(last == std::string::npos ? 0 : last + 1);
    out += '\n';
    return true;
}

} // namespace dp::fx

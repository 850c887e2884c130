/*
 * Splits effect text into identifiers, numbers, strings and one-character punctuation, skipping
 * whitespace and both kinds of comment while counting lines. Each token keeps its byte range in
 * the source and its line. The list always ends with an empty token at the end of the input.
 */
#include "platform/d3dx9/fx_lexer.h"

#include <cctype>

namespace dp::fx {
namespace {
bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
} // namespace

// Compares case-insensitively through tolower, one byte at a time; strings of different lengths
// are never equal.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    int line = 1;
    const size_t n = s.size();
    while (i < n) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            while (i < n && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            i += 2;
            while (i < n && !(s[i] == '*' && i + 1 < n && s[i + 1] == '/')) {
                if (s[i] == '\n')
                    ++line;
                ++i;
            }
            // An unclosed block comment runs to the end of the input.
            i = i < n ? i + 2 : n;
            continue;
        }
        Token t;
        t.begin = i;
        t.line = line;
        if (identStart(c)) {
            while (i < n && identChar(s[i]))
                ++i;
            t.kind = Token::Identifier;
            t.text = std::string(s.substr(t.begin, i - t.begin));
        } else if (digit(c) || (c == '.' && i + 1 < n && digit(s[i + 1]))) {
            while (i < n && (identChar(s[i]) || s[i] == '.' ||
                             ((s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E') &&
                              !(s[t.begin] == '0' && t.begin + 1 < n && (s[t.begin + 1] == 'x' || s[t.begin + 1] == 'X')))))
                ++i;
            t.kind = Token::Number;
            t.text = std::string(s.substr(t.begin, i - t.begin));
        } else if (c == '"') {
            ++i;
            std::string text;
            while (i < n && s[i] != '"' && s[i] != '\n') {
                if (s[i] == '\\' && i + 1 < n && s[i + 1] != '\n')
                    ++i;
                text += s[i++];
            }
            if (i < n && s[i] == '"')
                ++i;
            t.kind = Token::String;
            t.text = std::move(text);
        } else {
            ++i;
            t.kind = Token::Punct;
            t.text = std::string(1, c);
        }
        t.end = i;
        out.push_back(std::move(t));
    }
    // The end token sits at the input's size with begin == end, on the last line counted.
    Token end;
    end.begin = end.end = n;
    end.line = line;
    out.push_back(end);
    return out;
}

} // namespace dp::fx

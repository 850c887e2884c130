#pragma once
// Tokens of effect and HLSL text, with their place in the text and their
// line, for the effect front end and the entry-point generator.

#include <string>
#include <string_view>
#include <vector>

namespace dp::fx {

struct Token {
    enum Kind { Identifier, Number, String, Punct, End } kind = End;
    std::string text; // strings: without quotes; punctuation: one character
    size_t begin = 0, end = 0;
    int line = 1;
    bool is(std::string_view s) const { return kind != String && kind != End && text == s; }
};

// Splits text into tokens, skipping white space and comments; the list ends
// with one End token. Never fails: an unknown byte is a punctuation token.
std::vector<Token> tokenize(std::string_view text);

// Case-insensitive comparison of ASCII names.
bool equalsNoCase(std::string_view a, std::string_view b);

} // namespace dp::fx

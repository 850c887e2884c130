#pragma once
// A stream of whitespace-separated tokens over the text of a description
// file. Like a text input stream it has one failure flag: once a read fails,
// every later read fails too, so a parser can check once after a block.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dp {

class DescriptionTokens {
public:
    // Name tokens and the rest of a parameter line are limited to this many
    // characters; a longer one fails the stream.
    static constexpr std::size_t kMaxTokenLength = 1023;

    // Keeps a copy of the text, up to its first NUL byte (the file is read
    // as a zero-terminated string).
    explicit DescriptionTokens(std::string_view text);

    bool readInt(int32_t& out);
    bool readFloat(float& out);
    bool readName(std::string& out);
    // The rest of the current text line: the line feed is consumed; the value
    // is the rest without its first character (the separating blank), cut at
    // the first carriage return.
    bool readParameterValue(std::string& out);

    bool failed() const { return failed_; }
    // For content that reads but cannot be accepted; always returns false.
    bool markFailed() { return fail(); }
    bool atEnd() const { return pos_ >= text_.size(); }

private:
    void skipWhitespace();
    bool fail();

    std::string text_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

} // namespace dp

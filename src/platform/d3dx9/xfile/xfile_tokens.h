#pragma once
// One token stream over both encodings of a .x body. Binary integer and
// float lists come out one number at a time, so the parser above sees the
// same tokens whichever encoding the file uses. Tokens point into the body;
// nothing is copied.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dp::xfile {

enum class TokenKind { End, Name, String, Number, Guid, Punct };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string_view text; // Name, String, Guid; the character for Punct
    double number = 0.0;
    size_t offset = 0;
};

struct TokenError {
    const char* message;
    size_t offset;
};

class Tokenizer {
public:
    // `floatBits` (32 or 64) sizes binary float lists.
    Tokenizer(const uint8_t* data, size_t size, bool binary, int floatBits);

    // Throws TokenError on malformed input.
    const Token& peek();
    Token next();
    // Fast path for data values: skips separators and reads a number into
    // `value`. False (with nothing consumed but separators) when the next
    // token is something else; the caller then takes the general path.
    bool tryNumber(double& value);
    // tryNumber for up to `count` values in a row; returns how many were
    // read. The first value that is not a plain number stops it.
    size_t readNumbers(double* out, size_t count);

    size_t position() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    uint64_t consumed() const { return consumed_; }
    bool binary() const { return binary_; }

private:
    void advance();
    void readText();
    void readBinary();
    bool readListNumber(double& value);
    bool readTextNumber(double& value);
    bool readPlainInteger(double& value);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool binary_;
    int floatBytes_;
    Token current_;
    bool haveCurrent_ = false;
    uint64_t consumed_ = 0;
    // A binary integer or float list being handed out one number at a time.
    uint32_t listLeft_ = 0;
    bool listFloats_ = false;
};

} // namespace dp::xfile

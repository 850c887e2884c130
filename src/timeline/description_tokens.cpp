/*
 * Implements the token stream: integers, floats, whitespace-delimited names and rest-of-line
 * values, each read from a position in a stored copy of the text. Each reader first returns false
 * if the stream has already failed. All but readParameterValue then skip whitespace. The position
 * advances only on success. A failed read sets the sticky flag through fail(), so a caller can
 * check once after a series of reads.
 */
#include "timeline/description_tokens.h"

#include <charconv>
#include <limits>

namespace dp {

namespace {
// The same set as isspace in the C locale, tested by plain comparison, so it depends on neither
// the locale nor the signedness of char.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

// With no NUL byte, find returns npos and substr keeps the whole text.
DescriptionTokens::DescriptionTokens(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}

bool DescriptionTokens::fail() {
    failed_ = true;
    return false;
}

void DescriptionTokens::skipWhitespace() {
    while (pos_ < text_.size() && isSpace(text_[pos_]))
        ++pos_;
}

// Accumulates in 64 bits so that overflow is caught before it happens.
bool DescriptionTokens::readInt(int32_t& out) {
    if (failed_)
        return false;
    skipWhitespace();
    std::size_t p = pos_;
    bool negative = false;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-'))
        negative = text_[p++] == '-';
    std::size_t digitsStart = p;
    int64_t value = 0;
    while (p < text_.size() && isDigit(text_[p])) {
        value = value * 10 + (text_[p] - '0');
        // The limit is INT32_MAX + 1 so that "-2147483648" can be read. "2147483648" passes this
        // loop but is rejected by the range check below.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            return fail(); // out of range, like a stream's overflow
        ++p;
    }
    // A lone sign, or no digit at all, fails without moving the position.
    if (p == digitsStart)
        return fail();
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        return fail();
    out = static_cast<int32_t>(value);
    pos_ = p;
    return true;
}

// First scans the extent of a number (optional sign, digits with at most one point, optional
// exponent), then converts exactly that span with from_chars.
bool DescriptionTokens::readFloat(float& out) {
    if (failed_)
        return false;
    skipWhitespace();
    std::size_t p = pos_;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-'))
        ++p;
    std::size_t mantissaDigits = 0;
    while (p < text_.size() && isDigit(text_[p]))
        ++p, ++mantissaDigits;
    if (p < text_.size() && text_[p] == '.') {
        ++p;
        while (p < text_.size() && isDigit(text_[p]))
            ++p, ++mantissaDigits;
    }
    // At least one digit is required, so ".", "-" and "-." fail while "5." and ".5" pass.
    if (mantissaDigits == 0)
        return fail();
    // An 'e' with no digits after it is left unread: in "2e" the number ends before the 'e'.
    if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
        std::size_t q = p + 1;
        if (q < text_.size() && (text_[q] == '+' || text_[q] == '-'))
            ++q;
        if (q < text_.size() && isDigit(text_[q])) {
            while (q < text_.size() && isDigit(text_[q]))
                ++q;
            p = q;
        }
    }
    std::string_view number = std::string_view(text_).substr(pos_, p - pos_);
    // from_chars accepts no leading '+', so both signs are taken off and '-' is applied to the
    // result.
    bool negative = number.front() == '-';
    if (number.front() == '+' || number.front() == '-')
        number.remove_prefix(1);
    float value = 0.0f;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // An out-of-range result from from_chars, such as for 1e50, fails the stream.
    if (ec != std::errc() || end != number.data() + number.size())
        return fail();
    out = negative ? -value : value;
    pos_ = p;
    return true;
}

// A name is the run of non-whitespace characters. An empty run (at the end of the text) or one
// longer than kMaxTokenLength fails.
bool DescriptionTokens::readName(std::string& out) {
    if (failed_)
        return false;
    skipWhitespace();
    std::size_t p = pos_;
    while (p < text_.size() && !isSpace(text_[p]))
        ++p;
    if (p == pos_ || p - pos_ > kMaxTokenLength)
        return fail();
    out.assign(text_, pos_, p - pos_);
    pos_ = p;
    return true;
}

// Skips no whitespace. The first character after the name is dropped whatever it is: from just
// after "color" in "color 1 0 0\r\n", the value is "1 0 0".
bool DescriptionTokens::readParameterValue(std::string& out) {
    if (failed_)
        return false;
    std::size_t lineEnd = text_.find('\n', pos_);
    std::size_t restEnd = lineEnd == std::string::npos ? text_.size() : lineEnd;
    std::string_view rest = std::string_view(text_).substr(pos_, restEnd - pos_);
    // The limit counts the whole rest of the line, including the dropped character and any
    // carriage return.
    if (rest.size() > kMaxTokenLength)
        return fail();
    pos_ = lineEnd == std::string::npos ? text_.size() : lineEnd + 1;
    // A name that ends the line (or the file) has the empty value.
    std::string_view value = rest.empty() ? rest : rest.substr(1);
    std::size_t cr = value.find('\r');
    if (cr != std::string_view::npos)
        value = value.substr(0, cr);
    out.assign(value);
    return true;
}

} // namespace dp

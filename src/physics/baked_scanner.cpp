#include "physics/baked_scanner.h"

#include <charconv>
#include <system_error>

namespace dp {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// For a token that from_chars found out of float range: true when its value
// is at least 1 in magnitude (an overflow), false when it is below (an
// underflow, which stream input rounds to zero).
bool tokenAtLeastOne(std::string_view token) {
    size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        ++i;
    int64_t order = 0; // decimal order of the first non-zero digit
    bool found = false;
    int64_t intDigits = 0;
    for (; i < token.size() && isDigit(token[i]); ++i) {
        if (found)
            ++intDigits;
        else if (token[i] != '0')
            found = true;
    }
    if (found)
        order = intDigits;
    if (i < token.size() && token[i] == '.') {
        ++i;
        for (int64_t k = 1; i < token.size() && isDigit(token[i]); ++i, ++k)
            if (!found && token[i] != '0') {
                found = true;
                order = -k;
            }
    }
    if (!found)
        return false;
    int64_t exponent = 0;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            negative = token[i++] == '-';
        // Saturate: an exponent this large decides the question on its own.
        for (; i < token.size() && isDigit(token[i]); ++i)
            if (exponent < 1000000000)
                exponent = exponent * 10 + (token[i] - '0');
        if (negative)
            exponent = -exponent;
    }
    return order + exponent >= 0;
}

// Converts a whole token; an underflow gives a signed zero as stream input
// does, an overflow is an error.
bool convertFloat(std::string_view token, float& value) {
    if (token.empty())
        return false;
    float parsed = 0.0f;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), parsed, std::chars_format::general);
    if (result.ptr != token.data() + token.size())
        return false;
    if (result.ec == std::errc::result_out_of_range) {
        if (tokenAtLeastOne(token))
            return false;
        value = token[0] == '-' ? -0.0f : 0.0f;
        return true;
    }
    if (result.ec != std::errc())
        return false;
    value = parsed;
    return true;
}

} // namespace

void BakedScanner::skipSpace() {
    while (pos_ < text_.size() && isSpace(text_[pos_]))
        ++pos_;
}

bool BakedScanner::readInt(int32_t& value) {
    skipSpace();
    const size_t start = pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-'))
        ++pos_;
    const size_t digits = pos_;
    while (pos_ < text_.size() && isDigit(text_[pos_]))
        ++pos_;
    if (pos_ == digits)
        return false;
    // from_chars takes a '-' but not a '+'.
    const size_t from = text_[start] == '+' ? start + 1 : start;
    int32_t parsed = 0;
    const auto result = std::from_chars(text_.data() + from, text_.data() + pos_, parsed);
    if (result.ec != std::errc() || result.ptr != text_.data() + pos_)
        return false;
    value = parsed;
    return true;
}

bool BakedScanner::readFloat(float& value) {
    skipSpace();
    // Take the characters stream input would accept: sign, digits with one
    // decimal point, then 'e' or 'E' (only after a digit) with an optional
    // sign and digits. The run is then converted as a whole; stream input
    // fails where the conversion does not use all of it ("1e", "-", ".").
    const size_t start = pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-'))
        ++pos_;
    bool mantissa = false, point = false, exponent = false;
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == '.' && !point && !exponent) {
            point = true;
        } else if (isDigit(c)) {
            mantissa = true;
        } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
            exponent = true;
            if (pos_ + 1 < text_.size() && (text_[pos_ + 1] == '+' || text_[pos_ + 1] == '-'))
                ++pos_;
        } else {
            break;
        }
        ++pos_;
    }
    // from_chars takes a '-' but not a '+'.
    const size_t from = start < pos_ && text_[start] == '+' ? start + 1 : start;
    return convertFloat(text_.substr(from, pos_ - from), value);
}

} // namespace dp

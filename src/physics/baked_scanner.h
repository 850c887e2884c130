#pragma once
// Reads the numbers of a recording the way formatted stream input
// (`std::istream >> int` / `>> float` in the classic locale) reads them, but
// straight over the buffer: recordings hold hundreds of thousands of numbers
// and a stream costs a locale lookup per character.
//
// An integer ends at its first non-digit ("3.5" reads 3 and leaves ".5"); a
// leading '+' is fine; values beyond int32 are errors. A float takes an
// optional sign, digits with one decimal point, and an exponent; "nan", "inf"
// and hex are not numbers; beyond float range is an error and underflow
// rounds (to zero when nothing nearer exists). After an error the scanner's
// position is unspecified: callers stop reading, as a failed stream would.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dp {

class BakedScanner {
public:
    explicit BakedScanner(std::string_view text) : text_(text) {}

    bool readInt(int32_t& value);
    bool readFloat(float& value);

    // Bytes not yet read, white space included.
    size_t remaining() const { return text_.size() - pos_; }

private:
    void skipSpace();

    std::string_view text_;
    size_t pos_ = 0;
};

} // namespace dp

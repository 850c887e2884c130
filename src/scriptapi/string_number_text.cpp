#include "scriptapi/string_number_text.h"

#include <cstdio>

namespace dp {

std::string doubleText(double value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    std::string text = buffer;
    // "%g" here writes at least two exponent digits; the platform the data
    // sets were made on wrote at least three.
    size_t e = text.find('e');
    if (e == std::string::npos || e + 2 > text.size()) return text;
    size_t digits = e + 2; // after the sign
    size_t count = text.size() - digits;
    if (count < 3) text.insert(digits, 3 - count, '0');
    return text;
}

std::string intText(int32_t value) {
    return std::to_string(value);
}

std::string uintText(uint32_t value) {
    return std::to_string(value);
}

std::string bitsText(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(value));
    return buffer;
}

} // namespace dp

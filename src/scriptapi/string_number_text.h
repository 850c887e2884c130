#pragma once
// How numbers read when scripts put them into strings: the texts a default
// output string stream of the original platform produced.

#include <cstdint>
#include <string>

namespace dp {

// Up to six significant digits, fixed or exponent notation as "%g" chooses,
// with an exponent of a sign and at least three digits: 1e+006, 1.5e-007.
std::string doubleText(double value);
std::string intText(int32_t value);
std::string uintText(uint32_t value);
// Lower-case hexadecimal, no prefix, no leading zeros: 255 is "ff".
std::string bitsText(uint32_t value);

} // namespace dp

#pragma once
// Windows' UTF-16 text (file and face names) as the UTF-8 bytes Linux uses.

#include <string>

namespace dp {

// Surrogate pairs are joined; a lone surrogate is written as its own code
// point. A null pointer gives an empty string.
std::string utf8FromWide(const char16_t* text);

} // namespace dp

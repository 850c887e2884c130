/*
 * Converts a NUL-terminated UTF-16 string to UTF-8, one code point at a time.
 */
#include "platform/os/wide_text.h"

#include <cstdint>

namespace dp {

std::string utf8FromWide(const char16_t* text) {
    std::string out;
    for (const char16_t* p = text; p && *p; ++p) {
        uint32_t c = *p;
        // A high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600. p[1] is at worst the terminating NUL, which fails the test.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
            ++p;
        }
        // The code point's range picks a sequence of 1 to 4 bytes; a lone surrogate lands in the
        // 3-byte case.
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace dp

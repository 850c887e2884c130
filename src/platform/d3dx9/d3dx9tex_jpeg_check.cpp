#include "platform/d3dx9/d3dx9tex_jpeg_check.h"

namespace dp {
namespace {

// The decoder reads missing bytes past the end as 0.
uint8_t byteAt(const uint8_t* p, size_t n, size_t i) { return i < n ? p[i] : 0; }

// A DHT segment whose length field starts at `at`, read table by table as
// the decoder reads it. Tables with a bad class or slot end the decoder's
// reading with an error, which is safe.
bool tablesFit(const uint8_t* p, size_t n, size_t at) {
    long left = long(byteAt(p, n, at)) * 256 + byteAt(p, n, at + 1) - 2;
    size_t i = at + 2;
    while (left > 0) {
        const uint8_t q = byteAt(p, n, i++);
        if ((q >> 4) > 1 || (q & 15) > 3)
            return true;
        long codes = 0;
        for (int k = 0; k < 16; ++k)
            codes += byteAt(p, n, i++);
        if (codes > 256)
            return false;
        left -= 17 + codes;
        i += size_t(codes);
        if (i > n)
            return true; // the decoder runs out of data and stops
    }
    return true;
}

} // namespace

bool jpegHuffmanTablesFit(const uint8_t* p, size_t n) {
    // The decoder takes a file for a JPEG when it starts with FF, any fill
    // bytes FF, then D8.
    size_t i = 0;
    if (n == 0 || p[0] != 0xFF)
        return true;
    while (i < n && p[i] == 0xFF)
        ++i;
    if (i >= n || p[i] != 0xD8)
        return true;
    ++i;
    // Up to the first scan, walk the segments by their lengths as the
    // decoder does (so the bytes of APPn and comment segments are skipped),
    // passing over anything between segments up to the next marker.
    for (;;) {
        while (i < n && p[i] != 0xFF)
            ++i;
        while (i < n && p[i] == 0xFF)
            ++i;
        if (i >= n)
            return true;
        const uint8_t marker = p[i++];
        if (marker == 0xD9)
            return true;
        if (marker == 0xDA)
            break;
        if (marker == 0xC4 && !tablesFit(p, n, i))
            return false;
        const size_t length = size_t(byteAt(p, n, i)) * 256 + byteAt(p, n, i + 1);
        if (length < 2)
            return true; // the decoder refuses the segment
        i += length;
    }
    // From the first scan on, where the decoder resumes depends on how it
    // reads the coded data, so every marker-like FF (FF...) C4 counts, up
    // to the first end-of-image marker, where the decoder always stops
    // (whatever a camera appended after it is never read).
    for (; i + 1 < n; ++i) {
        if (p[i] != 0xFF)
            continue;
        size_t j = i + 1;
        while (j < n && p[j] == 0xFF)
            ++j;
        if (j < n && p[j] == 0xD9)
            return true;
        if (j < n && p[j] == 0xC4 && !tablesFit(p, n, j + 1))
            return false;
        i = j - 1;
    }
    return true;
}

} // namespace dp

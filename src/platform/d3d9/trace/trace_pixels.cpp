/*
 * Holds one surface or volume level's texels in a zero-filled byte vector laid out with row and
 * slice pitches, and converts single ARGB colours to and from a set of uncompressed formats.
 * allocate must succeed before offsetOf, traceFillRect or traceReadPixel touch bytes, because they
 * index it with the pitches allocate stores. Fill and read share the offset arithmetic and mirror
 * each other's bit packing, so a 16-bit colour written by traceFillRect reads back with its low
 * bits rebuilt by bit replication.
 */
#include "platform/d3d9/trace/trace_pixels.h"

#include <cstring>

#include "platform/d3d9/format_info.h"

namespace dp {

// Row pitch is the tight row plus padding, a slice is pitch times rows, and the total is slice
// times depth; e.g. a 40-byte tight row with padding 8 gives pitch 48, four rows give a 192-byte
// slice, and depth 2 gives 384 bytes. Rows come from formatRowCount, so for block formats they
// count block rows.
bool TracePixels::allocate(D3DFORMAT fmt, UINT w, UINT h, UINT d, UINT padding, unsigned long long limit) {
    const dp::FormatInfo info = dp::formatInfo(fmt);
    if (!info.known || w == 0 || h == 0 || d == 0) return false;
    const UINT tight = dp::formatRowPitch(fmt, w);
    if (tight == 0) return false;
    const unsigned long long rowPitch = static_cast<unsigned long long>(tight) + padding;
    const UINT rowCount = dp::formatRowCount(fmt, h);
    const unsigned long long slice = rowPitch * rowCount;
    const unsigned long long total = slice * d;
    // Pitches must fit the INT fields of the locked-rect and locked-box results, and all products
    // are formed in 64 bits so they cannot wrap before the limit test.
    if (rowPitch > 0x7fffffffull || slice > 0x7fffffffull || total > limit) return false;
    // Members change only after every check passes, so a failed call leaves an earlier allocation
    // intact.
    format = fmt;
    width = w;
    height = h;
    depth = d;
    pitch = static_cast<UINT>(rowPitch);
    rows = rowCount;
    slicePitch = static_cast<UINT>(slice);
    bytes.assign(static_cast<std::size_t>(total), 0);
    return true;
}

bool TracePixels::compressed() const {
    return dp::formatInfo(format).compressed;
}

// z advances by slicePitch and the row by pitch; for a 32-bit format, pixel (3, 2) lands at 2 *
// pitch + 12.
std::size_t TracePixels::offsetOf(UINT x, UINT y, UINT z) const {
    const dp::FormatInfo info = dp::formatInfo(format);
    std::size_t column = 0;
    std::size_t row = y;
    // Block formats address 4x4 blocks, so any x from 8 to 11 maps to the column two blocks in.
    if (info.compressed) {
        column = static_cast<std::size_t>(x / 4) * info.blockBytes;
        row = y / 4;
    } else {
        column = static_cast<std::size_t>(x) * (info.bitsPerPixel / 8);
    }
    return static_cast<std::size_t>(z) * slicePitch + row * pitch + column;
}

namespace {

// Keeps the top `bits` bits of the 8-bit channel at shift: a red of 0xff with bits 5 gives 31, a
// red of 0x84 gives 16.
DWORD channel(D3DCOLOR c, int shift, int bits) {
    const DWORD v = (c >> shift) & 0xffu;
    return v >> (8 - bits);
}

// With bits 5, 31 shifts to 0xf8 and one copy gives 0xf8 | 0x07 = 0xff; 16 gives 0x80 | 0x04 =
// 0x84.
DWORD expand(DWORD v, int bits) {
    // Replicate the high bits so that full scale stays full scale.
    DWORD out = v << (8 - bits);
    for (int have = bits; have < 8; have += bits)
        out |= out >> have;
    return out & 0xffu;
}

} // namespace

// Packs the colour once into value, then copies its first bpp bytes into every pixel, which on a
// little-endian machine are the low bytes holding the packed value.
bool traceFillRect(TracePixels& p, const RECT& r, D3DCOLOR c) {
    const UINT bpp = dp::formatBytesPerPixel(p.format);
    DWORD value = 0;
    switch (p.format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        value = c;
        break;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
        // Swaps the red and blue bytes and keeps alpha and green, so 0xAARRGGBB becomes
        // 0xAABBGGRR.
        value = (c & 0xff00ff00u) | ((c >> 16) & 0xffu) | ((c & 0xffu) << 16);
        break;
    case D3DFMT_R5G6B5:
        value = (channel(c, 16, 5) << 11) | (channel(c, 8, 6) << 5) | channel(c, 0, 5);
        break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        value = (channel(c, 24, 1) << 15) | (channel(c, 16, 5) << 10) | (channel(c, 8, 5) << 5) |
                channel(c, 0, 5);
        break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        value =
            (channel(c, 24, 4) << 12) | (channel(c, 16, 4) << 8) | (channel(c, 8, 4) << 4) | channel(c, 0, 4);
        break;
    case D3DFMT_R8G8B8:
        value = c & 0x00ffffffu;
        break;
    case D3DFMT_A8:
        value = c >> 24;
        break;
    // Luminance is taken from the red channel only.
    case D3DFMT_L8:
        value = (c >> 16) & 0xffu;
        break;
    default:
        return false;
    }
    // Clamps to the surface, so negative edges start at 0 and far edges stop at width or height; a
    // rectangle that ends up empty writes nothing but still returns true.
    const LONG right = r.right < static_cast<LONG>(p.width) ? r.right : static_cast<LONG>(p.width);
    const LONG bottom = r.bottom < static_cast<LONG>(p.height) ? r.bottom : static_cast<LONG>(p.height);
    const LONG left = r.left > 0 ? r.left : 0;
    const LONG top = r.top > 0 ? r.top : 0;
    for (LONG y = top; y < bottom; ++y)
        for (LONG x = left; x < right; ++x)
            std::memcpy(p.bytes.data() + p.offsetOf(static_cast<UINT>(x), static_cast<UINT>(y)), &value, bpp);
    return true;
}

// Widens each format to ARGB, reporting 0xff alpha for formats without one. A pixel outside the
// level returns 0, the same value as transparent black.
D3DCOLOR traceReadPixel(const TracePixels& p, UINT x, UINT y) {
    if (x >= p.width || y >= p.height) return 0;
    const std::uint8_t* at = p.bytes.data() + p.offsetOf(x, y);
    DWORD v = 0;
    const UINT bpp = dp::formatBytesPerPixel(p.format);
    // Only one to four bytes per pixel fit the DWORD copy; block formats are refused before their
    // bytes are read.
    if (bpp == 0 || bpp > 4 || p.compressed()) return 0;
    std::memcpy(&v, at, bpp);
    switch (p.format) {
    case D3DFMT_A8R8G8B8:
        return v;
    case D3DFMT_X8R8G8B8:
        return v | 0xff000000u;
    case D3DFMT_A8B8G8R8:
        return (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
    case D3DFMT_X8B8G8R8:
        return 0xff000000u | ((v >> 16) & 0xffu) | (v & 0xff00u) | ((v & 0xffu) << 16);
    case D3DFMT_R8G8B8:
        return 0xff000000u | v;
    case D3DFMT_R5G6B5:
        return 0xff000000u | (expand((v >> 11) & 31u, 5) << 16) | (expand((v >> 5) & 63u, 6) << 8) |
               expand(v & 31u, 5);
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        // Alpha is all or nothing: full when the format has no alpha or the top bit is set.
        const DWORD a = p.format == D3DFMT_X1R5G5B5 || (v & 0x8000u) ? 0xffu : 0u;
        return (a << 24) | (expand((v >> 10) & 31u, 5) << 16) | (expand((v >> 5) & 31u, 5) << 8) |
               expand(v & 31u, 5);
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
        const DWORD a = p.format == D3DFMT_X4R4G4B4 ? 0xffu : expand((v >> 12) & 15u, 4);
        return (a << 24) | (expand((v >> 8) & 15u, 4) << 16) | (expand((v >> 4) & 15u, 4) << 8) |
               expand(v & 15u, 4);
    }
    case D3DFMT_A8:
        return (v & 0xffu) << 24;
    case D3DFMT_L8:
        // Replicates the luminance byte into red, green and blue, so 0x40 reads back as
        // 0xff404040.
        return 0xff000000u | (v & 0xffu) * 0x010101u;
    default:
        return 0;
    }
}

}  // namespace dp

/*
 * Maps a Direct3D 9 surface format to its storage layout, and derives from it the row pitch, row
 * count, level size and mip chain length. formatInfo is the single switch that the other functions
 * read. formatBytesPerPixel and formatRowPitch use its bit width or its DXT block size,
 * formatRowCount uses its compressed flag, and formatSurfaceBytes multiplies pitch by rows. An
 * unknown format comes back with every size at zero, so every byte size derived from it is zero
 * too.
 */
#include "platform/d3d9/format_info.h"

namespace dp {

// Starts as known and clears the flag only in the default case, so every listed format counts as
// storable. Block-compressed formats leave bitsPerPixel at 0 and set blockBytes instead.
FormatInfo formatInfo(D3DFORMAT format) {
    FormatInfo info;
    info.known = true;
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_A2W10V10U10:
        info.bitsPerPixel = 32;
        info.hasAlpha = true;
        break;
    case D3DFMT_X8R8G8B8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_INDEX32:
        info.bitsPerPixel = 32;
        break;
    case D3DFMT_R8G8B8:
        info.bitsPerPixel = 24;
        break;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8L8:
    case D3DFMT_A8P8:
        info.bitsPerPixel = 16;
        info.hasAlpha = true;
        break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_L16:
    case D3DFMT_R16F:
    case D3DFMT_CxV8U8:
    case D3DFMT_INDEX16:
    case D3DFMT_UYVY:
    case D3DFMT_YUY2:
    case D3DFMT_R8G8_B8G8:
    case D3DFMT_G8R8_G8B8:
        info.bitsPerPixel = 16;
        break;
    case D3DFMT_A8:
    case D3DFMT_A4L4:
        info.bitsPerPixel = 8;
        info.hasAlpha = true;
        break;
    case D3DFMT_R3G3B2:
    case D3DFMT_L8:
    case D3DFMT_P8:
        info.bitsPerPixel = 8;
        break;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
        info.bitsPerPixel = 64;
        info.hasAlpha = true;
        break;
    case D3DFMT_Q16W16V16U16:
    case D3DFMT_G32R32F:
        info.bitsPerPixel = 64;
        break;
    case D3DFMT_A32B32G32R32F:
        info.bitsPerPixel = 128;
        info.hasAlpha = true;
        break;
    // DXT1 counts as having alpha because its 8-byte blocks can carry one-bit transparency.
    case D3DFMT_DXT1:
        info.compressed = true;
        info.blockBytes = 8;
        info.hasAlpha = true;
        break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        info.compressed = true;
        info.blockBytes = 16;
        info.hasAlpha = true;
        break;
    // Depth and stencil formats never set hasAlpha, even those with stencil bits.
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
        info.bitsPerPixel = 16;
        info.depth = true;
        break;
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
        info.bitsPerPixel = 32;
        info.depth = true;
        break;
    default:
        info.known = false;
        break;
    }
    return info;
}

// Integer division of the bit width: 24-bit R8G8B8 gives 3, while DXT and unknown formats give 0.
UINT formatBytesPerPixel(D3DFORMAT format) {
    return formatInfo(format).bitsPerPixel / 8;
}

UINT formatRowPitch(D3DFORMAT format, UINT width) {
    const FormatInfo info = formatInfo(format);
    if (info.compressed) {
        // A block row covers 4 pixels across, rounded up. Width 5 gives 2 blocks, so a pitch of 16
        // bytes for DXT1 and 32 for DXT5. Width 0 is still charged one block.
        const unsigned long long blocks = (static_cast<unsigned long long>(width) + 3) / 4;
        const unsigned long long pitch = (blocks == 0 ? 1 : blocks) * info.blockBytes;
        // A pitch above 0x7fffffff comes back as 0, the same result as an unknown format.
        return pitch > 0x7fffffffull ? 0 : static_cast<UINT>(pitch);
    }
    // Widened to 64 bits before the multiply so that a huge width cannot wrap. Width 0 gives pitch
    // 0 here, unlike the DXT case.
    const unsigned long long pitch = static_cast<unsigned long long>(width) * (info.bitsPerPixel / 8);
    return pitch > 0x7fffffffull ? 0 : static_cast<UINT>(pitch);
}

UINT formatRowCount(D3DFORMAT format, UINT height) {
    if (formatInfo(format).compressed) {
        // Height 10 gives 3 block rows, and height 0 still counts as one row.
        const UINT rows = static_cast<UINT>((static_cast<unsigned long long>(height) + 3) / 4);
        return rows == 0 ? 1 : rows;
    }
    return height;
}

unsigned long long formatSurfaceBytes(D3DFORMAT format, UINT width, UINT height) {
    const unsigned long long bytes =
        static_cast<unsigned long long>(formatRowPitch(format, width)) * formatRowCount(format, height);
    // A size past 4 GiB collapses to 0. An overflowing pitch is already 0, so that product is 0 as
    // well.
    return bytes > 0xffffffffull ? 0 : bytes;
}

// Counts halvings of the largest dimension until it reaches 1. For 256x64 the walk is 256, 128,
// ..., 1, which gives 9 levels. Width 300 also gives 9, because 300 >> 8 is 1. All zeros give 1.
UINT fullMipLevelCount(UINT width, UINT height, UINT depth) {
    UINT largest = width > height ? width : height;
    largest = largest > depth ? largest : depth;
    UINT levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

} // namespace dp

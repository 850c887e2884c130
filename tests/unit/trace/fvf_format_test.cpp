/*
 * Checks the D3D9 helper functions against hand-worked numbers: fvfLayout and fvfVertexSize for
 * byte offsets and strides, primitiveVertexCount for each primitive type, and the format_info
 * functions for row pitch, row count, surface size and mip chains. The table-driven tests loop
 * over case arrays under SCOPED_TRACE, so a failure names the case that broke. The last test pins
 * the published D3D9 macro values, enum values and struct offsets, so the headers match the
 * layouts Direct3D 9 defines.
 */
#include <gtest/gtest.h>

#include "platform/d3d9/format_info.h"
#include "platform/d3d9/fvf.h"

namespace {

// Offsets are in bytes from the start of the vertex, and -1 means the FVF has no such element.
struct FvfCase {
    DWORD fvf;
    UINT stride;
    int normal, diffuse, specular, tex0, tex1;
};

TEST(FvfLayout, SizesAndOffsetsOfTheFormatsThePlayerUses) {
    // First case worked through: the position takes 12 bytes and the normal 12 more, so the colour
    // sits at 24. The 4-byte colour puts the two-float texture set at 28, ending at 36. With
    // TEXCOORDSIZE3(0) the first set fills 12 bytes from 12, the second starts at 24 and ends at
    // 32. Sizes 1 and 4 put set 1 at 16 and end at 32.
    const FvfCase cases[] = {
        // lit vertex: position, normal, colour, uv
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, 36, 12, 24, -1, 28, -1},
        // billboard vertex: position, colour, uv
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, 24, -1, 12, -1, 16, -1},
        // pre-transformed vertex: x y z rhw u v
        {D3DFVF_XYZRHW | D3DFVF_TEX1, 24, -1, -1, -1, 16, -1},
        {D3DFVF_XYZ | D3DFVF_TEX1, 20, -1, -1, -1, 12, -1},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, 36, -1, 12, 16, 20, 28},
        // three-component first set, then a two-component one
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(0), 32, -1, -1, -1, 12, 24},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE1(0) | D3DFVF_TEXCOORDSIZE4(1), 32, -1, -1, -1, 12,
         16},
    };
    for (const FvfCase& c : cases) {
        SCOPED_TRACE(c.fvf);
        const dp::FvfLayout l = dp::fvfLayout(c.fvf);
        EXPECT_TRUE(l.valid);
        EXPECT_EQ(l.stride, c.stride);
        // fvfVertexSize must agree with the stride of the full layout.
        EXPECT_EQ(dp::fvfVertexSize(c.fvf), c.stride);
        EXPECT_EQ(l.normal, c.normal);
        EXPECT_EQ(l.diffuse, c.diffuse);
        EXPECT_EQ(l.specular, c.specular);
        EXPECT_EQ(l.texCoord[0], c.tex0);
        EXPECT_EQ(l.texCoord[1], c.tex1);
    }
}

TEST(FvfLayout, BlendWeightsSitBetweenPositionAndNormal) {
    // XYZB4 with LASTBETA_UBYTE4 gives 12 bytes of position, then three float weights and one
    // packed UBYTE4. That is 16 bytes from offset 12, counted as 4 weights. The normal follows at
    // 28 and a two-float set ends it: 28 + 12 + 8 = 48 bytes.
    const dp::FvfLayout l =
        dp::fvfLayout(D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1);
    EXPECT_EQ(l.positionFloats, 3);
    EXPECT_EQ(l.blendWeights, 12);
    EXPECT_EQ(l.blendWeightCount, 4);
    EXPECT_TRUE(l.lastBetaUByte4);
    EXPECT_EQ(l.normal, 28);
    EXPECT_EQ(l.stride, 48u);
}

TEST(FvfLayout, RejectsCodesDirect3DRejects) {
    EXPECT_FALSE(dp::fvfLayout(D3DFVF_XYZ | 0xF00u).valid); // 15 texture sets
    // A reserved bit alone is enough to reject the code.
    EXPECT_FALSE(dp::fvfLayout(D3DFVF_XYZ | D3DFVF_RESERVED0).valid);
}

TEST(PrimitiveCounts, VerticesPerPrimitiveType) {
    // For n primitives: points n, line list 2n, line strip n + 1, triangle list 3n, strip and fan
    // n + 2. With n = 5 that gives 5, 10, 6, 15, 7 and 7.
    EXPECT_EQ(dp::primitiveVertexCount(D3DPT_POINTLIST, 5), 5u);
    EXPECT_EQ(dp::primitiveVertexCount(D3DPT_LINELIST, 5), 10u);
    EXPECT_EQ(dp::primitiveVertexCount(D3DPT_LINESTRIP, 5), 6u);
    EXPECT_EQ(dp::primitiveVertexCount(D3DPT_TRIANGLELIST, 5), 15u);
    EXPECT_EQ(dp::primitiveVertexCount(D3DPT_TRIANGLESTRIP, 5), 7u);
    EXPECT_EQ(dp::primitiveVertexCount(D3DPT_TRIANGLEFAN, 5), 7u);
    EXPECT_EQ(dp::primitiveVertexCount(D3DPT_TRIANGLELIST, 0), 0u);
    // An unknown primitive type yields 0 rather than a guessed count.
    EXPECT_EQ(dp::primitiveVertexCount(static_cast<D3DPRIMITIVETYPE>(99), 3), 0u);
    // A huge count saturates instead of wrapping round.
    EXPECT_EQ(dp::primitiveVertexCount(D3DPT_TRIANGLELIST, 0xFFFFFFFFu), 0xFFFFFFFFu);
}

// pitch is bytes per row; for DXT formats, rows counts rows of 4x4 blocks.
struct PitchCase {
    D3DFORMAT format;
    UINT width, height;
    UINT pitch, rows;
};

// Uncompressed pitch is width times bytes per pixel: 7 x 4 = 28 for A8R8G8B8 and 2 x 3 = 6 for
// R8G8B8. DXT rounds up to whole blocks. DXT1 at 6x5 is 2 blocks of 8 bytes, 16 per row, over 2
// block rows. DXT5 at 12x4 is 3 blocks of 16 bytes, 48 per row.
TEST(FormatInfo, PitchAndRowsPerFormat) {
    const PitchCase cases[] = {
        {D3DFMT_A8R8G8B8, 7, 3, 28, 3},
        {D3DFMT_X8R8G8B8, 64, 64, 256, 64},
        {D3DFMT_R5G6B5, 5, 2, 10, 2},
        {D3DFMT_A8, 3, 3, 3, 3},
        {D3DFMT_R8G8B8, 2, 1, 6, 1},
        {D3DFMT_A16B16G16R16F, 4, 4, 32, 4},
        {D3DFMT_A32B32G32R32F, 2, 2, 32, 2},
        {D3DFMT_R32F, 3, 1, 12, 1},
        // DXT: one row of 4x4 blocks, 8 or 16 bytes each; partial blocks count whole
        {D3DFMT_DXT1, 16, 16, 32, 4},
        {D3DFMT_DXT1, 1, 1, 8, 1},
        {D3DFMT_DXT1, 6, 5, 16, 2},
        {D3DFMT_DXT3, 8, 8, 32, 2},
        {D3DFMT_DXT5, 2, 2, 16, 1},
        {D3DFMT_DXT5, 12, 4, 48, 1},
    };
    for (const PitchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height);
        EXPECT_EQ(dp::formatRowPitch(c.format, c.width), c.pitch);
        EXPECT_EQ(dp::formatRowCount(c.format, c.height), c.rows);
        // The surface size must equal pitch times rows, compared in 64 bits.
        EXPECT_EQ(dp::formatSurfaceBytes(c.format, c.width, c.height),
                  static_cast<unsigned long long>(c.pitch) * c.rows);
    }
}

TEST(FormatInfo, UnknownFormatsHaveNoSize) {
    // Unknown formats report zero sizes instead of failing.
    EXPECT_FALSE(dp::formatInfo(D3DFMT_UNKNOWN).known);
    EXPECT_EQ(dp::formatRowPitch(D3DFMT_UNKNOWN, 16), 0u);
    EXPECT_EQ(dp::formatSurfaceBytes(static_cast<D3DFORMAT>(12345), 16, 16), 0u);
}

TEST(FormatInfo, MipChains) {
    // Levels run down to 1 along the larger dimension: 256 gives 256 down to 1, 9 levels, and 3x5
    // gives 5, 2, 1. The third argument, 64, becomes the longest side, so 7 levels.
    EXPECT_EQ(dp::fullMipLevelCount(256, 256), 9u);
    EXPECT_EQ(dp::fullMipLevelCount(256, 16), 9u);
    EXPECT_EQ(dp::fullMipLevelCount(1, 1), 1u);
    EXPECT_EQ(dp::fullMipLevelCount(3, 5), 3u);
    EXPECT_EQ(dp::fullMipLevelCount(4, 4, 64), 7u);
    // Each level halves with truncation and never drops below 1: 256 >> 3 = 32, while 5 >> 4 would
    // be 0 and so reads 1.
    EXPECT_EQ(dp::mipDimension(256, 3), 32u);
    EXPECT_EQ(dp::mipDimension(5, 4), 1u);
    EXPECT_EQ(dp::mipDimension(5, 40), 1u);
}

TEST(D3D9Types, PublishedValuesAndLayouts) {
    // The colour macros pack ARGB; RGBA takes alpha last but still stores it in the top byte.
    EXPECT_EQ(D3DCOLOR_ARGB(0x12, 0x34, 0x56, 0x78), 0x12345678u);
    EXPECT_EQ(D3DCOLOR_XRGB(1, 2, 3), 0xFF010203u);
    EXPECT_EQ(D3DCOLOR_RGBA(1, 2, 3, 4), 0x04010203u);
    // A green of 0.5 becomes 0x7F, so 127.5 is truncated, not rounded.
    EXPECT_EQ(D3DCOLOR_COLORVALUE(1.0f, 0.5f, 0.0f, 1.0f), 0xFFFF7F00u);
    EXPECT_EQ(static_cast<DWORD>(D3DFMT_DXT1), 0x31545844u);
    EXPECT_EQ(static_cast<DWORD>(D3DFMT_DXT5), 0x35545844u);
    EXPECT_EQ(static_cast<DWORD>(D3DTS_WORLD), 256u);
    // D3DTS_WORLDMATRIX(n) is 256 + n, so world matrix 3 is 259.
    EXPECT_EQ(static_cast<DWORD>(D3DTS_WORLDMATRIX(3)), 259u);
    EXPECT_EQ(static_cast<DWORD>(D3DERR_INVALIDCALL), 0x8876086Cu);
    EXPECT_EQ(static_cast<DWORD>(D3DERR_DEVICELOST), 0x88760868u);
    EXPECT_TRUE(FAILED(D3DERR_NOTAVAILABLE));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    // These field offsets confirm the declared structs have D3D9's layout.
    EXPECT_EQ(offsetof(D3DLIGHT9, Range), 76u);
    EXPECT_EQ(offsetof(D3DMATERIAL9, Power), 64u);
    D3DMATRIX m{};
    m._32 = 7.0f;
    // _32 is row 3, column 2, which is m[2][1] in the union.
    EXPECT_EQ(m.m[2][1], 7.0f);
    const D3DVERTEXELEMENT9 end = D3DDECL_END();
    // D3DDECL_END marks the end of a declaration with stream 0xFF and an unused type.
    EXPECT_EQ(end.Stream, 0xFF);
    EXPECT_EQ(end.Type, D3DDECLTYPE_UNUSED);
}

} // namespace

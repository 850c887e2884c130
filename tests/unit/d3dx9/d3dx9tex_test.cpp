/*
 * Tests the texture loaders against a trace device that records each level's texels. PNG, JPEG and
 * DDS files built in memory are loaded, mostly with the parameters the texture handler passes: a
 * size from the file, four levels, the format from the file, the default pool and an opaque-black
 * colour key. Each test then reads texels back with tracePixels and compares them with values
 * worked out by hand. Other tests cover the defaults of D3DXCreateTexture, mip filtering, cube and
 * volume files, and refused files leaving the device's live resource count unchanged. One test
 * loads a loose file given a Windows-style name.
 */
#include "platform/d3dx9/d3dx9tex.h"
#include "texture_fixtures.h"
#include "support/trace_device_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

using dp::TraceDevice;
using dp::TracePixels;
using dp::createTraceDevice;
using dp::traceReadPixel;
using dp::tracePixels;

// A fresh trace device for each test, with the player's default 800 x 600 back buffer.
using TraceDeviceTest = dp::test::TraceDeviceFixture;

namespace {

using namespace fixtures;

// Adds loading, single-texel and level-description helpers to the per-test trace device.
class D3DXTextureTest : public TraceDeviceTest {
protected:
    // Loads with the parameters the texture handler passes.
    IDirect3DTexture9* loadLikeTheHandler(const Bytes& file, DWORD usage = 0, std::string* error = nullptr) {
        IDirect3DTexture9* t = nullptr;
        // Width and height 0 take the file's size rounded up to a power of two (as the sizing test
        // shows), and levels is 4. The colour key 0xFF000000 turns texels that are exactly opaque
        // black transparent.
        dp::createTextureFromFileInMemoryEx(device, file.data(), UINT(file.size()), 0, 0, 4, usage, D3DFMT_FROM_FILE,
                                            D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0xFF000000u, nullptr, &t,
                                            error);
        return t;
    }
    // 0xDEADBEEF comes back when the level has no recorded texels, so a missing level fails a
    // comparison.
    static D3DCOLOR pixel(IDirect3DTexture9* t, UINT level, UINT x, UINT y) {
        const TracePixels* p = tracePixels(t, level);
        return p ? traceReadPixel(*p, x, y) : 0xDEADBEEF;
    }
    // Zero-initialised, so a failed GetLevelDesc leaves zeros for the checks to catch.
    static D3DSURFACE_DESC desc(IDirect3DTexture9* t, UINT level = 0) {
        D3DSURFACE_DESC d{};
        t->GetLevelDesc(level, &d);
        return d;
    }
};

TEST_F(D3DXTextureTest, PngLoadsWithItsTexelsAndFourLevels) {
    const Bytes png = encodePng(16, 8, gradient(16, 8));
    IDirect3DTexture9* t = loadLikeTheHandler(png);
    ASSERT_NE(t, nullptr);
    // Four levels are asked for, so a 16 x 8 chain stops at 2 x 1 instead of going to 1 x 1.
    EXPECT_EQ(t->GetLevelCount(), 4u);
    EXPECT_EQ(desc(t).Width, 16u);
    EXPECT_EQ(desc(t).Height, 8u);
    EXPECT_EQ(desc(t).Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc(t).Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(pixel(t, 0, 3, 2), 0xFF302080u); // red 3*16, green 2*16, blue 128
    // Level 1 is the 2 x 2 box average: red (0 + 16) / 2 rounded, green likewise.
    EXPECT_EQ(pixel(t, 1, 0, 0), 0xFF080880u);
    // Level 3 is 16 x 8 halved three times.
    EXPECT_EQ(desc(t, 3).Width, 2u);
    EXPECT_EQ(desc(t, 3).Height, 1u);
    t->Release();
}

TEST_F(D3DXTextureTest, SizesFromTheFileRoundUpToPowersOfTwo) {
    struct Case {
        int w, h;
        UINT tw, th;
    };
    // Each case gives the file size and the expected size. 5 x 3 rounds up to 8 x 4 and 300 x 200
    // to 512 x 256; powers of two, including 1 x 1, stay as they are.
    for (Case c : {Case{5, 3, 8, 4}, Case{300, 200, 512, 256}, Case{64, 64, 64, 64}, Case{1, 1, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        IDirect3DTexture9* t = loadLikeTheHandler(encodePng(c.w, c.h, solid(c.w, c.h, {10, 20, 30, 255})));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(desc(t).Width, c.tw);
        EXPECT_EQ(desc(t).Height, c.th);
        // A flat picture stays flat after resampling.
        EXPECT_EQ(pixel(t, 0, c.tw - 1, c.th - 1), 0xFF0A141Eu);
        t->Release();
    }
}

TEST_F(D3DXTextureTest, ExplicitSizesAndLevelsAreKept) {
    const Bytes png = encodePng(6, 6, solid(6, 6, {0, 0, 255, 255}));
    IDirect3DTexture9* t = nullptr;
    // D3DX_DEFAULT_NONPOW2 keeps the file's 6 x 6 size. A colour key of 0 keys nothing.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, png.data(), UINT(png.size()), D3DX_DEFAULT_NONPOW2,
                                                  D3DX_DEFAULT_NONPOW2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
              D3D_OK);
    EXPECT_EQ(desc(t).Width, 6u);
    EXPECT_EQ(t->GetLevelCount(), 1u);
    EXPECT_EQ(desc(t).Format, D3DFMT_X8R8G8B8);
    // Blue 255; the unused top byte of X8R8G8B8 reads back as 0xFF here.
    EXPECT_EQ(pixel(t, 0, 5, 5), 0xFF0000FFu);
    t->Release();
}

TEST_F(D3DXTextureTest, ColourKeyMakesOpaqueBlackTransparent) {
    Picture p = solid(4, 4, {255, 255, 255, 255});
    p[5] = {0, 0, 0, 255};  // opaque black: keyed
    p[6] = {0, 0, 1, 255};  // nearly black: kept
    p[7] = {0, 0, 0, 128};  // black with other alpha: kept
    // In a 4-wide picture, p[5], p[6] and p[7] are texels (1, 1), (2, 1) and (3, 1). Only an exact
    // match of colour and alpha is keyed, to 0x00000000.
    IDirect3DTexture9* t = loadLikeTheHandler(encodePng(4, 4, p));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(pixel(t, 0, 1, 1), 0x00000000u);
    EXPECT_EQ(pixel(t, 0, 2, 1), 0xFF000001u);
    EXPECT_EQ(pixel(t, 0, 3, 1), 0x80000000u);
    EXPECT_EQ(pixel(t, 0, 0, 0), 0xFFFFFFFFu);
    t->Release();
}

TEST_F(D3DXTextureTest, JpegBecomesAnOpaqueFormat) {
    IDirect3DTexture9* t = loadLikeTheHandler(encodeJpg(8, 8, solid(8, 8, {200, 100, 50, 255})));
    ASSERT_NE(t, nullptr);
    // JPEG carries no alpha, so the texture gets no alpha channel. Lossy compression is why the
    // channels below are checked within 4.
    EXPECT_EQ(desc(t).Format, D3DFMT_X8R8G8B8);
    const D3DCOLOR c = pixel(t, 0, 4, 4);
    EXPECT_NEAR(int((c >> 16) & 255), 200, 4);
    EXPECT_NEAR(int((c >> 8) & 255), 100, 4);
    EXPECT_NEAR(int(c & 255), 50, 4);
    t->Release();
}

TEST_F(D3DXTextureTest, DynamicUsageIsPassedThrough) {
    IDirect3DTexture9* t = loadLikeTheHandler(encodePng(4, 4, gradient(4, 4)), D3DUSAGE_DYNAMIC);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(desc(t).Usage & D3DUSAGE_DYNAMIC, D3DUSAGE_DYNAMIC);
    // Gradient at (1, 1): red 16, green 16, blue 128.
    EXPECT_EQ(pixel(t, 0, 1, 1), 0xFF101080u);
    t->Release();
}

TEST_F(D3DXTextureTest, DxtFilesStayCompressedWhenNothingChanges) {
    // Four flat quadrants: no black, nothing to key, a full chain in the file.
    Picture p(8 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            p[y * 8 + x] = (x < 4) == (y < 4) ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255};
    for (bool dxt5 : {false, true}) {
        SCOPED_TRACE(dxt5 ? "DXT5" : "DXT1");
        Bytes payload = dxtBlocks(8, 8, p, dxt5);
        const Bytes level1 = dxtBlocks(4, 4, solid(4, 4, {128, 128, 0, 255}), dxt5);
        const Bytes small = dxtBlocks(4, 4, solid(4, 4, {128, 128, 0, 255}), dxt5); // 2x2 and 1x1 use one block
        payload.insert(payload.end(), level1.begin(), level1.end());
        payload.insert(payload.end(), small.begin(), small.end());
        payload.insert(payload.end(), small.begin(), small.end());
        // The file holds four levels: 8 x 8 (four blocks), then 4 x 4, 2 x 2 and 1 x 1 at one
        // block each.
        const Bytes file = ddsFile(8, 8, 4, ddsFourCC(fourCC('D', 'X', 'T', dxt5 ? '5' : '1')), payload);
        IDirect3DTexture9* t = loadLikeTheHandler(file);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(desc(t).Format, dxt5 ? D3DFMT_DXT5 : D3DFMT_DXT1);
        const TracePixels* level0 = tracePixels(t, 0);
        ASSERT_NE(level0, nullptr);
        // A DXT1 block is 8 bytes and a DXT5 block 16; the 8 x 8 level is 2 x 2 blocks.
        const size_t blockBytes = dxt5 ? 16 : 8;
        ASSERT_GE(level0->bytes.size(), 4 * blockBytes);
        // The first two blocks, the top block row, match the file byte for byte, so the level was
        // copied and not re-encoded.
        EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + std::ptrdiff_t(2 * blockBytes), level0->bytes.begin()));
        t->Release();
    }
}

// One opaque black texel under the colour key forces decoding to A8R8G8B8, so that texel can
// become transparent.
TEST_F(D3DXTextureTest, DxtWithKeyedTexelsIsDecompressed) {
    Picture p = solid(4, 4, {255, 255, 255, 255});
    p[0] = {0, 0, 0, 255};
    const Bytes file = ddsFile(4, 4, 1, ddsFourCC(fourCC('D', 'X', 'T', '1')), dxtBlocks(4, 4, p, false));
    IDirect3DTexture9* t = loadLikeTheHandler(file);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(desc(t).Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(pixel(t, 0, 0, 0), 0x00000000u);
    EXPECT_EQ(pixel(t, 0, 3, 3), 0xFFFFFFFFu);
    // Level 1 (2 x 2) was built by the box filter.
    EXPECT_EQ(t->GetLevelCount(), 3u);
    t->Release();
}

TEST_F(D3DXTextureTest, DxtWithoutDeviceSupportIsDecompressed) {
    // A device made without an IDirect3D9 cannot be asked about formats and
    // is assumed to sample only the 32-bit ones.
    TraceDevice* bare = createTraceDevice(64, 64);
    const Bytes file = ddsFile(4, 4, 1, ddsFourCC(fourCC('D', 'X', 'T', '5')),
                               dxtBlocks(4, 4, solid(4, 4, {0, 0, 255, 128}), true));
    IDirect3DTexture9* t = nullptr;
    // Loaded with the plain loader's defaults on the bare device.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(bare, file.data(), UINT(file.size()), &t), D3D_OK);
    EXPECT_EQ(desc(t).Format, D3DFMT_A8R8G8B8);
    // The file's alpha 128 and blue 255 survive decoding.
    EXPECT_EQ(pixel(t, 0, 2, 2), 0x800000FFu);
    t->Release();
    bare->Release();
}

TEST_F(D3DXTextureTest, PlainDdsFormatsKeepTheirFormat) {
    // R5G6B5 round-trips through the decoded texels unchanged.
    Bytes payload;
    // Each value is written low byte first. These are full red, full green, full blue and one
    // mixed value in the 5-6-5 layout.
    for (uint16_t v : {0xF800, 0x07E0, 0x001F, 0x1234})
        payload.push_back(uint8_t(v)), payload.push_back(uint8_t(v >> 8));
    const Bytes file = ddsFile(2, 2, 1, ddsR5G6B5(), payload);
    IDirect3DTexture9* t = nullptr;
    // One level, no colour key and the managed pool, so the texels are left as they are.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, file.data(), UINT(file.size()), 0, 0, 1, 0,
                                                  D3DFMT_FROM_FILE, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &t),
              D3D_OK);
    EXPECT_EQ(desc(t).Format, D3DFMT_R5G6B5);
    const TracePixels* px = tracePixels(t, 0);
    ASSERT_NE(px, nullptr);
    for (UINT i = 0; i < 4; ++i) {
        // offsetOf accounts for the pitch; i walks the 2 x 2 texels row by row.
        const size_t at = px->offsetOf(i % 2, i / 2);
        EXPECT_EQ(px->bytes[at], payload[2 * i]) << i;
        EXPECT_EQ(px->bytes[at + 1], payload[2 * i + 1]) << i;
    }
    t->Release();
}

// Image info reports the file's own 7 x 3 size, not the rounded texture size.
TEST_F(D3DXTextureTest, ImageInfoDescribesTheFile) {
    const Bytes png = encodePng(7, 3, gradient(7, 3));
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(png.data(), UINT(png.size()), &info), D3D_OK);
    EXPECT_EQ(info.Width, 7u);
    EXPECT_EQ(info.Height, 3u);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
}

// Face k of the file is filled with colours[k], and the check expects it on D3DCUBEMAP_FACES(k).
TEST_F(D3DXTextureTest, CubeMapFacesLandOnTheirFaces) {
    Bytes payload;
    const Rgba colours[6] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                             {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    for (const Rgba& c : colours) {
        const Bytes face = bgra(solid(4, 4, c));
        payload.insert(payload.end(), face.begin(), face.end());
    }
    const Bytes file = ddsFile(4, 4, 1, ddsA8R8G8B8(), payload, DdsShape::Cube);
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemory(device, file.data(), UINT(file.size()), &cube), D3D_OK);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetLevelCount(), 3u); // default levels: the full chain
    for (int face = 0; face < 6; ++face) {
        const TracePixels* p = tracePixels(cube, D3DCUBEMAP_FACES(face), 0);
        ASSERT_NE(p, nullptr);
        const Rgba c = colours[face];
        // Builds the expected A8R8G8B8 value as alpha, red, green and blue from the top byte down.
        EXPECT_EQ(traceReadPixel(*p, 1, 2), D3DCOLOR(0xFF000000u | (c.r << 16) | (c.g << 8) | c.b)) << face;
        const TracePixels* low = tracePixels(cube, D3DCUBEMAP_FACES(face), 2);
        ASSERT_NE(low, nullptr);
        // Each face is flat, so its 1 x 1 level (level 2 of 4, 2, 1) equals its top level.
        EXPECT_EQ(traceReadPixel(*low, 0, 0), traceReadPixel(*p, 0, 0)) << face;
    }
    cube->Release();
}

TEST_F(D3DXTextureTest, VolumeTextureKeepsItsSlices) {
    Bytes payload;
    for (uint8_t z = 0; z < 4; ++z) {
        const Bytes slice = bgra(solid(2, 2, {uint8_t(z * 60), 0, 0, 255}));
        payload.insert(payload.end(), slice.begin(), slice.end());
    }
    const Bytes file = ddsFile(2, 2, 1, ddsA8R8G8B8(), payload, DdsShape::Volume, 4);
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(D3DXCreateVolumeTextureFromFileInMemory(device, file.data(), UINT(file.size()), &volume), D3D_OK);
    ASSERT_NE(volume, nullptr);
    D3DVOLUME_DESC d{};
    volume->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Depth, 4u);
    const TracePixels* p = tracePixels(volume, 0);
    ASSERT_NE(p, nullptr);
    // Byte 2 of a B, G, R, A texel is red, which holds z * 60 in slice z.
    for (UINT z = 0; z < 4; ++z)
        EXPECT_EQ(p->bytes[p->offsetOf(1, 1, z) + 2], z * 60) << z;
    volume->Release();
}

TEST_F(D3DXTextureTest, ATextureOfTheWrongKindFailsCleanly) {
    const Bytes png = encodePng(4, 4, gradient(4, 4));
    const long before = device->liveResourceCount();
    // Preset to a non-null value so the check below shows the loader writes null on failure.
    IDirect3DCubeTexture9* cube = reinterpret_cast<IDirect3DCubeTexture9*>(1);
    std::string error;
    EXPECT_EQ(dp::createCubeTextureFromFileInMemoryEx(device, png.data(), UINT(png.size()), D3DX_DEFAULT, D3DX_DEFAULT,
                                                      0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                                                      0, nullptr, &cube, &error),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(cube, nullptr);
    EXPECT_FALSE(error.empty());
    IDirect3DVolumeTexture9* volume = nullptr;
    EXPECT_EQ(D3DXCreateVolumeTextureFromFileInMemory(device, png.data(), UINT(png.size()), &volume),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(volume, nullptr);
    // A refused load leaves no resource behind.
    EXPECT_EQ(device->liveResourceCount(), before);
}

TEST_F(D3DXTextureTest, DamagedFilesFailWithAReasonAndLeakNothing) {
    const Bytes png = encodePng(8, 8, gradient(8, 8));
    // The files are empty, a PNG cut at 40 bytes, 50 bytes with no known signature, and a 4 x 4
    // A8R8G8B8 DDS whose 10-byte payload is shorter than the 64 bytes its level needs.
    const std::vector<Bytes> files = {
        Bytes{},
        Bytes(png.begin(), png.begin() + 40),
        Bytes(50, 0xAB),
        ddsFile(4, 4, 1, ddsA8R8G8B8(), Bytes(10, 0)),
    };
    const long before = device->liveResourceCount();
    for (const Bytes& f : files) {
        IDirect3DTexture9* t = nullptr;
        std::string error;
        EXPECT_TRUE(FAILED(dp::createTextureFromFileInMemoryEx(device, f.data(), UINT(f.size()), 0, 0, 4, 0,
                                                               D3DFMT_FROM_FILE, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                                               D3DX_DEFAULT, 0xFF000000u, nullptr, &t, &error)));
        EXPECT_EQ(t, nullptr);
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(device->liveResourceCount(), before);
}

TEST_F(D3DXTextureTest, CreateTextureAppliesTheDefaults) {
    struct Case {
        UINT w, h, levels;
        DWORD usage;
        D3DFORMAT format;
        UINT ew, eh, elevels;
        D3DFORMAT eformat;
    };
    // A size of 0 gives 256 x 256 with 9 levels (256 down to 1). 100 x 60 is not rounded, and its
    // chain follows the larger side: 100, 50, 25, 12, 6, 3, 1 makes 7 levels. 99 levels for 32 x
    // 32 are clamped to the 6 the chain has. D3DFMT_UNKNOWN becomes A8R8G8B8.
    const Case cases[] = {
        {0, 0, 0, 0, D3DFMT_UNKNOWN, 256, 256, 9, D3DFMT_A8R8G8B8},
        {100, 60, 0, 0, D3DFMT_UNKNOWN, 100, 60, 7, D3DFMT_A8R8G8B8},
        {64, 64, 3, 0, D3DFMT_X8R8G8B8, 64, 64, 3, D3DFMT_X8R8G8B8},
        {800, 600, 1, D3DUSAGE_RENDERTARGET, D3DFMT_UNKNOWN, 800, 600, 1, D3DFMT_A8R8G8B8},
        {32, 32, 99, 0, D3DFMT_UNKNOWN, 32, 32, 6, D3DFMT_A8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        IDirect3DTexture9* t = nullptr;
        // Render targets are created in the default pool; the other cases use the managed pool.
        const D3DPOOL pool = (c.usage & D3DUSAGE_RENDERTARGET) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
        ASSERT_EQ(D3DXCreateTexture(device, c.w, c.h, c.levels, c.usage, c.format, pool, &t), D3D_OK);
        EXPECT_EQ(desc(t).Width, c.ew);
        EXPECT_EQ(desc(t).Height, c.eh);
        EXPECT_EQ(t->GetLevelCount(), c.elevels);
        EXPECT_EQ(desc(t).Format, c.eformat);
        t->Release();
    }
    IDirect3DCubeTexture9* cube = nullptr;
    // A 16-wide cube with levels 0 gets the full chain: 16, 8, 4, 2, 1.
    ASSERT_EQ(D3DXCreateCubeTexture(device, 16, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &cube), D3D_OK);
    EXPECT_EQ(cube->GetLevelCount(), 5u);
    cube->Release();
}

TEST_F(D3DXTextureTest, FilterTextureRebuildsLowerLevels) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device, 2, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    const uint32_t texels[4] = {0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    // Texel i goes to row i / 2 at the locked pitch, column i % 2, 4 bytes per texel.
    for (int i = 0; i < 4; ++i)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + (i / 2) * lr.Pitch + (i % 2) * 4, &texels[i], 4);
    t->UnlockRect(0);
    // Rebuilds every lower level from level 0 with the default filter. Each channel is 255 in
    // exactly one of the four texels, so the 1 x 1 level gets (255 + 2) >> 2 = 64, or 0x40.
    ASSERT_EQ(D3DXFilterTexture(t, nullptr, 0, D3DX_DEFAULT), D3D_OK);
    EXPECT_EQ(pixel(t, 1, 0, 0), 0xFF404040u); // each channel (255 + 0 * 3) / 4 rounded
    t->Release();
}

} // namespace

// A loose file named as Windows writes names (backslash, other case) loads
// with the in-memory loader's defaults; a missing one fails and gives null.
TEST_F(D3DXTextureTest, FromFileResolvesWindowsNamesAndFailsOnMissingOnes) {
    // The process id in the directory name keeps runs that happen at the same time apart.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("dp_texfile_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Maps");
    const Bytes png = encodePng(4, 2, gradient(4, 2));
    {
        // On disk the name is Maps/Skin.png; the request below differs in separator and in case.
        std::ofstream out(dir / "Maps" / "Skin.png", std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    // The name below is relative, so it is resolved against the current directory. The directory
    // is restored at the end.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileW(device, u"maps\\SKIN.PNG", &t), D3D_OK);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(desc(t).Width, 4u);
    // The file loader uses the managed pool and the full chain, unlike the handler's parameters.
    EXPECT_EQ(desc(t).Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(t->GetLevelCount(), 3u); // the full chain: 4x2, 2x1, 1x1
    EXPECT_EQ(pixel(t, 0, 3, 1), 0xFF301080u); // red 3*16, green 16, blue 128
    t->Release();
    // Preset to non-null so the check shows that a failed load writes null.
    IDirect3DTexture9* missing = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileW(device, u"maps\\absent.png", &missing)));
    EXPECT_EQ(missing, nullptr);
    std::filesystem::current_path(before);
    // Removes the temporary directory and the PNG written into it.
    std::filesystem::remove_all(dir);
}

// The loaders' kept buffers: what a scratch keeps and hands out again, and
// that loads through a scratch (reused buffers, reused system-memory twin)
// give exactly the texels of loads without one.
#include "platform/d3dx9/d3dx9tex.h"
#include "platform/d3dx9/d3dx9tex_convert.h"
#include "platform/d3dx9/d3dx9tex_scratch.h"
#include "texture_fixtures.h"
#include "support/trace_device_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

using dp::TraceCall;
using dp::TracePixels;
using dp::traceReadPixel;
using dp::tracePixels;

// A fresh trace device for each test, with the player's default 800 x 600 back buffer.
using TraceDeviceTest = dp::test::TraceDeviceFixture;

namespace {

using namespace fixtures;

TEST(ScratchBuffers, LargeBuffersAreKeptAndHandedOutAgain) {
    dp::TextureLoadScratch scratch;
    void* first = nullptr;
    {
        const dp::ScratchScope scope(&scratch);
        first = dp::scratchMalloc(1 << 20);
        ASSERT_NE(first, nullptr);
        std::memset(first, 0x5A, 1 << 20);
        dp::scratchFree(first);
        EXPECT_GE(scratch.keptBytes(), size_t(1) << 20);
        // A smaller request takes the kept buffer back.
        void* again = dp::scratchMalloc(900 << 10);
        EXPECT_EQ(again, first);
        EXPECT_EQ(scratch.keptBytes(), 0u);
        // Growing keeps the contents.
        void* grown = dp::scratchRealloc(again, 900 << 10, 3 << 20);
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(static_cast<unsigned char*>(grown)[(900 << 10) - 1], 0x5A);
        // Small buffers come from the C heap and are not kept.
        void* small = dp::scratchMalloc(100);
        dp::scratchFree(small);
        dp::scratchFree(grown);
    }
    const size_t kept = scratch.keptBytes();
    EXPECT_GE(kept, size_t(4) << 20);
    // Outside the scope buffers come from the C heap; freeing them works the same.
    void* plain = dp::scratchMalloc(2 << 20);
    void* plainGrown = dp::scratchRealloc(plain, 2 << 20, 5 << 20);
    ASSERT_NE(plainGrown, nullptr);
    dp::scratchFree(plainGrown);
    EXPECT_EQ(scratch.keptBytes(), kept);
    scratch.trim();
    EXPECT_EQ(scratch.keptBytes(), 0u);
}

TEST(ScratchBuffers, KeepsNoMoreThanItsCap) {
    dp::TextureLoadScratch scratch;
    const dp::ScratchScope scope(&scratch);
    std::vector<void*> buffers;
    for (int i = 0; i < 10; ++i)
        buffers.push_back(dp::scratchMalloc(size_t(16) << 20));
    for (void* p : buffers)
        dp::scratchFree(p);
    EXPECT_LE(scratch.keptBytes(), dp::TextureLoadScratch::kMaxKeptBytes);
    EXPECT_GT(scratch.keptBytes(), 0u);
}

// Every 2 x 2 block averaged with rounding, for widths that leave a texel
// over after the two-at-a-time steps and for the narrow cases.
TEST(BoxFilter, EveryByteIsTheRoundedAverageOfItsBlock) {
    for (uint32_t w : {2u, 3u, 4u, 6u, 10u, 17u}) {
        SCOPED_TRACE(w);
        dp::Image32 src;
        src.width = w * 2;
        src.height = 4;
        src.texels.resize(size_t(src.width) * src.height * 4);
        uint32_t seed = w;
        for (size_t i = 0; i < src.texels.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            src.texels[i] = uint8_t(seed >> 24);
        }
        const dp::Image32 half = dp::boxFilterHalf(src);
        ASSERT_EQ(half.width, w);
        ASSERT_EQ(half.height, 2u);
        const size_t pitch = size_t(src.width) * 4;
        for (uint32_t y = 0; y < half.height; ++y)
            for (uint32_t x = 0; x < half.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    const uint8_t* a = &src.texels[size_t(2 * y) * pitch + 8 * size_t(x) + c];
                    const unsigned want = (a[0] + a[4] + a[pitch] + a[pitch + 4] + 2u) >> 2;
                    ASSERT_EQ(half.texels[(size_t(y) * w + x) * 4 + c], want) << x << "," << y << " channel " << c;
                }
    }
}

class ScratchLoadTest : public TraceDeviceTest {
protected:
    IDirect3DTexture9* load(const Bytes& file, dp::TextureLoadScratch* scratch) {
        IDirect3DTexture9* t = nullptr;
        dp::createTextureFromFileInMemoryEx(device, file.data(), UINT(file.size()), 0, 0, 4, 0, D3DFMT_FROM_FILE,
                                            D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0xFF000000u, nullptr, &t,
                                            nullptr, scratch);
        return t;
    }
    static void expectSameTexels(IDirect3DTexture9* a, IDirect3DTexture9* b) {
        ASSERT_EQ(a->GetLevelCount(), b->GetLevelCount());
        for (UINT level = 0; level < a->GetLevelCount(); ++level) {
            const TracePixels* pa = tracePixels(a, level);
            const TracePixels* pb = tracePixels(b, level);
            ASSERT_TRUE(pa && pb);
            EXPECT_EQ(pa->bytes, pb->bytes) << "level " << level;
        }
    }
    size_t systemMemoryTextures() const {
        size_t n = 0;
        for (size_t i = 0; i < device->log().size(); ++i)
            if (device->log()[i].call == TraceCall::CreateTexture && device->log()[i].u(5) == DWORD(D3DPOOL_SYSTEMMEM))
                ++n;
        return n;
    }
};

TEST_F(ScratchLoadTest, LoadsThroughAScratchMatchLoadsWithout) {
    // The twin kept after one picture must carry the next picture's texels,
    // whatever the previous one left in it.
    Picture keyed = gradient(64, 32);
    keyed[70] = {0, 0, 0, 255};
    const Bytes files[] = {encodePng(64, 32, keyed), encodePng(64, 32, solid(64, 32, {9, 8, 7, 255})),
                           encodeJpg(64, 32, gradient(64, 32)), encodePng(20, 12, gradient(20, 12)),
                           encodePng(64, 32, gradient(64, 32)), encodeJpg(256, 256, gradient(256, 256)),
                           encodePng(256, 256, gradient(256, 256))};
    dp::TextureLoadScratch scratch;
    for (const Bytes& file : files) {
        IDirect3DTexture9* plain = load(file, nullptr);
        IDirect3DTexture9* kept = load(file, &scratch);
        ASSERT_TRUE(plain && kept);
        expectSameTexels(plain, kept);
        plain->Release();
        kept->Release();
    }
    EXPECT_GT(scratch.keptBytes(), 0u); // the 256 x 256 pictures' buffers
}

TEST_F(ScratchLoadTest, TheTwinIsReusedForTexturesOfTheSameShape) {
    dp::TextureLoadScratch scratch;
    const Bytes a = encodePng(32, 32, gradient(32, 32)), b = encodePng(32, 32, solid(32, 32, {1, 2, 3, 255}));
    load(a, &scratch)->Release();
    const size_t afterFirst = systemMemoryTextures();
    load(b, &scratch)->Release();
    EXPECT_EQ(systemMemoryTextures(), afterFirst);
    load(encodePng(16, 16, gradient(16, 16)), &scratch)->Release(); // another shape: a new twin
    EXPECT_EQ(systemMemoryTextures(), afterFirst + 1);
    const long withTwin = device->liveResourceCount();
    scratch.trim();
    EXPECT_EQ(device->liveResourceCount(), withTwin - 1);
}

// Cube maps and volumes in the default pool cannot be locked: they are
// filled through a system-memory twin that is released again.
TEST_F(ScratchLoadTest, DefaultPoolCubesAndVolumesAreFilledThroughATwin) {
    const long before = device->liveResourceCount();
    dp::TextureLoadScratch scratch;
    Bytes faces;
    for (uint8_t f = 0; f < 6; ++f) {
        const Bytes face = bgra(solid(4, 4, {uint8_t(40 * f), 0, 0, 255}));
        faces.insert(faces.end(), face.begin(), face.end());
    }
    const Bytes cubeFile = ddsFile(4, 4, 1, ddsA8R8G8B8(), faces, DdsShape::Cube);
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(dp::createCubeTextureFromFileInMemoryEx(device, cubeFile.data(), UINT(cubeFile.size()), D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, nullptr, &cube, nullptr, &scratch),
              D3D_OK);
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(traceReadPixel(*tracePixels(cube, D3DCUBEMAP_FACES(f), 1), 1, 1), 0xFF000000u | (40u * f) << 16)
            << f;
    cube->Release();

    Bytes slices;
    for (uint8_t z = 0; z < 4; ++z) {
        const Bytes slice = bgra(solid(2, 2, {0, uint8_t(z * 60), 0, 255}));
        slices.insert(slices.end(), slice.begin(), slice.end());
    }
    const Bytes volumeFile = ddsFile(2, 2, 1, ddsA8R8G8B8(), slices, DdsShape::Volume, 4);
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(dp::createVolumeTextureFromFileInMemoryEx(device, volumeFile.data(), UINT(volumeFile.size()),
                                                        D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                        D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                        nullptr, &volume, nullptr, &scratch),
              D3D_OK);
    const TracePixels* p = tracePixels(volume, 0);
    ASSERT_NE(p, nullptr);
    for (UINT z = 0; z < 4; ++z)
        EXPECT_EQ(p->bytes[p->offsetOf(1, 1, z) + 1], z * 60) << z;
    volume->Release();
    EXPECT_EQ(device->liveResourceCount(), before); // no twin left behind
}

} // namespace

/*
 * Checks how traced resources lay out and hand out memory on lock. It covers row pitches per
 * format including block-compressed ones, where sub-rectangle and sub-box locks point, which pools
 * and usages may lock under strict rules, and buffer range checks. Written bytes are read back
 * through tracePixels, traceReadPixel and traceBufferBytes, which expose the resource's own
 * storage, so each test shows that a lock returns a view into that storage. Every resource is
 * released at the end of its test.
 */
#include <cstring>

#include "trace_fixture.h"

using dp::TraceCall;
using dp::traceReadPixel;
using dp::tracePixels;
using dp::traceBufferBytes;

namespace {

// One expected level-0 pitch for a format and size.
struct TexturePitchCase {
    D3DFORMAT format;
    UINT width, height;
    INT pitch;
};

TEST_F(TraceDeviceTest, TextureLevelsLockWithDirect3DPitches) {
    // Plain formats pitch at width times bytes per pixel: 5 x 4 = 20 for X8R8G8B8, 7 x 2 = 14 for
    // R5G6B5, 3 x 8 = 24 for the half-float format. DXT formats pitch per row of 4 x 4 blocks: 4
    // blocks x 8 = 32 for 16-wide DXT1, 4 x 16 = 64 for DXT5, and one 16-byte block for 2-wide
    // DXT3, because a partial block still counts.
    const TexturePitchCase cases[] = {
        {D3DFMT_A8R8G8B8, 16, 8, 64}, {D3DFMT_X8R8G8B8, 5, 3, 20},      {D3DFMT_R5G6B5, 7, 2, 14},
        {D3DFMT_A8, 9, 9, 9},         {D3DFMT_DXT1, 16, 16, 32},        {D3DFMT_DXT5, 16, 4, 64},
        {D3DFMT_DXT3, 2, 2, 16},      {D3DFMT_A16B16G16R16F, 3, 3, 24},
    };
    for (const TexturePitchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(
            device->CreateTexture(c.width, c.height, 0, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr),
            D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        EXPECT_EQ(locked.Pitch, c.pitch);
        // The whole level is writable.
        const UINT rows = c.format == D3DFMT_DXT1 || c.format == D3DFMT_DXT3 || c.format == D3DFMT_DXT5
                              ? (c.height + 3) / 4
                              : c.height;
        // The fill covers pitch times rows, with rows counted in blocks for DXT, so it must stay
        // inside the level's storage. The last stored byte reading 0xAB shows the fill reached the
        // level's end.
        std::memset(locked.pBits, 0xAB, static_cast<std::size_t>(locked.Pitch) * rows);
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        EXPECT_EQ(tracePixels(texture, 0)->bytes.back(), 0xAB);
        EXPECT_EQ(texture->Release(), 0u);
    }
}

TEST_F(TraceDeviceTest, SubRectangleLocksPointIntoTheLevel) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // RECT is left, top, right, bottom, so the lock starts at pixel (2, 3). The pitch stays the
    // full 8 x 4 = 32-byte level row, not the rectangle's width.
    const RECT rect{2, 3, 5, 7};
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, &rect, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 32);
    const DWORD red = 0xFFFF0000u;
    std::memcpy(locked.pBits, &red, 4);
    texture->UnlockRect(0);
    EXPECT_EQ(traceReadPixel(*tracePixels(texture, 0), 2, 3), red);
    EXPECT_EQ(traceReadPixel(*tracePixels(texture, 0), 0, 0), 0u);

    // Rectangles outside the level, empty ones, and DXT rectangles off the block grid fail.
    for (const RECT& bad : {RECT{0, 0, 9, 1}, RECT{3, 3, 3, 4}, RECT{-1, 0, 2, 2}}) {
        // In order: the right edge 9 is past width 8, the second rectangle has zero width, and the
        // third has a negative left edge.
        EXPECT_EQ(texture->LockRect(0, &locked, &bad, 0), D3DERR_INVALIDCALL);
    }
    texture->Release();

    IDirect3DTexture9* dxt = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &dxt, nullptr), D3D_OK);
    // The left edge 2 is not a multiple of the 4-pixel block size.
    const RECT offGrid{2, 0, 8, 4};
    EXPECT_EQ(dxt->LockRect(0, &locked, &offGrid, 0), D3DERR_INVALIDCALL);
    const RECT onGrid{4, 8, 12, 16};
    ASSERT_EQ(dxt->LockRect(0, &locked, &onGrid, 0), D3D_OK);
    // Block row 2, block column 1: 2 * 32 + 8 bytes in.
    EXPECT_EQ(static_cast<std::uint8_t*>(locked.pBits) - tracePixels(dxt, 0)->bytes.data(), 72);
    dxt->UnlockRect(0);
    dxt->Release();
}

TEST_F(TraceDeviceTest, LocksDoNotNestAndUnlockNeedsALock) {
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    D3DLOCKED_RECT locked{};
    // No lock is outstanding yet, so unlocking fails.
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Locking an already locked level a second time is refused.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // Another level locks independently.
    EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3D_OK);
    // Level 1 of a 4 x 4 texture is 2 x 2, giving 2 x 4 = 8 bytes per row.
    EXPECT_EQ(locked.Pitch, 8);
    // Two levels were requested, so level index 2 is out of range.
    EXPECT_EQ(texture->LockRect(2, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // A null output rectangle is rejected.
    EXPECT_EQ(texture->LockRect(0, nullptr, nullptr, 0), D3DERR_INVALIDCALL);
    texture->UnlockRect(1);
    texture->UnlockRect(0);
    texture->Release();
}

TEST_F(TraceDeviceTest, LockRulesFollowPoolAndUsage) {
    struct Case {
        DWORD usage;
        D3DPOOL pool;
        bool lockable;
    };
    // Under strict rules, managed, system-memory and dynamic default-pool textures lock, while
    // plain default-pool and render-target textures do not.
    const Case cases[] = {
        {0, D3DPOOL_MANAGED, true},
        {0, D3DPOOL_SYSTEMMEM, true},
        {D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, true},
        {0, D3DPOOL_DEFAULT, false},
        {D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "usage " << c.usage << " pool " << c.pool);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(4, 4, 1, c.usage, D3DFMT_A8R8G8B8, c.pool, &texture, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0) == D3D_OK, c.lockable);
        // With the rules relaxed every level locks.
        device->setStrictRules(false);
        // In lockable cases this ends the lock taken above. In the others no lock is held and the
        // result is ignored.
        texture->UnlockRect(0);
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        texture->UnlockRect(0);
        // Strict rules go back on so the next case is judged by them.
        device->setStrictRules(true);
        texture->Release();
    }

    IDirect3DSurface9* unlockable = nullptr;
    // The sixth argument is Lockable; only the render target created with TRUE may be locked.
    device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &unlockable, nullptr);
    IDirect3DSurface9* lockable = nullptr;
    device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &lockable, nullptr);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(unlockable->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(lockable->LockRect(&locked, nullptr, 0), D3D_OK);
    lockable->UnlockRect();
    unlockable->Release();
    lockable->Release();
}

TEST_F(TraceDeviceTest, PitchPaddingSeparatesRows) {
    device->setPitchPadding(12);
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    // Padding adds 12 bytes after each 4 x 4 = 16-byte row, giving 28.
    EXPECT_EQ(locked.Pitch, 28);
    // Writing row 1 at the pitch puts the pixel where (0, 1) is read back.
    const DWORD green = 0xFF00FF00u;
    std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + locked.Pitch, &green, 4);
    texture->UnlockRect(0);
    EXPECT_EQ(traceReadPixel(*tracePixels(texture, 0), 0, 1), green);
    texture->Release();
}

TEST_F(TraceDeviceTest, MipChainsAndAutoGenTextures) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(32, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    // Zero levels asks for the full chain: 32x8, 16x4, 8x2, 4x1, 2x1, 1x1. That is six levels,
    // with each dimension halving but never going below 1.
    EXPECT_EQ(texture->GetLevelCount(), 6u);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(4, &desc);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 1u);
    // Levels are numbered 0 to 5, so 6 is rejected.
    EXPECT_EQ(texture->GetLevelDesc(6, &desc), D3DERR_INVALIDCALL);
    texture->Release();

    // An autogen texture shows one level whatever was asked.
    ASSERT_EQ(device->CreateTexture(32, 32, 0, D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP,
                                    D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    // The call is logged, and exactly one record appears for it.
    texture->GenerateMipSubLevels();
    EXPECT_EQ(device->log().count(TraceCall::GenerateMipSubLevels), 1u);
    texture->Release();

    // More levels than the chain has, zero sizes, unknown formats, render-target DXT fail.
    IDirect3DTexture9* bad = reinterpret_cast<IDirect3DTexture9*>(1);
    // A 4 x 4 chain has only three levels (4, 2, 1).
    EXPECT_EQ(device->CreateTexture(4, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(bad, nullptr);
    EXPECT_EQ(device->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &bad, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(
        device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT, &bad, nullptr),
        D3DERR_INVALIDCALL);
    // Render targets must be in the default pool, so a managed one fails.
    EXPECT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad,
                                    nullptr),
              D3DERR_INVALIDCALL);
    // Sizes past the device's limit fail instead of allocating.
    EXPECT_EQ(
        device->CreateTexture(1u << 20, 1u << 20, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, &bad, nullptr),
        D3DERR_INVALIDCALL);
    // 8192 x 8192 at 16 bytes a pixel is 1 GiB. That is within the size limit, so it fails as out
    // of memory, while 2^20 on a side is over the limit and fails as an invalid call.
    EXPECT_EQ(device->CreateTexture(8192, 8192, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, &bad, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    // None of the failed creates leaves a live resource behind.
    EXPECT_EQ(device->liveResourceCount(), 0);
}

TEST_F(TraceDeviceTest, CubeFacesAreSeparateMemory) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    // An 8-pixel cube has levels 8, 4, 2 and 1.
    EXPECT_EQ(cube->GetLevelCount(), 4u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 1, &locked, nullptr, 0), D3D_OK);
    // Level 1 is 4 pixels wide, so a row is 4 x 4 = 16 bytes.
    EXPECT_EQ(locked.Pitch, 16);
    const DWORD blue = 0xFF0000FFu;
    std::memcpy(locked.pBits, &blue, 4);
    // The same level of another face is still free to lock.
    D3DLOCKED_RECT other{};
    EXPECT_EQ(cube->LockRect(D3DCUBEMAP_FACE_POSITIVE_Y, 1, &other, nullptr, 0), D3D_OK);
    cube->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_Y, 1);
    cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Y, 1);
    EXPECT_EQ(traceReadPixel(*tracePixels(cube, D3DCUBEMAP_FACE_NEGATIVE_Y, 1), 0, 0), blue);
    EXPECT_EQ(traceReadPixel(*tracePixels(cube, D3DCUBEMAP_FACE_POSITIVE_Y, 1), 0, 0), 0u);
    // Faces run from 0 to 5, so 6 is out of range.
    EXPECT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(6), 0, &locked, nullptr, 0), D3DERR_INVALIDCALL);

    IDirect3DSurface9* face = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 1, &face), D3D_OK);
    // The face surface reads the blue pixel written through the cube lock, so it shares that face
    // level's memory.
    EXPECT_EQ(traceReadPixel(*tracePixels(face), 0, 0), blue);
    void* container = nullptr;
    ASSERT_EQ(face->GetContainer(IID_IDirect3DCubeTexture9, &container), D3D_OK);
    EXPECT_EQ(container, static_cast<void*>(cube));
    // GetContainer added a reference to the cube, released here so the cube's final Release
    // returns zero.
    static_cast<IDirect3DCubeTexture9*>(container)->Release();
    face->Release();
    EXPECT_EQ(cube->Release(), 0u);
}

TEST_F(TraceDeviceTest, VolumeBoxesLockWithRowAndSlicePitches) {
    IDirect3DVolumeTexture9* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(4, 2, 3, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr),
              D3D_OK);
    D3DLOCKED_BOX box{};
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    // The row pitch is 4 x 4 = 16 bytes and the slice pitch is 16 x 2 rows = 32 bytes.
    EXPECT_EQ(box.RowPitch, 16);
    EXPECT_EQ(box.SlicePitch, 32);
    volume->UnlockBox(0);
    // D3DBOX is left, top, right, bottom, front, back, so this box starts at x 1, y 1, slice 2.
    // That puts it 2 x 32 + 1 x 16 + 1 x 4 = 84 bytes in.
    const D3DBOX part{1, 1, 3, 2, 2, 3};
    ASSERT_EQ(volume->LockBox(0, &box, &part, 0), D3D_OK);
    EXPECT_EQ(static_cast<std::uint8_t*>(box.pBits) - tracePixels(volume, 0)->bytes.data(), 2 * 32 + 16 + 4);
    volume->UnlockBox(0);
    // Back 4 exceeds the depth of 3.
    const D3DBOX outside{0, 0, 4, 2, 0, 4};
    EXPECT_EQ(volume->LockBox(0, &box, &outside, 0), D3DERR_INVALIDCALL);

    IDirect3DVolume9* level = nullptr;
    ASSERT_EQ(volume->GetVolumeLevel(0, &level), D3D_OK);
    D3DVOLUME_DESC desc{};
    level->GetDesc(&desc);
    EXPECT_EQ(desc.Depth, 3u);
    level->Release();
    EXPECT_EQ(volume->Release(), 0u);
}

TEST_F(TraceDeviceTest, BufferLocksCoverTheRequestedRange) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0x142, D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(24, 24, &data, 0), D3D_OK);
    std::memset(data, 7, 24);
    vb->Unlock();
    // Only bytes 24 through 47 were written. The zeros on either side show the lock pointer
    // started at offset 24 and the write stayed in its range.
    const auto& bytes = *traceBufferBytes(vb);
    EXPECT_EQ(bytes[23], 0);
    EXPECT_EQ(bytes[24], 7);
    EXPECT_EQ(bytes[47], 7);
    EXPECT_EQ(bytes[48], 0);
    // Size 0 means "to the end"; past-the-end ranges fail.
    EXPECT_EQ(vb->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    vb->Unlock();
    // 90 + 12 = 102 exceeds the 96-byte size, and the output pointer is cleared as well.
    EXPECT_EQ(vb->Lock(90, 12, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(data, nullptr);
    // In 32 bits the offset plus size wraps to 0x10, which must still not pass the end check.
    EXPECT_EQ(vb->Lock(0xFFFFFFF0u, 0x20, &data, 0), D3DERR_INVALIDCALL);
    // No lock is held after the failed ones, so Unlock is refused.
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    D3DVERTEXBUFFER_DESC desc{};
    vb->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 96u);
    EXPECT_EQ(desc.FVF, 0x142u);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    vb->Release();

    IDirect3DIndexBuffer9* ib = nullptr;
    // Index buffers accept only index formats.
    EXPECT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ib, nullptr),
              D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    D3DINDEXBUFFER_DESC idesc{};
    ib->GetDesc(&idesc);
    EXPECT_EQ(idesc.Format, D3DFMT_INDEX16);
    ib->Release();
}

} // namespace

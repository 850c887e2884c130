/*
 * Checks that the trace device counts references the way Direct3D 9 does. Every holder of a
 * resource is counted, a device binding takes its own reference, and a mip-level surface shares
 * its texture's count. Releasing the device drops the bindings it holds, while resources the
 * caller still holds survive without it. Most tests use the fixture's device. One test creates its
 * own with createTraceDevice so it can release the device before the resources. liveResourceCount
 * and traceRefCount are read between calls to see exactly when objects are freed.
 */
#include "trace_fixture.h"

using dp::TraceDevice;
using dp::createTraceDevice;
using dp::traceRefCount;

namespace {

// The fixture's device starts with no live resources, so every later count is the number this test
// has created and not yet freed.
TEST_F(TraceDeviceTest, ResourcesLiveUntilTheirLastReferenceIsReleased) {
    EXPECT_EQ(device->liveResourceCount(), 0);
    IDirect3DTexture9* texture = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DSurface9* target = nullptr;
    device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr);
    device->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr);
    // Each creation adds one live resource and hands the caller the only reference, so the
    // texture's count is 1.
    EXPECT_EQ(device->liveResourceCount(), 3);
    EXPECT_EQ(traceRefCount(texture), 1u);

    // AddRef and Release return the new count. The texture is freed only when its count reaches
    // zero, so the live count stays at 3 after the first Release.
    EXPECT_EQ(texture->AddRef(), 2u);
    EXPECT_EQ(texture->Release(), 1u);
    EXPECT_EQ(device->liveResourceCount(), 3);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(target->Release(), 0u);
    EXPECT_EQ(device->liveResourceCount(), 0);
}

TEST_F(TraceDeviceTest, ALevelSurfaceSharesItsTexturesCount) {
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    IDirect3DSurface9* level = nullptr;
    // GetSurfaceLevel adds a reference that is counted on the texture itself, so the texture reads
    // 2 while the caller holds one level.
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
    EXPECT_EQ(traceRefCount(texture), 2u);
    // Releasing the texture leaves it alive through its level.
    EXPECT_EQ(texture->Release(), 1u);
    EXPECT_EQ(device->liveResourceCount(), 1);
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(level->GetDesc(&desc), D3D_OK);
    // Level 1 of an 8x8 texture is 8 >> 1 = 4 texels wide.
    EXPECT_EQ(desc.Width, 4u);
    // The level's release drops the shared count to zero, which frees the texture and its level
    // together.
    EXPECT_EQ(level->Release(), 0u);
    EXPECT_EQ(device->liveResourceCount(), 0);
}

TEST_F(TraceDeviceTest, BindingsHoldAReferenceUntilReplaced) {
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    IDirect3DVertexBuffer9* vb = nullptr;
    device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr);
    IDirect3DIndexBuffer9* ib = nullptr;
    device->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);

    // Each Set call takes its own reference, so after the caller's releases every object still has
    // a count of 1, held by the device.
    device->SetTexture(2, texture);
    device->SetStreamSource(0, vb, 0, 16);
    device->SetIndices(ib);
    // The caller's release does not free what the device still uses.
    EXPECT_EQ(texture->Release(), 1u);
    EXPECT_EQ(vb->Release(), 1u);
    EXPECT_EQ(ib->Release(), 1u);
    EXPECT_EQ(device->liveResourceCount(), 3);

    IDirect3DBaseTexture9* bound = nullptr;
    // GetTexture adds a reference to the texture it returns, so the test releases that reference
    // to keep the counts balanced.
    device->GetTexture(2, &bound);
    EXPECT_EQ(bound, texture);
    bound->Release();

    // A system-memory texture cannot be bound, and the failed call keeps the old binding.
    IDirect3DTexture9* staging = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging, nullptr);
    EXPECT_EQ(device->SetTexture(2, staging), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->state().texture(2), texture);
    staging->Release();

    // Clearing the texture and stream bindings drops their last references, which leaves only the
    // index buffer alive.
    device->SetTexture(2, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(device->liveResourceCount(), 1);
    // Binding the same object twice does not free it in between.
    IDirect3DIndexBuffer9* current = nullptr;
    device->GetIndices(&current);
    // The live count of 1 afterwards shows that the buffer survived both the rebind and the
    // release of the reference that GetIndices returned.
    device->SetIndices(current);
    current->Release();
    EXPECT_EQ(device->liveResourceCount(), 1);
    device->SetIndices(nullptr);
    EXPECT_EQ(device->liveResourceCount(), 0);
}

TEST(TraceRefCount, ReleasingTheDeviceReleasesWhatItHoldsAndResourcesOutliveIt) {
    // This test makes its own device instead of using the fixture's, because it releases the
    // device partway through.
    TraceDevice* device = createTraceDevice(16, 16);
    IDirect3DTexture9* bound = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bound, nullptr);
    device->SetTexture(0, bound);
    bound->Release(); // only the device holds it now

    IDirect3DTexture9* kept = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &kept, nullptr);
    IDirect3DSurface9* backBuffer = nullptr;
    // GetBackBuffer hands out a referenced surface, and that surface later outlives the device.
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);

    // The device's count reaches zero while kept and backBuffer are still held, so resources hold
    // no reference on their device.
    EXPECT_EQ(device->Release(), 0u);
    // What the caller still holds stays usable, without a device.
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(kept->LockRect(0, &locked, nullptr, 0), D3D_OK);
    kept->UnlockRect(0);
    // owner starts as a non-null sentinel so the test can see GetDevice clear it to null when it
    // fails.
    IDirect3DDevice9* owner = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(kept->GetDevice(&owner), D3DERR_INVALIDCALL);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(kept->Release(), 0u);
    EXPECT_EQ(backBuffer->Release(), 0u);
}

TEST_F(TraceDeviceTest, GetDeviceAndGetRenderTargetAddReferences) {
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    IDirect3DDevice9* owner = nullptr;
    // GetDevice returns the creating device with a new reference, which raises the device's count
    // from 1 to 2.
    ASSERT_EQ(texture->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    EXPECT_EQ(device->refCount(), 2u);
    owner->Release();
    texture->Release();

    // The back buffer's count is read first instead of assumed, and GetRenderTarget must raise it
    // by exactly one because render target 0 is the back buffer.
    const ULONG before = traceRefCount(device->backBuffer());
    IDirect3DSurface9* target = nullptr;
    device->GetRenderTarget(0, &target);
    EXPECT_EQ(traceRefCount(target), before + 1);
    target->Release();
    EXPECT_EQ(traceRefCount(device->backBuffer()), before);
}

TEST_F(TraceDeviceTest, DeclarationsAndShadersAreCountedResources) {
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    device->CreateVertexDeclaration(elements, &decl);
    // Three DWORD tokens. GetFunction with a null buffer reports only their size, 3 * 4 = 12
    // bytes.
    const DWORD code[] = {0xFFFE0200u, 0x12345678u, 0x0000FFFFu};
    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(device->CreateVertexShader(code, &vs), D3D_OK);
    UINT size = 0;
    vs->GetFunction(nullptr, &size);
    EXPECT_EQ(size, 12u);
    // The declaration and the shader each count as one live resource.
    EXPECT_EQ(device->liveResourceCount(), 2);
    device->SetVertexShader(vs);
    vs->Release();
    decl->Release();
    // The bound shader survives the caller's release through the device's reference, while the
    // unbound declaration is freed.
    EXPECT_EQ(device->liveResourceCount(), 1);
    device->SetVertexShader(nullptr);
    EXPECT_EQ(device->liveResourceCount(), 0);

    // A declaration without its end marker is refused.
    D3DVERTEXELEMENT9 unterminated[MAXD3DDECLLENGTH + 2];
    for (auto& e : unterminated)
        e = {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0};
    EXPECT_EQ(device->CreateVertexDeclaration(unterminated, &decl), D3DERR_INVALIDCALL);
}

} // namespace

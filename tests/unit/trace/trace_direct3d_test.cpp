/*
 * Checks the traced Direct3D 9 object and its devices. CreateDevice must fill the present
 * parameters and build the back buffer the way the runtime does, and its result can be forced to
 * fail, optionally only for certain behaviour flags. Only display formats enumerate modes, and
 * oversized back buffers are refused both at creation and at Reset. Each test balances its
 * reference counts, so a final Release returning zero shows nothing was leaked or held alive.
 */
#include <gtest/gtest.h>

#include "platform/d3d9/trace/trace_device.h"

using dp::TraceDevice;
using dp::TraceDirect3D9;
using dp::createTraceDevice;
using dp::createTraceDirect3D9;

namespace {

// Builds windowed, discard-swap present parameters with a 16-bit auto depth buffer and immediate
// presentation. Every other field stays zero, including BackBufferCount, which CreateDevice is
// expected to fill.
D3DPRESENT_PARAMETERS windowed(UINT w, UINT h, D3DFORMAT format) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = w;
    p.BackBufferHeight = h;
    p.BackBufferFormat = format;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

TEST(TraceDirect3D9, CreatesDevicesWithThePresentParameters) {
    TraceDirect3D9* d3d = createTraceDirect3D9();
    D3DPRESENT_PARAMETERS p = windowed(1024, 768, D3DFMT_R5G6B5);
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    ASSERT_EQ(d3d->lastDevice(), device);
    EXPECT_EQ(p.BackBufferCount, 1u); // filled in as Direct3D does
    D3DSURFACE_DESC desc{};
    d3d->lastDevice()->backBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 1024u);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    // GetDirect3D hands back the creating object with an added reference, so it is released before
    // the count checks below.
    IDirect3D9* owner = nullptr;
    ASSERT_EQ(device->GetDirect3D(&owner), D3D_OK);
    EXPECT_EQ(owner, d3d);
    owner->Release();
    // The device keeps its Direct3D object alive.
    EXPECT_EQ(d3d->Release(), 1u);
    EXPECT_EQ(device->Release(), 0u);
}

TEST(TraceDirect3D9, CreateDeviceCanBeMadeToFail) {
    TraceDirect3D9* d3d = createTraceDirect3D9();
    d3d->setCreateDeviceResult(D3DERR_NOTAVAILABLE);
    D3DPRESENT_PARAMETERS p = windowed(800, 600, D3DFMT_X8R8G8B8);
    // A non-null sentinel in the out parameter proves that the failing call writes nullptr rather
    // than leaving the value untouched.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &device), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(d3d->log().back().name, "CreateDevice");
    EXPECT_EQ(d3d->log().back().result, D3DERR_NOTAVAILABLE);

    // Failing hardware vertex processing only lets the software retry through.
    d3d->setCreateDeviceResult(D3DERR_NOTAVAILABLE, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3DERR_NOTAVAILABLE);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    EXPECT_EQ(device->Release(), 0u);
    // The device was released first, so its hold on the Direct3D object is gone and this Release
    // drops the last reference.
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(TraceDirect3D9, EnumeratesModesForDisplayFormatsOnly) {
    TraceDirect3D9* d3d = createTraceDirect3D9();
    const UINT count = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    ASSERT_GT(count, 0u);
    bool has800 = false;
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode{};
        ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode), D3D_OK);
        EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
        has800 = has800 || (mode.Width == 800 && mode.Height == 600);
    }
    EXPECT_TRUE(has800);
    D3DDISPLAYMODE mode{};
    // This index is one past the last mode, so it must be rejected.
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, count, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_DXT1), 0u);
    // Only adapter 0 exists, so adapter 1 reports no modes.
    EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 0u);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                     D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                     D3DRTYPE_TEXTURE, D3DFMT_DXT1),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->Release(), 0u);
}

} // namespace

namespace {

TEST(TraceDirect3D9, AbsurdBackBufferSizesFailInsteadOfAllocating) {
    // At four bytes a pixel, 100000 x 100000 is about 40 GB, so the factory returns nullptr
    // instead of allocating.
    EXPECT_EQ(createTraceDevice(100000, 100000), nullptr);

    TraceDirect3D9* d3d = createTraceDirect3D9();
    D3DPRESENT_PARAMETERS huge = windowed(100000, 100000, D3DFMT_X8R8G8B8);
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &huge, &device), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(TraceDirect3D9, AFailedResetLeavesADeviceThatRefusesWorkSafely) {
    TraceDevice* device = createTraceDevice(32, 32);
    ASSERT_NE(device, nullptr);
    D3DPRESENT_PARAMETERS huge = windowed(100000, 100000, D3DFMT_X8R8G8B8);
    EXPECT_EQ(device->Reset(&huge), D3DERR_OUTOFVIDEOMEMORY);
    // After a failed Reset the device reports DEVICENOTRESET until a later Reset succeeds.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Nothing touches memory that is not there.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    D3DLOCKED_RECT locked{};
    // Strict rules are relaxed so the refusal below comes from the missing back buffer memory, not
    // from the back buffer being unlockable.
    device->setStrictRules(false);
    EXPECT_EQ(device->backBuffer()->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface9* copy = nullptr;
    device->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &copy, nullptr);
    EXPECT_EQ(device->StretchRect(device->backBuffer(), nullptr, copy, nullptr, D3DTEXF_NONE),
              D3DERR_INVALIDCALL);
    copy->Release();
    // A reset to a sensible size recovers.
    D3DPRESENT_PARAMETERS fine = windowed(16, 16, D3DFMT_X8R8G8B8);
    EXPECT_EQ(device->Reset(&fine), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Release(), 0u);
}

} // namespace

#pragma once
// A fresh trace device for each test, made through a trace IDirect3D9 so
// that it answers format queries (DXT support) and GetDirect3D as the
// player's device does. At the end the test's reference must be the
// device's last one: a test that leaks a reference to the device (or to its
// IDirect3D9) fails there.
//
//   class MyTest : public dp::test::TraceDeviceFixture {
//   protected:
//       MyTest() : TraceDeviceFixture(320, 240) {}
//   };

#include <gtest/gtest.h>

#include "platform/d3d9/trace/trace_device.h"

namespace dp::test {

class TraceDeviceFixture : public ::testing::Test {
protected:
    // The back buffer's size; 800 x 600 is the player's default window.
    explicit TraceDeviceFixture(UINT width = 800, UINT height = 600) : width_(width), height_(height) {}

    void SetUp() override {
        d3d = createTraceDirect3D9();
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = width_;
        pp.BackBufferHeight = height_;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        IDirect3DDevice9* created = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &created), D3D_OK);
        device = d3d->lastDevice();
        ASSERT_EQ(static_cast<IDirect3DDevice9*>(device), created);
    }

    void TearDown() override {
        if (device) {
            EXPECT_EQ(device->Release(), 0u) << "a reference to the device was not released";
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u) << "a reference to the IDirect3D9 was not released";
        }
    }

    TraceDirect3D9* d3d = nullptr;
    TraceDevice* device = nullptr;

private:
    UINT width_;
    UINT height_;
};

}  // namespace dp::test

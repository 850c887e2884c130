/*
 * Gives each texture test a fresh trace device. SetUp asks the trace IDirect3D9 for an 800x600
 * windowed HAL device with a D16 depth buffer and checks that CreateDevice's pointer is the object
 * lastDevice reports. TearDown releases the device before the IDirect3D9.
 */
#pragma once
// A trace device for texture tests, made through a trace IDirect3D9 so that
// format queries (DXT support) are answered.

#include "platform/d3d9/trace/trace_device.h"

#include <gtest/gtest.h>

class TraceDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        d3d = dp::createTraceDirect3D9();
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 800;
        pp.BackBufferHeight = 600;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        IDirect3DDevice9* created = nullptr;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &created), D3D_OK);
        device = d3d->lastDevice();
        // A fatal assertion here skips the test body, but TearDown still runs, so its null checks
        // cover a device that was never made.
        ASSERT_EQ(static_cast<IDirect3DDevice9*>(device), created);
    }
    void TearDown() override {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }

    dp::TraceDirect3D9* d3d = nullptr;
    dp::TraceDevice* device = nullptr;
};

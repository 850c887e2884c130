#pragma once
// A fresh trace device per test, released (and checked for leaks of the
// device itself) at the end.

#include <gtest/gtest.h>

#include "platform/d3d9/trace/trace_device.h"

class TraceDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { device = dp::createTraceDevice(64, 32, D3DFMT_X8R8G8B8); }
    void TearDown() override {
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
    }
    dp::TraceDevice* device = nullptr;
};

inline D3DMATRIX makeMatrix(float base) {
    D3DMATRIX m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = base + static_cast<float>(r * 4 + c);
    return m;
}

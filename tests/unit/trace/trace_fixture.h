#pragma once
// The trace tests' device: a small 64 x 32 back buffer, fresh for each test.

#include "support/trace_device_fixture.h"

class TraceDeviceTest : public dp::test::TraceDeviceFixture {
protected:
    TraceDeviceTest() : TraceDeviceFixture(64, 32) {}
};

inline D3DMATRIX makeMatrix(float base) {
    D3DMATRIX m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = base + static_cast<float>(r * 4 + c);
    return m;
}

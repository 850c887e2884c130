// EffectPassScope against a recording effect: the order of the calls, the
// world matrix the world-level update sees, and the fall-backs.
#include "graphics/effect_pass.h"
#include "platform/d3d9/trace/trace_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Logs every call as a string so a test can compare the whole sequence at once. begin reports
// passCount passes only when beginResult succeeds, and 0 otherwise, while beginResult and
// beginPassResult let a test force either step to fail.
struct RecordingEffect final : dp::EffectPassTarget {
    std::vector<std::string> calls;
    D3DXMATRIX world{};
    HRESULT beginResult = D3D_OK;
    HRESULT beginPassResult = D3D_OK;
    UINT passCount = 2;

    void updateViewParameters() override { calls.push_back("view"); }
    void updateWorldParameters(const D3DXMATRIX& w) override {
        calls.push_back("world");
        world = w;
    }
    // The flags value goes into the log text, so "Begin(0)" in the expectations shows that the
    // scope passes flags 0.
    HRESULT begin(UINT* passes, DWORD flags) override {
        calls.push_back("Begin(" + std::to_string(flags) + ")");
        *passes = SUCCEEDED(beginResult) ? passCount : 0;
        return beginResult;
    }
    HRESULT beginPass(UINT pass) override {
        calls.push_back("BeginPass(" + std::to_string(pass) + ")");
        return beginPassResult;
    }
    HRESULT endPass() override {
        calls.push_back("EndPass");
        return D3D_OK;
    }
    HRESULT end() override {
        calls.push_back("End");
        return D3D_OK;
    }
};

class EffectPassTest : public ::testing::Test {
protected:
    void SetUp() override { device = dp::createTraceDevice(64, 64); }
    void TearDown() override { device->Release(); }
    dp::TraceDevice* device = nullptr;
};

// The "draw" entry pushed inside the block lands between BeginPass(0) and EndPass, which shows
// that the constructor runs view, world, Begin and BeginPass, and the destructor runs EndPass and
// End.
TEST_F(EffectPassTest, UpdatesWithTheCurrentWorldThenRunsPassZeroAndEndsOnLeaving) {
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 1, 2, 3);
    device->SetTransform(D3DTS_WORLD, &world);
    RecordingEffect effect;
    {
        dp::EffectPassScope scope(device, &effect);
        EXPECT_TRUE(scope.active());
        effect.calls.push_back("draw");
    }
    EXPECT_EQ(effect.calls, (std::vector<std::string>{"view", "world", "Begin(0)", "BeginPass(0)", "draw", "EndPass",
                                                      "End"}));
    // Equal to the matrix given to SetTransform, so the scope reads the device's current world
    // transform and hands it to updateWorldParameters.
    EXPECT_EQ(effect.world, world);
}

TEST_F(EffectPassTest, NoEffectOrAFailedBeginDrawsWithoutPasses) {
    {
        dp::EffectPassScope none(device, nullptr);
        EXPECT_FALSE(none.active());
    }
    RecordingEffect failing;
    failing.beginResult = E_FAIL;
    {
        dp::EffectPassScope scope(device, &failing);
        EXPECT_FALSE(scope.active());
    }
    // After a failed Begin there is no BeginPass and no End: the scope ends only what it began.
    EXPECT_EQ(failing.calls, (std::vector<std::string>{"view", "world", "Begin(0)"}));
}

TEST_F(EffectPassTest, AFailedBeginPassStillEndsTheEffect) {
    RecordingEffect effect;
    effect.beginPassResult = E_FAIL;
    {
        dp::EffectPassScope scope(device, &effect);
        EXPECT_FALSE(scope.active());
    }
    // After a failed BeginPass, EndPass is skipped but End is still called, because Begin
    // succeeded.
    EXPECT_EQ(effect.calls, (std::vector<std::string>{"view", "world", "Begin(0)", "BeginPass(0)", "End"}));
}

} // namespace

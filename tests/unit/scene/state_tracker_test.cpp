/*
 * Tests the render-state tracker on a trace device that logs every call it receives. The fixture
 * puts a 64 by 64 trace device into a Runtime. ready() creates the trackers, captures the current
 * states and clears the log, so later checks see only the calls under test. Tests then push save
 * points, change render, texture-stage and light states through the tracked setters, and pop.
 * Finally they compare the logged writes or the values read back from the device. Until the
 * trackers exist, capture, push and pop make no device calls.
 */
#include "scene/state_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/runtime.h"
#include "platform/d3d9/trace/trace_device.h"

namespace dp {
namespace {

class StateTracking : public ::testing::Test {
protected:
    // The constructor hands the device to rt, and the destructor releases the device the fixture
    // created.
    StateTracking() : device(createTraceDevice(64, 64)) { rt.device = device; }
    ~StateTracking() override { device->Release(); }

    // (state, value) of every SetRenderState since the log was cleared.
    std::vector<std::pair<DWORD, DWORD>> renderStateWrites() const {
        // Collects arguments 0 and 1 of each logged SetRenderState record, in log order.
        std::vector<std::pair<DWORD, DWORD>> out;
        for (const TraceRecord* r : device->log().filter(TraceCall::SetRenderState))
            out.emplace_back(r->u(0), r->u(1));
        return out;
    }
    // The enable flag of every LightEnable since the log was cleared, by light.
    std::vector<std::pair<DWORD, INT>> lightWrites() const {
        // The second argument is read signed, as an INT, because LightEnable's enable flag is a
        // BOOL.
        std::vector<std::pair<DWORD, INT>> out;
        for (const TraceRecord* r : device->log().filter(TraceCall::LightEnable))
            out.emplace_back(r->u(0), r->i(1));
        return out;
    }
    // Clearing the log after capture keeps the capture's reads and light writes out of the later
    // checks.
    void ready() {
        createTrackers(rt);
        captureRenderStates(rt);
        device->log().clear();
    }
    // Returns the device's current value, or 0 if GetRenderState leaves v unchanged.
    DWORD deviceRenderState(D3DRENDERSTATETYPE state) {
        DWORD v = 0;
        device->GetRenderState(state, &v);
        return v;
    }

    Runtime rt;
    TraceDevice* device;
};

// Without trackers, capture, push and pop log nothing, yet setTrackedRenderState still forwards
// exactly one SetRenderState.
TEST_F(StateTracking, NothingHappensBeforeTheTrackersExist) {
    captureRenderStates(rt);
    pushRenderStates(rt);
    popRenderStates(rt);
    EXPECT_TRUE(device->log().empty());
    EXPECT_FALSE(trackersExist(rt));
    // A tracked setter still sets the state, untracked.
    setTrackedRenderState(rt, D3DRS_ZENABLE, 0);
    EXPECT_EQ(renderStateWrites(), (std::vector<std::pair<DWORD, DWORD>>{{D3DRS_ZENABLE, 0}}));
}

TEST_F(StateTracking, CaptureReadsEveryDefinedStateAndSwitchesLightsOff) {
    createTrackers(rt);
    device->SetRenderState(D3DRS_FOGCOLOR, 0x123456);
    device->log().clear();
    captureRenderStates(rt);
    const auto& t = rt.get<RenderStateTrackers>();
    // Capture stores the value set directly on the device for FOGCOLOR and the device default for
    // CULLMODE.
    EXPECT_EQ(t.renderStates.values[D3DRS_FOGCOLOR], 0x123456u);
    EXPECT_EQ(t.renderStates.values[D3DRS_CULLMODE], static_cast<uint32_t>(D3DCULL_CCW));

    std::vector<DWORD> read;
    for (const TraceRecord* r : device->log().filter(TraceCall::GetRenderState))
        read.push_back(r->u(0));
    // 103 render-state reads, running from state 7 up to 209 and skipping each of the listed state
    // numbers in between.
    ASSERT_EQ(read.size(), 103u);
    EXPECT_EQ(read.front(), 7u);
    EXPECT_EQ(read.back(), 209u);
    for (DWORD absent : {0u, 10u, 21u, 30u, 138u, 144u, 153u, 164u, 169u, 177u, 196u, 197u})
        EXPECT_EQ(std::count(read.begin(), read.end(), absent), 0) << absent;

    auto stageReads = device->log().filter(TraceCall::GetTextureStageState);
    // 4 stages with 18 states each. Read 0 is stage 0 state 1, read 17 is stage 0's last state
    // (32), and read 18 starts stage 1, so stages are read in order with their states inside.
    ASSERT_EQ(stageReads.size(), 4u * 18u);
    EXPECT_EQ(stageReads[0]->u(0), 0u);
    EXPECT_EQ(stageReads[0]->u(1), 1u);
    EXPECT_EQ(stageReads[17]->u(1), 32u);
    EXPECT_EQ(stageReads[18]->u(0), 1u);

    auto lights = lightWrites();
    // Capture writes LightEnable FALSE for lights 0 to 7 in order, and the light stack starts with
    // one entry holding 0.
    ASSERT_EQ(lights.size(), 8u);
    for (DWORD i = 0; i < 8; ++i)
        EXPECT_EQ(lights[i], (std::pair<DWORD, INT>{i, FALSE}));
    EXPECT_EQ(t.lights.stack, std::vector<uint8_t>{0});
}

TEST_F(StateTracking, PopUndoesNewestFirst) {
    ready();
    const DWORD z0 = deviceRenderState(D3DRS_ZENABLE);
    pushRenderStates(rt);
    setTrackedRenderState(rt, D3DRS_ZENABLE, 0);
    setTrackedRenderState(rt, D3DRS_ZENABLE, 1);
    setTrackedRenderState(rt, D3DRS_CULLMODE, D3DCULL_NONE);
    device->log().clear();
    popRenderStates(rt);
    std::vector<std::pair<DWORD, DWORD>> expected = {
        {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_ZENABLE, 0}, {D3DRS_ZENABLE, z0}};
    EXPECT_EQ(renderStateWrites(), expected);
    EXPECT_EQ(deviceRenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
}

// Each push opens a save point. The inner pop restores the values set after the outer push (TRUE,
// ADD), and the outer pop restores the captured values.
TEST_F(StateTracking, NestedSavePoints) {
    ready();
    pushRenderStates(rt);
    setTrackedRenderState(rt, D3DRS_ALPHABLENDENABLE, TRUE);
    setTrackedStageState(rt, 1, D3DTSS_COLOROP, D3DTOP_ADD);
    pushRenderStates(rt);
    setTrackedRenderState(rt, D3DRS_ALPHABLENDENABLE, FALSE);
    setTrackedStageState(rt, 1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    popRenderStates(rt);
    EXPECT_EQ(deviceRenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    DWORD op = 0;
    device->GetTextureStageState(1, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_ADD));
    popRenderStates(rt);
    EXPECT_EQ(deviceRenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));
    device->GetTextureStageState(1, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_DISABLE)); // stage 1's default

    // A pop without a save point does nothing.
    device->log().clear();
    // With both save points gone, extra pops make no render or stage writes.
    popRenderStates(rt);
    popRenderStates(rt);
    EXPECT_EQ(device->log().count(TraceCall::SetRenderState), 0u);
    EXPECT_EQ(device->log().count(TraceCall::SetTextureStageState), 0u);
}

// A LIGHTING change made with no save point open survives a later push and pop, and its one entry
// stays in the change log.
TEST_F(StateTracking, ChangesOutsideASavePointStay) {
    ready();
    setTrackedRenderState(rt, D3DRS_LIGHTING, FALSE);
    pushRenderStates(rt);
    setTrackedRenderState(rt, D3DRS_LIGHTING, TRUE);
    popRenderStates(rt);
    EXPECT_EQ(deviceRenderState(D3DRS_LIGHTING), static_cast<DWORD>(FALSE));
    EXPECT_TRUE(rt.get<RenderStateTrackers>().renderStates.changeLog.size() == 1);
}

// Stage 5 and state 300 lie beyond the 4 tracked stages and the 210 tracked render states. The
// stage write still reaches the device once, but no change log records either write.
TEST_F(StateTracking, OutOfRangeStagesAndStatesReachTheDeviceUntracked) {
    ready();
    pushRenderStates(rt);
    setTrackedStageState(rt, 5, D3DTSS_COLOROP, D3DTOP_ADD);
    setTrackedRenderState(rt, 300, 7);
    EXPECT_EQ(device->log().count(TraceCall::SetTextureStageState), 1u);
    const auto& t = rt.get<RenderStateTrackers>();
    EXPECT_TRUE(t.renderStates.changeLog.empty());
    for (const auto& stage : t.stages)
        EXPECT_TRUE(stage.changeLog.empty());
}

// Light sets are bit masks. The first push saves 0, the second saves 0x02 (light 1 on), and
// setting light 3 as well makes the current set 0x0A.
TEST_F(StateTracking, PopAppliesTheLightSetSavedBelowTheTop) {
    ready();
    pushRenderStates(rt);                   // saves all off
    setTrackedLightEnable(rt, 1, true);
    pushRenderStates(rt);                   // saves light 1 on
    setTrackedLightEnable(rt, 3, true);
    device->log().clear();
    popRenderStates(rt);                    // applies the set of the first push: all off
    auto lights = lightWrites();
    ASSERT_EQ(lights.size(), 8u);
    for (DWORD i = 0; i < 8; ++i)
        EXPECT_EQ(lights[i].second, FALSE) << i;
    const auto& t = rt.get<RenderStateTrackers>();
    // 0x0A has bits 1 and 3 set: lights 1 and 3, the set in force before the pop.
    EXPECT_EQ(t.lights.currentSet, 0x0Au); // the pop leaves the current set alone

    device->log().clear();
    popRenderStates(rt);  // back to the captured set, now the top
    popRenderStates(rt);  // empties the stack: all off
    popRenderStates(rt);  // stack already empty: no light calls
    // Each of the two pops that finds a set writes eight LightEnable calls, 16 in all; the pop on
    // an empty stack adds none.
    EXPECT_EQ(lightWrites().size(), 16u);
}

TEST_F(StateTracking, CreateTrackersOnlyOnce) {
    ready();
    pushRenderStates(rt);
    createTrackers(rt);
    // A second createTrackers leaves the existing trackers alone, so the save point pushed before
    // it survives. The tables keep 210 render-state entries and 33 per stage.
    EXPECT_EQ(rt.get<RenderStateTrackers>().renderStates.savePoints.size(), 1u);
    EXPECT_EQ(rt.get<RenderStateTrackers>().renderStates.values.size(), 210u);
    EXPECT_EQ(rt.get<RenderStateTrackers>().stages[3].values.size(), 33u);
}

} // namespace
} // namespace dp

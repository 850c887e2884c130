/*
 * Keeps undo logs for Direct3D render states and texture-stage states, plus a bitmask stack for
 * light enables, all held in the Runtime's RenderStateTrackers. Each set appends the state id to
 * changeLog and the previous value to that state's history, so the two logs grow in lockstep. A
 * push records the log length, and a pop walks back to it, restoring values and writing them to
 * the device. The free functions bounds-check ids and send untracked states straight to the
 * device. createTrackers must run before anything is tracked, and captureRenderStates seeds values
 * from the device and starts the light stack.
 */
#include "scene/state_tracker.h"

#include "core/runtime.h"
#include "platform/d3d9/d3d9.h"

namespace dp {

namespace {

// Every render state Direct3D 9 defines.
constexpr int32_t kCapturedRenderStates[] = {
    7,   8,   9,   14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,  29,  34,  35,  36,  37,
    38,  48,  52,  53,  54,  55,  56,  57,  58,  59,  60,  128, 129, 130, 131, 132, 133, 134, 135, 136,
    137, 139, 140, 141, 142, 143, 145, 146, 147, 148, 151, 152, 154, 155, 156, 157, 158, 159, 160, 161,
    162, 163, 165, 166, 167, 168, 170, 171, 172, 173, 174, 175, 176, 178, 179, 180, 181, 182, 183, 184,
    185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 198, 199, 200, 201, 202, 203, 204, 205, 206,
    207, 208, 209,
};

// As in the render-state list, every id here is inside its tracker's values: the largest, 32, is
// below kStageStateCount.
constexpr int32_t kCapturedStageStates[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 22, 23, 24, 26, 27, 28, 32};

constexpr int kLightCount = 8;

// All eight lights are written, so any light whose bit is clear is switched off; a set of 0x05
// enables lights 0 and 2 only.
void applyLightSet(IDirect3DDevice9* device, uint8_t set) {
    if (!device)
        return;
    for (int i = 0; i < kLightCount; ++i)
        device->LightEnable(static_cast<DWORD>(i), (set >> i) & 1 ? TRUE : FALSE);
}

} // namespace

// Every state starts at 0 with an empty history, and any id below stateCount can be indexed.
StateTracker::StateTracker(std::size_t stateCount, int32_t stage)
    : values(stateCount, 0u), history(stateCount), stageIndex(stage) {}

void StateTracker::write(IDirect3DDevice9* device, int32_t state, uint32_t value) const {
    if (!device)
        return;
    // A stageIndex of -1 marks the render-state tracker; stage trackers pass their own index as
    // the texture stage.
    if (stageIndex < 0)
        device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
    else
        device->SetTextureStageState(static_cast<DWORD>(stageIndex), static_cast<D3DTEXTURESTAGESTATETYPE>(state),
                                     value);
}

// There is no bounds check here: callers must pass an id below values.size(), which the setTracked
// functions do.
void StateTracker::set(IDirect3DDevice9* device, int32_t state, uint32_t value) {
    auto index = static_cast<std::size_t>(state);
    // Setting the same state twice pushes two history entries, one per change, so each undo
    // restores exactly one step.
    history[index].push_back(values[index]);
    values[index] = value;
    changeLog.push_back(state);
    write(device, state, value);
}

// The save point is the current changeLog length, which tells pop how many changes to undo.
void StateTracker::push() { savePoints.push_back(static_cast<int32_t>(changeLog.size())); }

void StateTracker::pop(IDirect3DDevice9* device) {
    if (savePoints.empty())
        return;
    auto mark = static_cast<std::size_t>(savePoints.back());
    savePoints.pop_back();
    // Each log entry pairs with the back of its state's history because set pushed both together.
    // For example, with mark 2 and log [5,7,5], one undo restores state 5 to its value before its
    // second set.
    while (changeLog.size() > mark) {
        int32_t state = changeLog.back();
        changeLog.pop_back();
        auto& earlier = history[static_cast<std::size_t>(state)];
        uint32_t value = earlier.back();
        earlier.pop_back();
        values[static_cast<std::size_t>(state)] = value;
        write(device, state, value);
    }
}

// The created flag keeps later calls from replacing trackers whose logs and save points are in
// use.
void createTrackers(Runtime& rt) {
    auto& t = rt.get<RenderStateTrackers>();
    if (t.created)
        return;
    t.renderStates = StateTracker(RenderStateTrackers::kRenderStateCount, -1);
    for (int32_t s = 0; s < RenderStateTrackers::kStageCount; ++s)
        t.stages[s] = StateTracker(RenderStateTrackers::kStageStateCount, s);
    t.lights = LightEnableStack{};
    t.created = true;
}

bool trackersExist(Runtime& rt) {
    auto* t = rt.find<RenderStateTrackers>();
    return t && t->created;
}

void setTrackedRenderState(Runtime& rt, uint32_t state, uint32_t value) {
    auto* t = rt.find<RenderStateTrackers>();
    // Ids at or above kRenderStateCount, and any call before createTrackers, skip the log.
    if (t && t->created && state < RenderStateTrackers::kRenderStateCount) {
        t->renderStates.set(rt.device, static_cast<int32_t>(state), value);
        return;
    }
    if (rt.device)
        rt.device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}

void setTrackedStageState(Runtime& rt, uint32_t stage, uint32_t state, uint32_t value) {
    auto* t = rt.find<RenderStateTrackers>();
    if (t && t->created && stage < static_cast<uint32_t>(RenderStateTrackers::kStageCount) &&
        state < RenderStateTrackers::kStageStateCount) {
        t->stages[stage].set(rt.device, static_cast<int32_t>(state), value);
        return;
    }
    if (rt.device)
        rt.device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(state), value);
}

void setTrackedLightEnable(Runtime& rt, uint32_t index, bool enable) {
    auto* t = rt.find<RenderStateTrackers>();
    // The bit is recorded even with no device, and the device call below runs whether or not the
    // light is tracked.
    if (t && t->created && index < kLightCount) {
        auto bit = static_cast<uint8_t>(1u << index);
        t->lights.currentSet = enable ? static_cast<uint8_t>(t->lights.currentSet | bit)
                                      : static_cast<uint8_t>(t->lights.currentSet & ~bit);
    }
    if (rt.device)
        rt.device->LightEnable(index, enable ? TRUE : FALSE);
}

// Tracked values are overwritten with what the device reports, and logs and save points are left
// alone. With no device, the values stay as they were. The light stack is reset to one entry of 0,
// the base that later pops fall back to.
void captureRenderStates(Runtime& rt) {
    if (!trackersExist(rt))
        return;
    auto& t = rt.get<RenderStateTrackers>();
    IDirect3DDevice9* device = rt.device;
    if (device) {
        for (int32_t state : kCapturedRenderStates) {
            DWORD value = 0;
            device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &value);
            t.renderStates.values[static_cast<std::size_t>(state)] = value;
        }
        for (auto& stage : t.stages) {
            for (int32_t state : kCapturedStageStates) {
                DWORD value = 0;
                device->GetTextureStageState(static_cast<DWORD>(stage.stageIndex),
                                             static_cast<D3DTEXTURESTAGESTATETYPE>(state), &value);
                stage.values[static_cast<std::size_t>(state)] = value;
            }
        }
    }
    applyLightSet(device, 0);
    t.lights.currentSet = 0;
    t.lights.stack.assign(1, 0);
}

void pushRenderStates(Runtime& rt) {
    if (!trackersExist(rt))
        return;
    auto& t = rt.get<RenderStateTrackers>();
    t.renderStates.push();
    for (auto& stage : t.stages)
        stage.push();
    t.lights.stack.push_back(t.lights.currentSet);
}

void popRenderStates(Runtime& rt) {
    if (!trackersExist(rt))
        return;
    auto& t = rt.get<RenderStateTrackers>();
    t.renderStates.pop(rt.device);
    for (auto& stage : t.stages)
        stage.pop(rt.device);
    // With an empty light stack (before any capture), the pop ends once the state trackers are
    // restored.
    if (t.lights.stack.empty())
        return;
    t.lights.stack.pop_back();
    applyLightSet(rt.device, t.lights.stack.empty() ? 0 : t.lights.stack.back());
}

} // namespace dp

#pragma once
// Undo logs of device render states and texture-stage states, and the stack
// of light enable bits. Save points nest: a pop undoes, newest first, every
// tracked change made since the newest save point, so each state returns to
// its value at that point. Changes made directly on the device are unknown
// here and are not restored.
//
// The trackers live in the Runtime (rt.get<RenderStateTrackers>()) and work
// on rt.device.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dp {
class Runtime;
}
struct IDirect3DDevice9;

namespace dp {

struct StateTracker {
    std::vector<int32_t> changeLog;          // state ids in the order they were set
    std::vector<int32_t> savePoints;         // changeLog length at each open save point
    std::vector<uint32_t> values;            // the tracker's idea of each state's value
    std::vector<std::vector<uint32_t>> history; // earlier values per state, newest last
    int32_t stageIndex = -1;                 // texture stage, -1 for render states

    StateTracker() = default;
    StateTracker(std::size_t stateCount, int32_t stage);

    bool tracks(int32_t state) const { return state >= 0 && static_cast<std::size_t>(state) < values.size(); }
    // Records the change and writes it to the device.
    void set(IDirect3DDevice9* device, int32_t state, uint32_t value);
    void push();
    // Undoes the changes since the newest save point; nothing without one.
    void pop(IDirect3DDevice9* device);

private:
    void write(IDirect3DDevice9* device, int32_t state, uint32_t value) const;
};

struct LightEnableStack {
    uint8_t currentSet = 0; // bit i: light i enabled
    std::vector<uint8_t> stack;
};

struct RenderStateTrackers {
    static constexpr std::size_t kRenderStateCount = 210;
    static constexpr std::size_t kStageStateCount = 33;
    static constexpr int32_t kStageCount = 4;

    bool created = false;
    StateTracker renderStates;
    StateTracker stages[kStageCount];
    LightEnableStack lights;
};

// Makes the five trackers and the light stack, once; later calls do nothing.
void createTrackers(Runtime& rt);
bool trackersExist(Runtime& rt);

// Tracked setters. A state, stage or light the trackers do not cover (or any
// call before createTrackers) still reaches the device, untracked.
void setTrackedRenderState(Runtime& rt, uint32_t state, uint32_t value);
void setTrackedStageState(Runtime& rt, uint32_t stage, uint32_t state, uint32_t value);
// Switches a light and records it in the light stack's current set.
void setTrackedLightEnable(Runtime& rt, uint32_t index, bool enable);

// Reads the device's states into the trackers and switches all lights off.
void captureRenderStates(Runtime& rt);
// Opens a save point on every tracker and saves the current light set.
void pushRenderStates(Runtime& rt);
// Restores every tracked state to the newest save point and re-applies the
// light set saved below the top of the light stack.
void popRenderStates(Runtime& rt);

} // namespace dp

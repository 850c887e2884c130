/*
 * Gives tests a runtime tied to an 800×600 trace device, optionally with the state trackers, and
 * clears the device's call log after setup so that only later calls count. stateWrites turns the
 * log's SetRenderState and SetTextureStageState records into StateWrite values in call order. rs
 * and ts build the expected values, and operator<< prints them in failure messages.
 */
#pragma once
// A fresh runtime with a trace device and the state trackers, and the
// device's state writes read back from the call log in order.

#include <cstdint>
#include <ostream>
#include <vector>

#include "core/runtime.h"
#include "platform/d3d9/trace/trace_device.h"
#include "scene/state_tracker.h"

namespace dp::test {

// One SetRenderState ('R', stage 0) or SetTextureStageState ('T').
struct StateWrite {
    char kind;
    uint32_t stage;
    uint32_t state;
    uint32_t value;
    // Defaulted equality compares all four fields, so whole vectors of writes can be compared at
    // once.
    bool operator==(const StateWrite&) const = default;
};

inline StateWrite rs(uint32_t state, uint32_t value) { return {'R', 0, state, value}; }
inline StateWrite ts(uint32_t stage, uint32_t state, uint32_t value) { return {'T', stage, state, value}; }

inline std::ostream& operator<<(std::ostream& os, const StateWrite& w) {
    if (w.kind == 'R')
        return os << "RS(" << w.state << ", 0x" << std::hex << w.value << std::dec << ")";
    return os << "TSS(" << w.stage << ", " << w.state << ", 0x" << std::hex << w.value << std::dec << ")";
}

struct TraceFixture {
    dp::Runtime rt;
    TraceDevice* device;

    explicit TraceFixture(bool withTrackers = true) : device(createTraceDevice(800, 600)) {
        rt.device = device;
        if (withTrackers)
            createTrackers(rt);
        // Clearing after createTrackers leaves out whatever setup wrote to the device.
        device->log().clear();
    }
    ~TraceFixture() { device->Release(); }
    TraceFixture(const TraceFixture&) = delete;
    TraceFixture& operator=(const TraceFixture&) = delete;

    std::vector<StateWrite> stateWrites() const {
        std::vector<StateWrite> out;
        for (const TraceRecord& r : device->log().records()) {
            if (r.call == TraceCall::SetRenderState)
                out.push_back({'R', 0, r.u(0), r.u(1)});
            else if (r.call == TraceCall::SetTextureStageState)
                out.push_back({'T', r.u(0), r.u(1), r.u(2)});
        }
        return out;
    }
    DWORD renderState(D3DRENDERSTATETYPE s) const {
        DWORD v = 0;
        device->GetRenderState(s, &v);
        return v;
    }
};

} // namespace dp::test

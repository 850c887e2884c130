#pragma once
// Replays one conformance case on a Direct3D 9 device and checks its probes.
//
// The device must be fresh (Direct3D's default state). With `pixels` off
// (the trace device, which draws nothing) the probes are not checked;
// instead every state the case sets is read back with the matching Get call
// and must come back as it was set.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "tools/d3d9replay/case_model.h"

namespace dp::replay {

// The render target at index 0 as 0xAARRGGBB, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
    uint32_t at(int x, int y) const { return argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

struct ReplayOptions {
    bool pixels = true;
    // Called with every picture the probes read (in order, from 0).
    std::function<void(const Picture&, int index)> onPicture;
};

enum class CaseStatus { Passed, Failed, Skipped };

struct CaseOutcome {
    CaseStatus status = CaseStatus::Passed;
    std::string skipReason;             // Skipped: the missing capability
    std::vector<std::string> failures;  // Failed: "(x, y) expected ... got ..." or a refused call
    std::vector<std::string> tolerated; // probes that matched a `broken` result only
    int probesChecked = 0;
};

CaseOutcome replayCase(IDirect3DDevice9* device, const Case& c, const ReplayOptions& options);

// Whether the device's capabilities satisfy the requirement.
bool hasCapability(const D3DCAPS9& caps, const CapRequirement& r);

// "0x00ff0000" as probes print colours.
std::string hexColor(uint32_t c);

}  // namespace dp::replay

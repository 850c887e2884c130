#pragma once
// Direct3D 9 constant names as case files write them, and the capability
// fields and flags that `requires` lists name.

#include <optional>
#include <string_view>

#include "platform/d3d9/d3d9.h"

namespace dp::replay {

// Each group holds only the names that belong there, so a render state name
// given where a stage state is due is reported instead of taken for its value.
enum class NameGroup {
    Constant,      // any value: D3DTOP_..., D3DTA_..., D3DFVF_..., TRUE ...
    RenderState,   // D3DRS_...
    StageState,    // D3DTSS_...
    SamplerState,  // D3DSAMP_...
    Transform,     // D3DTS_... (D3DTS_WORLDMATRIX(n) is read by the caller)
    CubeFace,      // D3DCUBEMAP_FACE_...
};

std::optional<DWORD> lookupName(NameGroup group, std::string_view name);

// A D3DCAPS9 member by name, read as a number (flags fields as their DWORD).
struct CapField {
    std::string_view name;
    size_t offset;
    bool isFloat;
};
const CapField* lookupCapField(std::string_view name);
double readCapField(const D3DCAPS9& caps, const CapField& field);

}  // namespace dp::replay

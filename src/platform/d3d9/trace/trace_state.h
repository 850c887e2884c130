#pragma once
// The complete device state the trace backend keeps and answers Get* calls
// from: the rulebook's state block (device_state.h) plus the render targets
// and depth-stencil surface. Resource pointers are identities of what is
// bound (the device holds a reference to each while it is bound; snapshots
// in the log do not).

#include <array>

#include "platform/d3d9/device_state.h"

namespace dp {

struct TraceDeviceState : dp::DeviceState {
    std::array<IDirect3DSurface9*, dp::kRenderTargets> renderTargets{};
    IDirect3DSurface9* depthStencil = nullptr;
};

}  // namespace dp

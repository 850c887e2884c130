#pragma once
// Direct3D 9's state values on a freshly created device. Every backend
// starts from these tables, so a Get* of a state nobody set answers the same
// on each of them.

#include "platform/d3d9/d3d9types.h"

#include <span>

namespace dp {

// Fills all D3DRS_COUNT_LIMIT render states. D3DRS_ZENABLE depends on
// whether the device was made with an automatic depth buffer.
void defaultRenderStates(std::span<DWORD, D3DRS_COUNT_LIMIT> rs, bool hasDepthBuffer);

// Fills all D3DTSS_COUNT_LIMIT states of one texture stage: stage 0
// modulates the texture with the diffuse colour, the others are disabled.
void defaultStageStates(std::span<DWORD, D3DTSS_COUNT_LIMIT> ts, DWORD stage);

// Fills all D3DSAMP_COUNT_LIMIT states of one sampler.
void defaultSamplerStates(std::span<DWORD, D3DSAMP_COUNT_LIMIT> ss);

} // namespace dp

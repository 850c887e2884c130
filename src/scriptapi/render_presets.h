#pragma once
// The named render presets scripts call (textureOp_*, blendOp_*, drawOp_*):
// each writes a fixed group of render states and texture-stage states.
// Unless noted, every write goes through the state trackers, so a
// popRenderState (or the timeline's pop around each scene) undoes it.

#include <cstdint>

namespace dp {

class Runtime;

// The 8-bit channel a script colour component becomes: the integer part of
// value * 255, low 8 bits kept (out-of-range values wrap as they always
// did; NaN and huge values give 0).
uint32_t colorChannelByte(float value);

void textureOpNull(Runtime& rt);
void textureOpStdLighting(Runtime& rt);
void textureOpModulate(Runtime& rt, int32_t mode, float factor);
void textureOpCustomColorStage(Runtime& rt, int32_t stage, int32_t op, int32_t first, int32_t second, int32_t result);
void textureOpCustomAlphaStage(Runtime& rt, int32_t stage, int32_t op, int32_t first, int32_t second);

void blendOpColorBurn(Runtime& rt);
void blendOp2StageModulateAlpha(Runtime& rt);
void blendOpNull(Runtime& rt);
void blendOpAdditiveBlending(Runtime& rt);
void blendOpAdditiveBlendingNoSaturate(Runtime& rt);
void blendOpAdditiveBlendingFactor(Runtime& rt, float factor);
void blendOpBlend(Runtime& rt, float factor);
void blendOpAlphaDecal(Runtime& rt, float unused);

void drawOpEnableZ(Runtime& rt, int32_t flag);
void drawOpEnableZwrite(Runtime& rt, int32_t flag);
void drawOpCCWCull(Runtime& rt);
void drawOpCWCull(Runtime& rt);
void drawOpNoCull(Runtime& rt);
// Untracked: straight to the device, never undone by a pop.
void drawOpSetWireframe(Runtime& rt, int32_t flag);
void drawOpClipPlane(Runtime& rt, int32_t flag, int32_t ignored, float a, float b, float c, float d);

} // namespace dp

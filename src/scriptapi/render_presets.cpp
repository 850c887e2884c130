/*
 * Implements the script render presets. Each writes a fixed group of render states and
 * texture-stage states through the runtime's trackers (rs/ts), except the wireframe and clip-plane
 * calls, which go straight to the device and do nothing when there is none. A preset sets only the
 * states it names, so any state it leaves alone keeps whatever an earlier preset or script wrote.
 */
#include "scriptapi/render_presets.h"

#include "core/runtime.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/float_bits.h"
#include "scriptapi/global_function_ops.h"
#include "scene/state_tracker.h"

namespace dp {

namespace {

// Short forwarders to the tracked setters, so every preset write can be undone by a pop.
void rs(Runtime& rt, D3DRENDERSTATETYPE state, uint32_t value) { dp::setTrackedRenderState(rt, state, value); }
void ts(Runtime& rt, uint32_t stage, D3DTEXTURESTAGESTATETYPE state, uint32_t value) {
    dp::setTrackedStageState(rt, stage, state, value);
}

// Direct3D has eight texture stages; a script's stage number outside them
// writes nothing.
bool validStage(int32_t stage) { return stage >= 0 && stage < 8; }

} // namespace

// Example: 1.0 gives 255 and 0.5 gives 127 (from 127.5). A value of 1.5 gives 382, which masks to
// 126.
uint32_t colorChannelByte(float value) {
    return static_cast<uint32_t>(floatToInt(value * 255.0f)) & 0xFFu;
}

void textureOpNull(Runtime& rt) {
    ts(rt, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    ts(rt, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ts(rt, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    ts(rt, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    ts(rt, 0, D3DTSS_RESULTARG, D3DTA_CURRENT);
}

void textureOpStdLighting(Runtime& rt) {
    ts(rt, 0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    ts(rt, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ts(rt, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    ts(rt, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    ts(rt, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    ts(rt, 0, D3DTSS_RESULTARG, D3DTA_CURRENT);
    rs(rt, D3DRS_NORMALIZENORMALS, 1);
}

void textureOpModulate(Runtime& rt, int32_t mode, float factor) {
    // Mode 2 selects 2x and mode 3 selects 4x. Any other value, including 0 and 1, gives plain
    // modulate.
    uint32_t op = mode == 2 ? D3DTOP_MODULATE2X : mode == 3 ? D3DTOP_MODULATE4X : D3DTOP_MODULATE;
    ts(rt, 0, D3DTSS_COLOROP, op);
    ts(rt, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ts(rt, 0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    rs(rt, D3DRS_ALPHABLENDENABLE, 1);
    rs(rt, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rs(rt, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    uint32_t b = colorChannelByte(factor);
    // Multiplying by 0x01010101 copies the byte into all four channels. Example: factor 0.5 gives
    // 127, so the value is 0x7F7F7F7F.
    rs(rt, D3DRS_TEXTUREFACTOR, b * 0x01010101u);
}

void textureOpCustomColorStage(Runtime& rt, int32_t stage, int32_t op, int32_t first, int32_t second,
                                   int32_t result) {
    // A bad stage skips only the custom colour writes. The fixed alpha and disable writes below
    // still run.
    if (validStage(stage)) {
        uint32_t s = static_cast<uint32_t>(stage);
        ts(rt, s, D3DTSS_COLOROP, static_cast<uint32_t>(op));
        ts(rt, s, D3DTSS_COLORARG1, static_cast<uint32_t>(first));
        ts(rt, s, D3DTSS_COLORARG2, static_cast<uint32_t>(second));
        ts(rt, s, D3DTSS_RESULTARG, static_cast<uint32_t>(result));
        ts(rt, s, D3DTSS_TEXCOORDINDEX, 0);
    }
    ts(rt, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    ts(rt, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Disabling the colour op at stage 2 ends the stage cascade there, so only stages 0 and 1 take
    // part.
    ts(rt, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    ts(rt, 2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    ts(rt, 2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Unlike the colour version, a bad stage writes nothing at all.
void textureOpCustomAlphaStage(Runtime& rt, int32_t stage, int32_t op, int32_t first, int32_t second) {
    if (!validStage(stage))
        return;
    uint32_t s = static_cast<uint32_t>(stage);
    ts(rt, s, D3DTSS_ALPHAOP, static_cast<uint32_t>(op));
    ts(rt, s, D3DTSS_ALPHAARG1, static_cast<uint32_t>(first));
    ts(rt, s, D3DTSS_ALPHAARG2, static_cast<uint32_t>(second));
}

void blendOpColorBurn(Runtime& rt) {
    rs(rt, D3DRS_SRCBLEND, D3DBLEND_ZERO);
    rs(rt, D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
    rs(rt, D3DRS_ALPHABLENDENABLE, 1);
}

void blendOp2StageModulateAlpha(Runtime& rt) {
    ts(rt, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    ts(rt, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ts(rt, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    ts(rt, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Stage 0 puts its texture into the temp register. Stage 1 takes its colour from temp and its
    // alpha from its own texture, so the result has stage 0's colour and stage 1's alpha.
    ts(rt, 0, D3DTSS_RESULTARG, D3DTA_TEMP);
    ts(rt, 1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    ts(rt, 1, D3DTSS_COLORARG2, D3DTA_TEMP);
    ts(rt, 1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    ts(rt, 1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    ts(rt, 1, D3DTSS_RESULTARG, D3DTA_CURRENT);
    rs(rt, D3DRS_ALPHABLENDENABLE, 1);
    rs(rt, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rs(rt, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    ts(rt, 0, D3DTSS_TEXCOORDINDEX, 0);
    ts(rt, 1, D3DTSS_TEXCOORDINDEX, 0);
}

void blendOpNull(Runtime& rt) {
    rs(rt, D3DRS_SRCBLEND, D3DBLEND_ONE);
    rs(rt, D3DRS_DESTBLEND, D3DBLEND_ONE);
    rs(rt, D3DRS_ALPHABLENDENABLE, 0);
    ts(rt, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    ts(rt, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    ts(rt, 0, D3DTSS_RESULTARG, D3DTA_CURRENT);
}

void blendOpAdditiveBlending(Runtime& rt) {
    rs(rt, D3DRS_SRCBLEND, D3DBLEND_ONE);
    rs(rt, D3DRS_DESTBLEND, D3DBLEND_ONE);
    rs(rt, D3DRS_ALPHABLENDENABLE, 1);
}

void blendOpAdditiveBlendingNoSaturate(Runtime& rt) {
    rs(rt, D3DRS_SRCBLEND, D3DBLEND_INVDESTCOLOR);
    rs(rt, D3DRS_DESTBLEND, D3DBLEND_ONE);
    rs(rt, D3DRS_ALPHABLENDENABLE, 1);
}

namespace {

// (factor * 255) << 24: the factor as alpha only.
uint32_t alphaFactor(float factor) { return static_cast<uint32_t>(dp::floatToInt(factor * 255.0f)) << 24; }

} // namespace

// The texture factor supplies alpha only. Example: factor 0.25 gives 63, so the value is
// 0x3F000000. The source is scaled by that alpha and added at full weight to the destination.
void blendOpAdditiveBlendingFactor(Runtime& rt, float factor) {
    rs(rt, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rs(rt, D3DRS_DESTBLEND, D3DBLEND_ONE);
    rs(rt, D3DRS_ALPHABLENDENABLE, 1);
    rs(rt, D3DRS_TEXTUREFACTOR, alphaFactor(factor));
    ts(rt, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    ts(rt, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ts(rt, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    ts(rt, 0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    ts(rt, 0, D3DTSS_RESULTARG, D3DTA_CURRENT);
}

// Stage 0 colour is left as it was. Only its alpha is taken from the factor.
void blendOpBlend(Runtime& rt, float factor) {
    rs(rt, D3DRS_ALPHABLENDENABLE, 1);
    rs(rt, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rs(rt, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    rs(rt, D3DRS_TEXTUREFACTOR, alphaFactor(factor));
    ts(rt, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    ts(rt, 0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    ts(rt, 0, D3DTSS_RESULTARG, D3DTA_CURRENT);
}

// The factor is ignored.
void blendOpAlphaDecal(Runtime& rt, float) {
    rs(rt, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    rs(rt, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    rs(rt, D3DRS_ALPHABLENDENABLE, 1);
}

void drawOpEnableZ(Runtime& rt, int32_t flag) { rs(rt, D3DRS_ZENABLE, flag != 0 ? 1 : 0); }
void drawOpEnableZwrite(Runtime& rt, int32_t flag) { rs(rt, D3DRS_ZWRITEENABLE, flag != 0 ? 1 : 0); }
void drawOpCCWCull(Runtime& rt) { rs(rt, D3DRS_CULLMODE, D3DCULL_CCW); }
void drawOpCWCull(Runtime& rt) { rs(rt, D3DRS_CULLMODE, D3DCULL_CW); }
void drawOpNoCull(Runtime& rt) { rs(rt, D3DRS_CULLMODE, D3DCULL_NONE); }

void drawOpSetWireframe(Runtime& rt, int32_t flag) {
    if (!rt.device)
        return;
    rt.device->SetRenderState(D3DRS_FILLMODE, flag != 0 ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    // The device reads this state as a float stored in a DWORD, so floatBits passes the bit
    // pattern of -0.6f. 0u is the bit pattern of 0.0f.
    rt.device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, flag != 0 ? dp::floatBits(-0.6f) : 0u);
}

void drawOpClipPlane(Runtime& rt, int32_t flag, int32_t, float a, float b, float c, float d) {
    if (!rt.device)
        return;
    if (flag != 0) {
        const float plane[4] = {a, b, c, d};
        // Only clip plane 0 is used. Enable value 1 is bit 0, and writing 0 turns off every user
        // clip plane.
        rt.device->SetClipPlane(0, plane);
        rt.device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    } else {
        rt.device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    }
}

} // namespace dp

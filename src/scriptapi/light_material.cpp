/*
 * Keeps the script light and material objects in step with the device. initLight resets a light,
 * bindLight attaches it to a device index and sends it, enableBoundLight switches it, and
 * setCurrentMaterial hands the script object to SetMaterial. Light enables and the lighting render
 * state go through the state tracker. SetLight and SetMaterial are called only when a device
 * exists.
 */
#include "scriptapi/light_material.h"

#include <cstring>

#include "core/runtime.h"
#include "platform/d3d9/d3d9.h"
#include "scene/state_tracker.h"

namespace dp {

void initLight(ScriptLight& l) {
    std::memset(&l.light, 0, sizeof l.light);
    l.light.Type = D3DLIGHT_POINT;
    l.lightIndex = -1;
    l.lightEnabled = 0;
}

void bindLight(Runtime& rt, ScriptLight& l, int32_t index) {
    l.lightIndex = index;
    // The attenuation fix is written into the script's own object before SetLight, so the device
    // receives the adjusted light.
    if (l.light.Type != D3DLIGHT_DIRECTIONAL && l.light.Attenuation0 == 0.0f && l.light.Attenuation1 == 0.0f &&
        l.light.Attenuation2 == 0.0f)
        l.light.Attenuation0 = 1.0f;
    // A negative index names no light: nothing reaches the device.
    if (index >= 0) {
        setTrackedLightEnable(rt, static_cast<uint32_t>(index), true);
        if (rt.device)
            rt.device->SetLight(static_cast<DWORD>(index), &l.light);
    }
    // Lighting is turned on even when the index is negative.
    setTrackedRenderState(rt, D3DRS_LIGHTING, 1);
}

void enableBoundLight(Runtime& rt, ScriptLight& l, int32_t flag) {
    l.lightEnabled = flag;
    if (l.lightIndex >= 0)
        setTrackedLightEnable(rt, static_cast<uint32_t>(l.lightIndex), flag != 0);
    setTrackedRenderState(rt, D3DRS_LIGHTING, 1);
}

void setCurrentMaterial(Runtime& rt, const ScriptMaterial& m, int32_t flag) {
    if (rt.device)
        rt.device->SetMaterial(flag != 0 ? &m : nullptr);
}

} // namespace dp

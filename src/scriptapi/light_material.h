#pragma once
// The script types light and material. A light's first 104 bytes are a
// D3DLIGHT9 and a material is a D3DMATERIAL9, so the native code hands the
// script objects themselves to SetLight and SetMaterial.

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/d3d9types.h"

namespace dp {

class Runtime;

struct ScriptLight {
    D3DLIGHT9 light;
    int32_t lightIndex; // -1 until bind()
    int32_t lightEnabled; // the value last given to enable()
};
static_assert(sizeof(D3DLIGHT9) == 104);
static_assert(sizeof(ScriptLight) == 112);
static_assert(offsetof(ScriptLight, lightIndex) == 104 && offsetof(ScriptLight, lightEnabled) == 108);
static_assert(offsetof(D3DLIGHT9, Diffuse) == 4 && offsetof(D3DLIGHT9, Specular) == 20 &&
              offsetof(D3DLIGHT9, Ambient) == 36 && offsetof(D3DLIGHT9, Position) == 52 &&
              offsetof(D3DLIGHT9, Direction) == 64 && offsetof(D3DLIGHT9, Range) == 76 &&
              offsetof(D3DLIGHT9, Falloff) == 80 && offsetof(D3DLIGHT9, Attenuation0) == 84 &&
              offsetof(D3DLIGHT9, Attenuation1) == 88 && offsetof(D3DLIGHT9, Attenuation2) == 92 &&
              offsetof(D3DLIGHT9, Theta) == 96 && offsetof(D3DLIGHT9, Phi) == 100);

using ScriptMaterial = D3DMATERIAL9;
static_assert(sizeof(ScriptMaterial) == 68);
static_assert(offsetof(D3DMATERIAL9, Ambient) == 16 && offsetof(D3DMATERIAL9, Specular) == 32 &&
              offsetof(D3DMATERIAL9, Emissive) == 48 && offsetof(D3DMATERIAL9, Power) == 64);

// All light bytes 0, then a point light; lightIndex -1, lightEnabled 0.
void initLight(ScriptLight& l);
// Switches the light on at that index, gives a non-directional light with
// no attenuation at all attenuation0 = 1 (in the script's object), sets it
// on the device and turns lighting on (tracked).
void bindLight(Runtime& rt, ScriptLight& l, int32_t index);
// Records the flag and switches the bound light; before bind() there is no
// light to switch (the flag is still recorded and lighting turned on).
void enableBoundLight(Runtime& rt, ScriptLight& l, int32_t flag);
// flag != 0: SetMaterial(m); flag 0: SetMaterial(null), which the device
// rejects, keeping its material.
void setCurrentMaterial(Runtime& rt, const ScriptMaterial& m, int32_t flag);

} // namespace dp

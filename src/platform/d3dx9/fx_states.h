#pragma once
// The table of states an effect pass (or a sampler_state block) may assign:
// render states, texture stage states, sampler states, textures, shaders,
// transforms, lights and material. Names and enumeration values are matched
// without regard to case, as the effect compiler does.

#include "platform/d3d9/d3d9.h"

#include <optional>
#include <string_view>

namespace dp::fx {

enum class StateKind {
    Render,       // SetRenderState(code)
    Stage,        // SetTextureStageState(index, code)
    Sampler,      // SetSamplerState(index, code)
    Texture,      // SetTexture(index)
    VertexShader, // SetVertexShader
    PixelShader,  // SetPixelShader
    Transform,    // SetTransform(code + index)
    LightEnable,  // LightEnable(index)
    Light,        // a field of light index (code: LightField)
    Material,     // a field of the material (code: MaterialField)
    SamplerBind,  // Sampler[n] = <sampler parameter>: that sampler's states on stage n
};

// How a state's value reads: which enumeration names it knows and whether
// it is a float, a colour, a vector or a matrix.
enum class ValueType {
    Dword, Bool, Float, Color, Vector, Matrix, Object,
    Blend, BlendOp, Cmp, Cull, Fill, Shade, StencilOp, Fog, ZBuffer, MaterialSource,
    TextureOp, TextureArg, TexFilter, TexAddress, TransformFlags, TexCoordIndex, LightType,
};

enum LightField { kLightType, kLightDiffuse, kLightSpecular, kLightAmbient, kLightPosition, kLightDirection,
                  kLightRange, kLightFalloff, kLightAttenuation0, kLightAttenuation1, kLightAttenuation2,
                  kLightTheta, kLightPhi };
enum MaterialField { kMaterialDiffuse, kMaterialAmbient, kMaterialSpecular, kMaterialEmissive, kMaterialPower };

struct StateInfo {
    StateKind kind;
    DWORD code;
    ValueType type;
    bool indexed; // takes [n]
};

// Looks a state name up (without its [n]); nullopt for a name no pass may use.
std::optional<StateInfo> findState(std::string_view name);
// A sampler_state block's names: the sampler states and Texture.
std::optional<StateInfo> findSamplerState(std::string_view name);
// The value of an enumeration name for a state of that value type ("SrcAlpha"
// for Blend, "CCW" for Cull, TRUE/FALSE everywhere); nullopt when unknown.
std::optional<DWORD> findEnumValue(ValueType type, std::string_view name);

} // namespace dp::fx

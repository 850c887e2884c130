#pragma once
// The Direct3D 9 values the shader generator reads from its key. They are
// the published numbers; the device checks them against its own header.

#include <cstdint>

namespace dp::gl::ff {

// D3DTEXTUREOP
constexpr int kTopDisable = 1, kTopSelectArg1 = 2, kTopSelectArg2 = 3, kTopModulate = 4, kTopModulate2x = 5,
              kTopModulate4x = 6, kTopAdd = 7, kTopAddSigned = 8, kTopAddSigned2x = 9, kTopSubtract = 10,
              kTopAddSmooth = 11, kTopBlendDiffuseAlpha = 12, kTopBlendTextureAlpha = 13, kTopBlendFactorAlpha = 14,
              kTopBlendTextureAlphaPM = 15, kTopBlendCurrentAlpha = 16, kTopPremodulate = 17,
              kTopModulateAlphaAddColor = 18, kTopModulateColorAddAlpha = 19, kTopModulateInvAlphaAddColor = 20,
              kTopModulateInvColorAddAlpha = 21, kTopBumpEnvMap = 22, kTopBumpEnvMapLuminance = 23,
              kTopDotProduct3 = 24, kTopMultiplyAdd = 25, kTopLerp = 26;
// D3DTA_*
constexpr int kTaSelectMask = 0x0F, kTaDiffuse = 0, kTaCurrent = 1, kTaTexture = 2, kTaTFactor = 3, kTaSpecular = 4,
              kTaTemp = 5, kTaConstant = 6, kTaComplement = 0x10, kTaAlphaReplicate = 0x20;
// D3DMATERIALCOLORSOURCE
constexpr int kMcsMaterial = 0, kMcsColor1 = 1, kMcsColor2 = 2;
// D3DFOGMODE
constexpr int kFogNone = 0, kFogExp = 1, kFogExp2 = 2, kFogLinear = 3;
// D3DCMPFUNC
constexpr int kCmpNever = 1, kCmpLess = 2, kCmpEqual = 3, kCmpLessEqual = 4, kCmpGreater = 5, kCmpNotEqual = 6,
              kCmpGreaterEqual = 7, kCmpAlways = 8;

}  // namespace dp::gl::ff

#pragma once
// A conformance case file in memory: every name already turned into its
// Direct3D value, every vertex list packed as the FVF lays it out, so that
// replaying a case needs no further checks of the file.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "tools/d3d9replay/d3d_names.h"

namespace dp::replay {

// "Field:FLAG" (the flag is set) or "Field>=N" (a numeric minimum).
struct CapRequirement {
    std::string text;                 // as written, for messages
    const CapField* field = nullptr;  // the D3DCAPS9 member
    bool isFlag = true;
    DWORD flag = 0;
    double minimum = 0;
};

struct AcceptedColors {
    std::vector<uint32_t> colors;  // 0xAARRGGBB
    int tolerance = 0;
};

struct ProbeCondition {
    bool onCaps = true;        // else: a step with `stepId` failed
    CapRequirement caps;
    bool is = true;
    std::string stepId;
    std::vector<uint32_t> expect;
};

enum class ProbeKind { Point, Grid, Region };

struct Probe {
    ProbeKind kind = ProbeKind::Point;
    int x = 0, y = 0;                          // Point, and Grid's top-left
    std::vector<std::vector<uint32_t>> rows;   // Grid
    RECT rect{};                               // Region (right, bottom exclusive)
    uint32_t mask = 0x00ffffff;
    int tolerance = 0;
    std::vector<uint32_t> expect;              // Point and Region
    std::vector<AcceptedColors> also;
    std::vector<uint32_t> broken;              // results of some real drivers, tolerated
    std::vector<ProbeCondition> cond;
    std::string label;
};

enum class FillKind { Texels, Solid, Halves, Ramp2d, Ramp3d };

struct TextureFill {
    FillKind kind = FillKind::Solid;
    std::vector<std::vector<uint32_t>> rows;  // Texels, top row first (L8: 0..255)
    uint32_t color = 0, left = 0, right = 0;
};

enum class Op {
    SetRenderState,
    SetTextureStageState,
    SetSamplerState,
    SetTransform,
    SetFVF,
    SetMaterial,
    SetLight,
    LightEnable,
    SetViewport,
    SetScissorRect,
    SetClipPlane,
    Clear,
    BeginScene,
    EndScene,
    DrawPrimitiveUP,
    DrawIndexedPrimitiveUP,
    CreateTexture,
    CreateCubeTexture,
    CreateVolumeTexture,
    SetTexture,
    SetLOD,
    CreateRenderTarget,
    SetRenderTarget,
    SetDepthStencilSurface,
    Probe,
};
const char* opName(Op op);

enum class TargetKind { BackBuffer, Surface, TextureLevel };

struct Step {
    Op op = Op::BeginScene;
    std::string id;                         // referred to by probe conditions
    std::vector<CapRequirement> requires_;  // skip the step when one is missing

    // States: SetRenderState (state, value), SetTextureStageState and
    // SetSamplerState (index = stage or sampler, state = type, value),
    // SetTransform (state), SetFVF (value), LightEnable (index, value),
    // SetClipPlane (index), SetLOD (value), SetTexture (index).
    DWORD index = 0;
    DWORD state = 0;
    DWORD value = 0;
    D3DMATRIX matrix{};
    D3DMATERIAL9 material{};
    D3DLIGHT9 light{};
    D3DVIEWPORT9 viewport{};
    RECT rect{};
    float plane[4] = {};

    // Clear.
    DWORD clearFlags = 0;
    D3DCOLOR clearColor = 0;
    float clearZ = 0;
    DWORD clearStencil = 0;
    DWORD clearCount = 0;
    bool clearHasRects = false;
    std::vector<D3DRECT> clearRects;

    // Draws.
    D3DPRIMITIVETYPE primitive = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    std::vector<uint8_t> vertices;  // packed as the FVF in effect lays them out
    UINT stride = 0;
    std::vector<uint16_t> indices;
    UINT minIndex = 0, numVertices = 0;

    // Resources, by name.
    std::string name;
    UINT width = 0, height = 0, depth = 0, levels = 0;
    DWORD usage = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    D3DMULTISAMPLE_TYPE multisample = D3DMULTISAMPLE_NONE;
    bool lockable = false;
    std::vector<TextureFill> fills;                   // one per level
    std::array<std::vector<TextureFill>, 6> faces;    // cube textures, per face
    TargetKind target = TargetKind::BackBuffer;       // SetRenderTarget
    bool nullSurface = false;                         // SetDepthStencilSurface(null), SetTexture(null)

    Probe probe;
};

struct Case {
    std::string id;
    std::string feature;
    std::string from;
    std::string notes;
    std::vector<CapRequirement> requires_;
    std::vector<Step> steps;
};

struct CaseFile {
    std::vector<Case> cases;
};

}  // namespace dp::replay

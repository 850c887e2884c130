#pragma once
// The complete device state the trace backend keeps and answers Get* calls
// from. Resource pointers are identities of what is bound (the device holds
// a reference to each while it is bound; snapshots in the log do not).

#include <array>
#include <map>
#include <vector>

#include "platform/d3d9/d3d9.h"

constexpr DWORD kTraceTextureStages = 8;
constexpr DWORD kTraceSamplerSlots = 21; // pixel 0..15, then D3DDMAPSAMPLER .. D3DVERTEXTEXTURESAMPLER3
constexpr DWORD kTraceStreams = 16;
constexpr DWORD kTraceRenderTargets = 4;
constexpr DWORD kTraceClipPlanes = 6;
constexpr UINT kTraceVertexShaderFloatRegisters = 256;
constexpr UINT kTracePixelShaderFloatRegisters = 224;
constexpr UINT kTraceIntRegisters = 16;
constexpr UINT kTraceBoolRegisters = 16;

// Sampler number (0..15, D3DDMAPSAMPLER, D3DVERTEXTEXTURESAMPLER0..3) to a
// slot below kTraceSamplerSlots, or -1 for a number Direct3D rejects.
int traceSamplerSlot(DWORD sampler);

struct TraceStreamSource {
    IDirect3DVertexBuffer9* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
};

struct TraceLightSlot {
    D3DLIGHT9 light{};
    bool enabled = false;
};

struct TraceDeviceState {
    std::array<DWORD, D3DRS_COUNT_LIMIT> renderStates{};
    std::array<std::array<DWORD, D3DTSS_COUNT_LIMIT>, kTraceTextureStages> stageStates{};
    std::array<std::array<DWORD, D3DSAMP_COUNT_LIMIT>, kTraceSamplerSlots> samplerStates{};
    std::array<IDirect3DBaseTexture9*, kTraceSamplerSlots> textures{};

    // Transforms never set are identity and are absent here.
    std::map<DWORD, D3DMATRIX> transforms;
    // Lights by index: those set with SetLight or enabled with LightEnable.
    std::map<DWORD, TraceLightSlot> lights;
    D3DMATERIAL9 material{};

    DWORD fvf = 0;
    IDirect3DVertexDeclaration9* vertexDeclaration = nullptr;
    std::array<TraceStreamSource, kTraceStreams> streams{};
    IDirect3DIndexBuffer9* indices = nullptr;

    std::array<IDirect3DSurface9*, kTraceRenderTargets> renderTargets{};
    IDirect3DSurface9* depthStencil = nullptr;
    D3DVIEWPORT9 viewport{};
    RECT scissorRect{};
    std::array<std::array<float, 4>, kTraceClipPlanes> clipPlanes{};

    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    std::vector<float> vertexConstantsF = std::vector<float>(kTraceVertexShaderFloatRegisters * 4);
    std::vector<float> pixelConstantsF = std::vector<float>(kTracePixelShaderFloatRegisters * 4);
    std::vector<INT> vertexConstantsI = std::vector<INT>(kTraceIntRegisters * 4);
    std::vector<INT> pixelConstantsI = std::vector<INT>(kTraceIntRegisters * 4);
    std::vector<BOOL> vertexConstantsB = std::vector<BOOL>(kTraceBoolRegisters);
    std::vector<BOOL> pixelConstantsB = std::vector<BOOL>(kTraceBoolRegisters);

    bool inScene = false;
    BOOL softwareVertexProcessing = FALSE;

    // Helpers for tests and the device: the current value of a state.
    DWORD renderState(D3DRENDERSTATETYPE s) const { return s < D3DRS_COUNT_LIMIT ? renderStates[s] : 0; }
    DWORD stageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t) const {
        return stage < kTraceTextureStages && t < D3DTSS_COUNT_LIMIT ? stageStates[stage][t] : 0;
    }
    DWORD samplerState(DWORD sampler, D3DSAMPLERSTATETYPE t) const {
        const int slot = traceSamplerSlot(sampler);
        return slot >= 0 && t < D3DSAMP_COUNT_LIMIT ? samplerStates[static_cast<DWORD>(slot)][t] : 0;
    }
    D3DMATRIX transform(DWORD t) const;
    IDirect3DBaseTexture9* texture(DWORD sampler) const {
        const int slot = traceSamplerSlot(sampler);
        return slot >= 0 ? textures[static_cast<DWORD>(slot)] : nullptr;
    }
};

// Direct3D 9's values after device creation (and after Reset): every render,
// stage and sampler state, identity transforms, a viewport over the whole
// back buffer. Bound objects are left null.
void setTraceDefaultStates(TraceDeviceState& state, UINT backBufferWidth, UINT backBufferHeight,
                           bool hasDepthBuffer);

D3DMATRIX traceIdentityMatrix();

/*
 * Declares the Direct3D 9 capability record a device reports: D3DCAPS9 embeds the two
 * shader-model-2 records, and the bit masks below are what callers AND against its DWORD fields,
 * for example TextureCaps & D3DPTEXTURECAPS_CUBEMAP. All three records hold only plain values, so
 * deviceCaps zeroes a D3DCAPS9 with memset and sets just the fields the OpenGL device supports.
 * Any field it skips reads back as zero.
 */
#pragma once
// Direct3D 9 device capabilities. The structure carries every published
// field so callers written against it compile; backends fill in what they
// know and leave the rest zero.

#include "platform/d3d9/d3d9types.h"

// Embedded as D3DCAPS9::VS20Caps. deviceCaps never sets it, so every member reads zero.
struct D3DVSHADERCAPS2_0 {
    DWORD Caps;
    INT DynamicFlowControlDepth;
    INT NumTemps;
    INT StaticFlowControlDepth;
};

// Embedded as D3DCAPS9::PS20Caps. It has one member more than the vertex record, and deviceCaps
// also leaves it all zero.
struct D3DPSHADERCAPS2_0 {
    DWORD Caps;
    INT DynamicFlowControlDepth;
    INT NumTemps;
    INT StaticFlowControlDepth;
    INT NumInstructionSlots;
};

// Mostly DWORD bit masks tested with the defines below, plus counts, sizes and float ranges. Only
// deviceCaps in this layer fills it.
struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    DWORD PresentationIntervals;
    DWORD CursorCaps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD VolumeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD VolumeTextureAddressCaps;
    DWORD LineCaps;
    // deviceCaps reports 8192 for both the width and the height.
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureRepeat;
    DWORD MaxTextureAspectRatio;
    // deviceCaps derives this from the GL context's float, raising it to at least 1 and truncating
    // it. For example, 16.0 gives 16, 0.5 gives 1 and 7.9 gives 7.
    DWORD MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    DWORD StencilCaps;
    DWORD FVFCaps;
    DWORD TextureOpCaps;
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    // Packed with D3DVS_VERSION; deviceCaps reports 3.0, and PixelShaderVersion likewise.
    DWORD VertexShaderVersion;
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    float PixelShader1xMaxValue;
    DWORD DevCaps2;
    float MaxNpatchTessellationLevel;
    DWORD Reserved5;
    UINT MasterAdapterOrdinal;
    UINT AdapterOrdinalInGroup;
    UINT NumberOfAdaptersInGroup;
    DWORD DeclTypes;
    // deviceCaps reports 1 even though DeviceState stores kRenderTargets (4) targets.
    DWORD NumSimultaneousRTs;
    DWORD StretchRectFilterCaps;
    D3DVSHADERCAPS2_0 VS20Caps;
    D3DPSHADERCAPS2_0 PS20Caps;
    DWORD VertexTextureFilterCaps;
    DWORD MaxVShaderInstructionsExecuted;
    DWORD MaxPShaderInstructionsExecuted;
    DWORD MaxVertexShader30InstructionSlots;
    DWORD MaxPixelShader30InstructionSlots;
};

// A few capability bits callers test.
#define D3DDEVCAPS_HWTRANSFORMANDLIGHT 0x00010000u
// deviceCaps sets only the hardware transform-and-light bit in DevCaps, so this bit stays clear.
#define D3DDEVCAPS_PUREDEVICE 0x00100000u
// Tested against TextureCaps. deviceCaps leaves POW2, SQUAREONLY and NONPOW2CONDITIONAL clear and
// sets the other five texture bits listed here.
#define D3DPTEXTURECAPS_POW2 0x00000002u
#define D3DPTEXTURECAPS_ALPHA 0x00000004u
#define D3DPTEXTURECAPS_SQUAREONLY 0x00000020u
#define D3DPTEXTURECAPS_NONPOW2CONDITIONAL 0x00000100u
#define D3DPTEXTURECAPS_MIPMAP 0x00004000u
#define D3DPTEXTURECAPS_MIPCUBEMAP 0x00010000u
#define D3DPTEXTURECAPS_CUBEMAP 0x00000800u
#define D3DPTEXTURECAPS_VOLUMEMAP 0x00002000u
// deviceCaps sets all eight of these filter bits in TextureFilterCaps, CubeTextureFilterCaps and
// VolumeTextureFilterCaps. StretchRectFilterCaps gets only the point and linear minify and magnify
// bits.
#define D3DPTFILTERCAPS_MINFPOINT 0x00000100u
#define D3DPTFILTERCAPS_MINFLINEAR 0x00000200u
#define D3DPTFILTERCAPS_MINFANISOTROPIC 0x00000400u
#define D3DPTFILTERCAPS_MIPFPOINT 0x00010000u
#define D3DPTFILTERCAPS_MIPFLINEAR 0x00020000u
#define D3DPTFILTERCAPS_MAGFPOINT 0x01000000u
#define D3DPTFILTERCAPS_MAGFLINEAR 0x02000000u
#define D3DPTFILTERCAPS_MAGFANISOTROPIC 0x04000000u
#define D3DCAPS2_CANAUTOGENMIPMAP 0x40000000u
// deviceCaps sets all three in RasterCaps.
#define D3DPRASTERCAPS_SCISSORTEST 0x01000000u
#define D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS 0x02000000u
#define D3DPRASTERCAPS_DEPTHBIAS 0x04000000u
// deviceCaps sets all five of these in PrimitiveMiscCaps.
#define D3DPMISCCAPS_CULLNONE 0x00000010u
#define D3DPMISCCAPS_CULLCW 0x00000020u
#define D3DPMISCCAPS_CULLCCW 0x00000040u
#define D3DPMISCCAPS_COLORWRITEENABLE 0x00000080u
#define D3DPMISCCAPS_SEPARATEALPHABLEND 0x00020000u
// deviceCaps sets all five of these in VertexProcessingCaps.
#define D3DVTXPCAPS_TEXGEN 0x00000001u
#define D3DVTXPCAPS_MATERIALSOURCE7 0x00000002u
#define D3DVTXPCAPS_DIRECTIONALLIGHTS 0x00000008u
#define D3DVTXPCAPS_POSITIONALLIGHTS 0x00000010u
#define D3DVTXPCAPS_LOCALVIEWER 0x00000020u

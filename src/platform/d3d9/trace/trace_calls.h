/*
 * Lists every call the trace backend can log as an X-macro. Each entry gives the enumerator, the
 * logged name and whether the call only reads state. The TraceCall enumeration is built by
 * expanding this list with a macro that keeps only the first field. The logged name can differ
 * from the enumerator. Resource methods get an interface-qualified name
 * ("IDirect3DTexture9::LockRect"), while their enumerators carry a prefix such as Texture or Cube
 * so that same-named methods on different interfaces stay distinct. GetShaderFunction is logged as
 * plain "GetFunction".
 */
#pragma once
// Every call the trace backend records: the enumerator, the name it is
// logged under, and whether it only reads state (Get*, descriptions).

// X(enumerator, "logged name", isQuery)
#define DP_TRACE_CALLS(X)                                                                                    \
    X(TestCooperativeLevel, "TestCooperativeLevel", true)                                                    \
    X(GetAvailableTextureMem, "GetAvailableTextureMem", true)                                                \
    X(EvictManagedResources, "EvictManagedResources", false)                                                 \
    X(GetDirect3D, "GetDirect3D", true)                                                                      \
    X(GetDeviceCaps, "GetDeviceCaps", true)                                                                  \
    X(GetDisplayMode, "GetDisplayMode", true)                                                                \
    X(GetCreationParameters, "GetCreationParameters", true)                                                  \
    X(ShowCursor, "ShowCursor", false)                                                                       \
    X(Reset, "Reset", false)                                                                                 \
    X(Present, "Present", false)                                                                             \
    X(GetBackBuffer, "GetBackBuffer", true)                                                                  \
    X(SetGammaRamp, "SetGammaRamp", false)                                                                   \
    X(GetGammaRamp, "GetGammaRamp", true)                                                                    \
    X(CreateTexture, "CreateTexture", false)                                                                 \
    X(CreateVolumeTexture, "CreateVolumeTexture", false)                                                     \
    X(CreateCubeTexture, "CreateCubeTexture", false)                                                         \
    X(CreateVertexBuffer, "CreateVertexBuffer", false)                                                       \
    X(CreateIndexBuffer, "CreateIndexBuffer", false)                                                         \
    X(CreateRenderTarget, "CreateRenderTarget", false)                                                       \
    X(CreateDepthStencilSurface, "CreateDepthStencilSurface", false)                                         \
    X(CreateOffscreenPlainSurface, "CreateOffscreenPlainSurface", false)                                     \
    X(CreateVertexDeclaration, "CreateVertexDeclaration", false)                                             \
    X(CreateVertexShader, "CreateVertexShader", false)                                                       \
    X(CreatePixelShader, "CreatePixelShader", false)                                                         \
    X(UpdateSurface, "UpdateSurface", false)                                                                 \
    X(UpdateTexture, "UpdateTexture", false)                                                                 \
    X(GetRenderTargetData, "GetRenderTargetData", false)                                                     \
    X(StretchRect, "StretchRect", false)                                                                     \
    X(ColorFill, "ColorFill", false)                                                                         \
    X(SetRenderTarget, "SetRenderTarget", false)                                                             \
    X(GetRenderTarget, "GetRenderTarget", true)                                                              \
    X(SetDepthStencilSurface, "SetDepthStencilSurface", false)                                               \
    X(GetDepthStencilSurface, "GetDepthStencilSurface", true)                                                \
    X(BeginScene, "BeginScene", false)                                                                       \
    X(EndScene, "EndScene", false)                                                                           \
    X(Clear, "Clear", false)                                                                                 \
    X(SetTransform, "SetTransform", false)                                                                   \
    X(GetTransform, "GetTransform", true)                                                                    \
    X(MultiplyTransform, "MultiplyTransform", false)                                                         \
    X(SetViewport, "SetViewport", false)                                                                     \
    X(GetViewport, "GetViewport", true)                                                                      \
    X(SetMaterial, "SetMaterial", false)                                                                     \
    X(GetMaterial, "GetMaterial", true)                                                                      \
    X(SetLight, "SetLight", false)                                                                           \
    X(GetLight, "GetLight", true)                                                                            \
    X(LightEnable, "LightEnable", false)                                                                     \
    X(GetLightEnable, "GetLightEnable", true)                                                                \
    X(SetClipPlane, "SetClipPlane", false)                                                                   \
    X(GetClipPlane, "GetClipPlane", true)                                                                    \
    X(SetRenderState, "SetRenderState", false)                                                               \
    X(GetRenderState, "GetRenderState", true)                                                                \
    X(GetTexture, "GetTexture", true)                                                                        \
    X(SetTexture, "SetTexture", false)                                                                       \
    X(GetTextureStageState, "GetTextureStageState", true)                                                    \
    X(SetTextureStageState, "SetTextureStageState", false)                                                   \
    X(GetSamplerState, "GetSamplerState", true)                                                              \
    X(SetSamplerState, "SetSamplerState", false)                                                             \
    X(ValidateDevice, "ValidateDevice", true)                                                                \
    X(SetScissorRect, "SetScissorRect", false)                                                               \
    X(GetScissorRect, "GetScissorRect", true)                                                                \
    X(SetSoftwareVertexProcessing, "SetSoftwareVertexProcessing", false)                                     \
    X(GetSoftwareVertexProcessing, "GetSoftwareVertexProcessing", true)                                      \
    X(DrawPrimitive, "DrawPrimitive", false)                                                                 \
    X(DrawIndexedPrimitive, "DrawIndexedPrimitive", false)                                                   \
    X(DrawPrimitiveUP, "DrawPrimitiveUP", false)                                                             \
    X(DrawIndexedPrimitiveUP, "DrawIndexedPrimitiveUP", false)                                               \
    X(SetVertexDeclaration, "SetVertexDeclaration", false)                                                   \
    X(GetVertexDeclaration, "GetVertexDeclaration", true)                                                    \
    X(SetFVF, "SetFVF", false)                                                                               \
    X(GetFVF, "GetFVF", true)                                                                                \
    X(SetStreamSource, "SetStreamSource", false)                                                             \
    X(GetStreamSource, "GetStreamSource", true)                                                              \
    X(SetIndices, "SetIndices", false)                                                                       \
    X(GetIndices, "GetIndices", true)                                                                        \
    X(SetVertexShader, "SetVertexShader", false)                                                             \
    X(GetVertexShader, "GetVertexShader", true)                                                              \
    X(SetVertexShaderConstantF, "SetVertexShaderConstantF", false)                                           \
    X(GetVertexShaderConstantF, "GetVertexShaderConstantF", true)                                            \
    X(SetVertexShaderConstantI, "SetVertexShaderConstantI", false)                                           \
    X(GetVertexShaderConstantI, "GetVertexShaderConstantI", true)                                            \
    X(SetVertexShaderConstantB, "SetVertexShaderConstantB", false)                                           \
    X(GetVertexShaderConstantB, "GetVertexShaderConstantB", true)                                            \
    X(SetPixelShader, "SetPixelShader", false)                                                               \
    X(GetPixelShader, "GetPixelShader", true)                                                                \
    X(SetPixelShaderConstantF, "SetPixelShaderConstantF", false)                                             \
    X(GetPixelShaderConstantF, "GetPixelShaderConstantF", true)                                              \
    X(SetPixelShaderConstantI, "SetPixelShaderConstantI", false)                                             \
    X(GetPixelShaderConstantI, "GetPixelShaderConstantI", true)                                              \
    X(SetPixelShaderConstantB, "SetPixelShaderConstantB", false)                                             \
    X(GetPixelShaderConstantB, "GetPixelShaderConstantB", true)                                              \
    /* Resource methods: the first argument is the resource. */                                              \
    X(SetLOD, "IDirect3DBaseTexture9::SetLOD", false)                                                        \
    X(GetLevelCount, "IDirect3DBaseTexture9::GetLevelCount", true)                                           \
    X(SetAutoGenFilterType, "IDirect3DBaseTexture9::SetAutoGenFilterType", false)                            \
    X(GenerateMipSubLevels, "IDirect3DBaseTexture9::GenerateMipSubLevels", false)                            \
    X(TextureGetLevelDesc, "IDirect3DTexture9::GetLevelDesc", true)                                          \
    X(TextureGetSurfaceLevel, "IDirect3DTexture9::GetSurfaceLevel", true)                                    \
    X(TextureLockRect, "IDirect3DTexture9::LockRect", false)                                                 \
    X(TextureUnlockRect, "IDirect3DTexture9::UnlockRect", false)                                             \
    X(TextureAddDirtyRect, "IDirect3DTexture9::AddDirtyRect", false)                                         \
    X(CubeGetLevelDesc, "IDirect3DCubeTexture9::GetLevelDesc", true)                                         \
    X(CubeGetCubeMapSurface, "IDirect3DCubeTexture9::GetCubeMapSurface", true)                               \
    X(CubeLockRect, "IDirect3DCubeTexture9::LockRect", false)                                                \
    X(CubeUnlockRect, "IDirect3DCubeTexture9::UnlockRect", false)                                            \
    X(CubeAddDirtyRect, "IDirect3DCubeTexture9::AddDirtyRect", false)                                        \
    X(VolumeTextureGetLevelDesc, "IDirect3DVolumeTexture9::GetLevelDesc", true)                              \
    X(VolumeTextureGetVolumeLevel, "IDirect3DVolumeTexture9::GetVolumeLevel", true)                          \
    X(VolumeTextureLockBox, "IDirect3DVolumeTexture9::LockBox", false)                                       \
    X(VolumeTextureUnlockBox, "IDirect3DVolumeTexture9::UnlockBox", false)                                   \
    X(VolumeTextureAddDirtyBox, "IDirect3DVolumeTexture9::AddDirtyBox", false)                               \
    X(SurfaceGetDesc, "IDirect3DSurface9::GetDesc", true)                                                    \
    X(SurfaceLockRect, "IDirect3DSurface9::LockRect", false)                                                 \
    X(SurfaceUnlockRect, "IDirect3DSurface9::UnlockRect", false)                                             \
    X(SurfaceGetContainer, "IDirect3DSurface9::GetContainer", true)                                          \
    X(VolumeGetDesc, "IDirect3DVolume9::GetDesc", true)                                                      \
    X(VolumeLockBox, "IDirect3DVolume9::LockBox", false)                                                     \
    X(VolumeUnlockBox, "IDirect3DVolume9::UnlockBox", false)                                                 \
    X(VertexBufferLock, "IDirect3DVertexBuffer9::Lock", false)                                               \
    X(VertexBufferUnlock, "IDirect3DVertexBuffer9::Unlock", false)                                           \
    X(VertexBufferGetDesc, "IDirect3DVertexBuffer9::GetDesc", true)                                          \
    X(IndexBufferLock, "IDirect3DIndexBuffer9::Lock", false)                                                 \
    X(IndexBufferUnlock, "IDirect3DIndexBuffer9::Unlock", false)                                             \
    X(IndexBufferGetDesc, "IDirect3DIndexBuffer9::GetDesc", true)                                            \
    X(GetDeclaration, "IDirect3DVertexDeclaration9::GetDeclaration", true)                                   \
    /* IDirect3D9 (the trace Direct3D object's own log). */                                                  \
    X(GetAdapterCount, "GetAdapterCount", true)                                                              \
    X(GetAdapterModeCount, "GetAdapterModeCount", true)                                                      \
    X(EnumAdapterModes, "EnumAdapterModes", true)                                                            \
    X(GetAdapterDisplayMode, "GetAdapterDisplayMode", true)                                                  \
    X(CheckDeviceType, "CheckDeviceType", true)                                                              \
    X(CheckDeviceFormat, "CheckDeviceFormat", true)                                                          \
    X(CheckDeviceMultiSampleType, "CheckDeviceMultiSampleType", true)                                        \
    X(CheckDepthStencilMatch, "CheckDepthStencilMatch", true)                                                \
    X(CreateDevice, "CreateDevice", false)                                                                   \
    X(GetShaderFunction, "GetFunction", true)

namespace dp {

// The enumerators follow the list order, starting at 0. Inserting or moving an entry renumbers
// every call after it.
enum class TraceCall {
// Only the first field of each entry is kept, and the name and query flag are dropped here. The
// macro is undefined right after use so the helper name does not leak to includers.
#define DP_TRACE_ENUM(id, name, query) id,
    // Each list entry becomes one enumerator followed by a comma. The trailing comma after the
    // last one is valid in an enumeration.
    DP_TRACE_CALLS(DP_TRACE_ENUM)
#undef DP_TRACE_ENUM
};

// The name a call is logged under ("SetRenderState", "IDirect3DTexture9::LockRect").
const char* traceCallName(TraceCall call);

// True for calls that only read (Get*, descriptions, tests of the device).
bool traceCallIsQuery(TraceCall call);

}  // namespace dp

#pragma once
// The creation half of the Direct3D 9 rulebook (device_state.h holds the
// state half): which requests Direct3D accepts when a texture, surface or
// buffer is made, with the limits from deviceCaps(). Both backends check a
// request here before they build anything, so a request that fails on one
// fails on the other with the same result. What is left to a backend is
// running out of memory (D3DERR_OUTOFVIDEOMEMORY).

#include "platform/d3d9/d3d9.h"

namespace dp {

// --- formats ---------------------------------------------------------------------------------
// What the device can make of each format: the one table CheckDeviceFormat
// answers from on both backends. The GL device stores exactly these (a GL
// test ties its storage table to this one).
struct FormatUses {
    bool texture = false;      // textures, cube and volume textures, plain surfaces
    bool renderTarget = false; // render targets, D3DUSAGE_RENDERTARGET textures
    bool depthStencil = false; // depth-stencil surfaces, D3DUSAGE_DEPTHSTENCIL textures
};
FormatUses formatUses(D3DFORMAT format);

// CheckDeviceFormat's answer for a format used with `usage` (the
// RENDERTARGET and DEPTHSTENCIL bits matter): D3D_OK or D3DERR_NOTAVAILABLE.
HRESULT checkDeviceFormat(DWORD usage, D3DFORMAT format);

// --- textures --------------------------------------------------------------------------------
struct TextureRequest {
    D3DRESOURCETYPE type = D3DRTYPE_TEXTURE; // TEXTURE, CUBETEXTURE (width is the edge) or VOLUMETEXTURE
    UINT width = 1, height = 1, depth = 1;
    UINT levels = 0;
    DWORD usage = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DPOOL pool = D3DPOOL_MANAGED;
};

// D3D_OK, or D3DERR_INVALIDCALL for a request Direct3D refuses: a zero or
// too large size, a format the use cannot have, more levels than the full
// chain, AUTOGENMIPMAP with a level count other than 0 or 1 or in system
// memory, render-target or depth-stencil use outside the default pool or on
// a volume texture, or both uses at once.
HRESULT checkTextureRequest(const TextureRequest& request);

// The levels a caller sees of an accepted request: the full chain for 0,
// one for AUTOGENMIPMAP (the device makes the lower levels itself and keeps
// them out of reach), else the count asked for.
UINT resolveLevels(const TextureRequest& request);

// --- surfaces --------------------------------------------------------------------------------
enum class SurfaceKind { RenderTarget, DepthStencil, OffscreenPlain };

// D3D_OK or D3DERR_INVALIDCALL: a zero or too large size, a format the kind
// cannot have, or an offscreen plain surface in the managed pool (`pool`
// matters for plain surfaces only; the others live in the default pool).
HRESULT checkSurfaceRequest(SurfaceKind kind, UINT width, UINT height, D3DFORMAT format,
                            D3DPOOL pool = D3DPOOL_DEFAULT);

// D3D_OK or D3DERR_INVALIDCALL for a render target's or depth-stencil
// surface's multisampling: the device draws without it, so only
// D3DMULTISAMPLE_NONE at quality 0 (what CheckDeviceMultiSampleType offers).
HRESULT checkMultiSample(D3DMULTISAMPLE_TYPE type, DWORD quality);

// --- buffers ---------------------------------------------------------------------------------
// D3D_OK or D3DERR_INVALIDCALL: a zero length, the scratch pool, an FVF
// buffer too short for one vertex.
HRESULT checkVertexBufferRequest(UINT length, DWORD fvf, D3DPOOL pool);
// As above, and the format must be D3DFMT_INDEX16 or D3DFMT_INDEX32.
HRESULT checkIndexBufferRequest(UINT length, D3DFORMAT format, D3DPOOL pool);

} // namespace dp

/*
 * Creation checks that both backends run before building a texture, surface or buffer. Device
 * limits come from deviceCaps() once and are cached for every later check. formatUses is the
 * single format table: checkDeviceFormat answers from it, and the texture and surface checks reuse
 * it. checkTextureRequest combines the size, format, usage, pool and level rules. resolveLevels is
 * meant for a request that has already passed checkTextureRequest, and gives the level count the
 * caller will see.
 */
#include "platform/d3d9/resource_rules.h"

#include "platform/d3d9/device_state.h"
#include "platform/d3d9/format_info.h"
#include "platform/d3d9/fvf.h"

namespace dp {

namespace {

// The caps are copied on the first call through a function-local static and reused by every later
// check.
const D3DCAPS9& caps() {
    static const D3DCAPS9 table = deviceCaps();
    return table;
}

constexpr HRESULT refused = D3DERR_INVALIDCALL;

// A zero in either dimension is refused, and the upper bounds are inclusive: a width of 4096
// against a maximum of 4096 passes.
bool sizeWithin(UINT width, UINT height, UINT maxWidth, UINT maxHeight) {
    return width != 0 && height != 0 && width <= maxWidth && height <= maxHeight;
}

bool sizeFits(const TextureRequest& r) {
    const D3DCAPS9& c = caps();
    switch (r.type) {
    case D3DRTYPE_TEXTURE: return sizeWithin(r.width, r.height, c.MaxTextureWidth, c.MaxTextureHeight);
    // Cube faces are square, so the edge is checked in both dimensions and the request's height is
    // ignored.
    case D3DRTYPE_CUBETEXTURE: return sizeWithin(r.width, r.width, c.MaxTextureWidth, c.MaxTextureHeight);
    // All three volume extents are held to MaxVolumeExtent, not to the 2D texture limits.
    case D3DRTYPE_VOLUMETEXTURE:
        return sizeWithin(r.width, r.height, c.MaxVolumeExtent, c.MaxVolumeExtent) && r.depth != 0 &&
               r.depth <= c.MaxVolumeExtent;
    default: return false;
    }
}

// The cube edge counts as both dimensions. A plain texture passes depth 1, so only width and
// height set its chain length.
UINT fullChain(const TextureRequest& r) {
    if (r.type == D3DRTYPE_CUBETEXTURE) return fullMipLevelCount(r.width, r.width);
    return fullMipLevelCount(r.width, r.height, r.type == D3DRTYPE_VOLUMETEXTURE ? r.depth : 1);
}

} // namespace

FormatUses formatUses(D3DFORMAT format) {
    FormatUses uses;
    switch (format) {
    // Colour formats the device also draws into.
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_R5G6B5:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_A16B16G16R16:
    case D3DFMT_R16F:
    case D3DFMT_G16R16F:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_G32R32F:
    case D3DFMT_A32B32G32R32F:
        uses.texture = uses.renderTarget = true;
        break;
    // Colour formats for sampling only.
    case D3DFMT_R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_L8:
    case D3DFMT_L16:
    case D3DFMT_A8:
    case D3DFMT_A8L8:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        uses.texture = true;
        break;
    // Depth formats: depth-stencil surfaces, and textures that hold depth.
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D24X8:
    case D3DFMT_D32:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24S8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D15S1:
    case D3DFMT_D24FS8:
        uses.texture = uses.depthStencil = true;
        break;
    // Palettes, bump maps, video and index formats: the device stores none.
    default: break;
    }
    return uses;
}

HRESULT checkDeviceFormat(DWORD usage, D3DFORMAT format) {
    const FormatUses uses = formatUses(format);
    // Every use starts from texture support. The render-target and depth-stencil bits can only
    // narrow that further, so with usage 0 the answer is just the texture column.
    bool ok = uses.texture;
    if (usage & D3DUSAGE_RENDERTARGET) ok = ok && uses.renderTarget;
    if (usage & D3DUSAGE_DEPTHSTENCIL) ok = ok && uses.depthStencil;
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT checkTextureRequest(const TextureRequest& r) {
    // Size and format come first. A failure there is reported as D3DERR_INVALIDCALL, not as
    // checkDeviceFormat's D3DERR_NOTAVAILABLE.
    if (!sizeFits(r) || FAILED(checkDeviceFormat(r.usage, r.format))) return refused;
    const DWORD targetUse = r.usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL);
    if (targetUse == (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return refused;
    // Any target use, render target or depth, needs the default pool and is never allowed on a
    // volume texture.
    if (targetUse && (r.pool != D3DPOOL_DEFAULT || r.type == D3DRTYPE_VOLUMETEXTURE)) return refused;
    // AUTOGENMIPMAP accepts levels 0 or 1 outside system memory and skips the full-chain
    // comparison.
    if (r.usage & D3DUSAGE_AUTOGENMIPMAP) return r.levels <= 1 && r.pool != D3DPOOL_SYSTEMMEM ? D3D_OK : refused;
    // A level count of 0 always passes here, since 0 <= any chain length. resolveLevels later
    // turns that 0 into the full chain.
    return r.levels <= fullChain(r) ? D3D_OK : refused;
}

UINT resolveLevels(const TextureRequest& r) {
    // AUTOGENMIPMAP reports a single level even when the request asked for 0.
    if (r.usage & D3DUSAGE_AUTOGENMIPMAP) return 1;
    return r.levels == 0 ? fullChain(r) : r.levels;
}

HRESULT checkSurfaceRequest(SurfaceKind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool) {
    // Every surface kind is held to the 2D texture size limits.
    if (!sizeWithin(width, height, caps().MaxTextureWidth, caps().MaxTextureHeight)) return refused;
    const FormatUses uses = formatUses(format);
    switch (kind) {
    case SurfaceKind::RenderTarget: return uses.renderTarget ? D3D_OK : refused;
    case SurfaceKind::DepthStencil: return uses.depthStencil ? D3D_OK : refused;
    case SurfaceKind::OffscreenPlain:
        // Depth formats have the texture flag but are still refused as plain surfaces. The managed
        // pool is refused only for this kind.
        return uses.texture && !uses.depthStencil && pool != D3DPOOL_MANAGED ? D3D_OK : refused;
    }
    // Reached only for a SurfaceKind value outside the three enumerators.
    return refused;
}

HRESULT checkMultiSample(D3DMULTISAMPLE_TYPE type, DWORD quality) {
    return type == D3DMULTISAMPLE_NONE && quality == 0 ? D3D_OK : refused;
}

HRESULT checkVertexBufferRequest(UINT length, DWORD fvf, D3DPOOL pool) {
    if (length == 0 || pool == D3DPOOL_SCRATCH) return refused;
    // Only FVF buffers are measured: a buffer for a declaration may hold anything.
    if (fvf != 0 && length < fvfVertexSize(fvf)) return refused;
    return D3D_OK;
}

HRESULT checkIndexBufferRequest(UINT length, D3DFORMAT format, D3DPOOL pool) {
    if (length == 0 || pool == D3DPOOL_SCRATCH) return refused;
    // The format is checked only after the length and pool tests have passed.
    return format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32 ? D3D_OK : refused;
}

} // namespace dp

/*
 * Implements the trace backend's resource objects over CPU memory. Each public interface method
 * first appends a TraceRecord naming the call and its arguments to the context's log, then hands
 * its HRESULT to logged together with that record. Container methods such as a texture's LockRect
 * or LockBox find the level and call its unlogged lock or unlock, so one client call leaves one
 * record. The create functions validate the request, bound the summed level sizes by
 * kTraceMaxResourceBytes, then build the container and allocate each level, releasing the
 * container at the first failure.
 */
#include "platform/d3d9/trace/trace_resources.h"

#include <cstring>

#include "platform/d3d9/format_info.h"
#include "platform/d3d9/resource_rules.h"
#include "platform/d3d9/trace/trace_args.h"

namespace dp {

using namespace trace_args;

namespace {

// A lock rectangle must lie inside the level, be non-empty and, for DXT,
// start and end on 4x4 block edges (or the level's edge).
bool validLockRect(const TracePixels& p, const RECT& r) {
    // Rejects negative origins and empty or inverted rectangles; right and bottom are exclusive,
    // so a rectangle covering a 16x16 level is {0, 0, 16, 16}.
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom) return false;
    // The casts run only after left and top were shown to be non-negative and less than right and
    // bottom, so right and bottom are positive here.
    if (static_cast<UINT>(r.right) > p.width || static_cast<UINT>(r.bottom) > p.height) return false;
    if (p.compressed()) {
        // A far edge passes on a block boundary or at the level size, so a 6-pixel-wide level
        // accepts right = 4 or 6 but not 5.
        const auto edgeOk = [](LONG v, UINT limit) { return v % 4 == 0 || static_cast<UINT>(v) == limit; };
        if (r.left % 4 || r.top % 4 || !edgeOk(r.right, p.width) || !edgeOk(r.bottom, p.height)) return false;
    }
    return true;
}

// The UINT fields need no sign test, only Left and Top are checked for block alignment, and Back
// is bounded by the level's depth.
bool validLockBox(const TracePixels& p, const D3DBOX& b) {
    return b.Left < b.Right && b.Top < b.Bottom && b.Front < b.Back && b.Right <= p.width &&
           b.Bottom <= p.height && b.Back <= p.depth &&
           (!p.compressed() || (b.Left % 4 == 0 && b.Top % 4 == 0));
}

} // namespace

// ---------------------------------------------------------------------------
TraceSurface::TraceSurface(std::shared_ptr<TraceContext> ctx, const D3DSURFACE_DESC& desc, bool lockable,
                           IDirect3DBaseTexture9* container, bool counted)
    : TraceResource(std::move(ctx), counted && container == nullptr, desc.Pool == D3DPOOL_DEFAULT),
      desc_(desc), lockable_(lockable), container_(container) {}

// A surface is a one-slice level, with the context's padding added to every row.
bool TraceSurface::allocate(UINT padding) {
    return pixels_.allocate(desc_.Format, desc_.Width, desc_.Height, 1, padding, kTraceMaxResourceBytes);
}

// A level surface has no count of its own: AddRef and Release go to the containing texture, so the
// returned count is the texture's.
ULONG TraceSurface::AddRef() {
    return container_ ? container_->AddRef() : TraceResource::AddRef();
}
ULONG TraceSurface::Release() {
    return container_ ? container_->Release() : TraceResource::Release();
}

// Returns the description given at construction; the pixel memory is not consulted.
HRESULT TraceSurface::GetDesc(D3DSURFACE_DESC* pDesc) {
    TraceRecord& r = ctx_->log.append(TraceCall::SurfaceGetDesc, {obj(this)});
    if (!pDesc) return logged(r, D3DERR_INVALIDCALL);
    *pDesc = desc_;
    return logged(r, D3D_OK);
}

HRESULT TraceSurface::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
    TraceRecord& r = ctx_->log.append(TraceCall::SurfaceLockRect, {obj(this), rectArg(pRect), u(Flags)});
    return logged(r, lock(pLockedRect, pRect, Flags));
}

HRESULT TraceSurface::UnlockRect() {
    TraceRecord& r = ctx_->log.append(TraceCall::SurfaceUnlockRect, {obj(this)});
    return logged(r, unlock());
}

// Flags are ignored. One lock at a time: a second lock before unlock fails, as does locking a
// surface whose allocate never succeeded and so has no bytes.
HRESULT TraceSurface::lock(D3DLOCKED_RECT* out, const RECT* rect, DWORD) {
    if (!out || locked_ || pixels_.bytes.empty()) return D3DERR_INVALIDCALL;
    // A surface created as non-lockable can still be locked when strictRules is off.
    if (!lockable_ && ctx_->strictRules) return D3DERR_INVALIDCALL;
    UINT x = 0;
    UINT y = 0;
    // Without a rectangle the lock starts at (0, 0) of the whole level.
    if (rect) {
        if (!validLockRect(pixels_, *rect)) return D3DERR_INVALIDCALL;
        x = static_cast<UINT>(rect->left);
        y = static_cast<UINT>(rect->top);
    }
    // Pitch is the full row pitch with padding, so the caller steps from one row of the rectangle
    // to the next by Pitch, not by the rectangle's width.
    out->Pitch = static_cast<INT>(pixels_.pitch);
    // pBits points at the rectangle's top-left texel, or for a block format at its first block.
    out->pBits = pixels_.bytes.data() + pixels_.offsetOf(x, y);
    locked_ = true;
    return D3D_OK;
}

HRESULT TraceSurface::unlock() {
    // An unlock with no matching lock fails and changes nothing.
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

HRESULT TraceSurface::GetContainer(REFIID riid, void** ppContainer) {
    TraceRecord& r = ctx_->log.append(TraceCall::SurfaceGetContainer, {obj(this)});
    // The output is cleared before the container test, so a standalone surface reports null along
    // with E_NOINTERFACE.
    if (!ppContainer) return logged(r, D3DERR_INVALIDCALL);
    *ppContainer = nullptr;
    if (!container_) return logged(r, E_NOINTERFACE);
    // The container's QueryInterface picks the result; TraceTexture's and TraceCubeTexture's add a
    // reference on success that the caller must release.
    return logged(r, container_->QueryInterface(riid, ppContainer));
}

// ---------------------------------------------------------------------------
TraceVolume::TraceVolume(std::shared_ptr<TraceContext> ctx, const D3DVOLUME_DESC& desc, bool lockable,
                         IDirect3DVolumeTexture9* container)
    : TraceObject(std::move(ctx), false, false), desc_(desc), lockable_(lockable), container_(container) {}

// Allocates all Depth slices, each with rows padded by the context's padding.
bool TraceVolume::allocate(UINT padding) {
    return pixels_.allocate(desc_.Format, desc_.Width, desc_.Height, desc_.Depth, padding,
                            kTraceMaxResourceBytes);
}

// A volume is always built with a volume texture as container, so its reference count is the
// texture's.
ULONG TraceVolume::AddRef() {
    return container_->AddRef();
}
ULONG TraceVolume::Release() {
    return container_->Release();
}

HRESULT TraceVolume::GetDesc(D3DVOLUME_DESC* pDesc) {
    TraceRecord& r = ctx_->log.append(TraceCall::VolumeGetDesc, {obj(this)});
    if (!pDesc) return logged(r, D3DERR_INVALIDCALL);
    *pDesc = desc_;
    return logged(r, D3D_OK);
}

HRESULT TraceVolume::LockBox(D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox, DWORD Flags) {
    TraceRecord& r = ctx_->log.append(TraceCall::VolumeLockBox, {obj(this), boxArg(pBox), u(Flags)});
    return logged(r, lock(pLockedVolume, pBox, Flags));
}

HRESULT TraceVolume::UnlockBox() {
    TraceRecord& r = ctx_->log.append(TraceCall::VolumeUnlockBox, {obj(this)});
    return logged(r, unlock());
}

// Mirrors the surface lock: one lock at a time, flags ignored, non-lockable refused only under
// strictRules, and a null box locks from (0, 0, 0).
HRESULT TraceVolume::lock(D3DLOCKED_BOX* out, const D3DBOX* box, DWORD) {
    if (!out || locked_) return D3DERR_INVALIDCALL;
    if (!lockable_ && ctx_->strictRules) return D3DERR_INVALIDCALL;
    UINT x = 0, y = 0, z = 0;
    if (box) {
        if (!validLockBox(pixels_, *box)) return D3DERR_INVALIDCALL;
        x = box->Left;
        y = box->Top;
        z = box->Front;
    }
    // Both pitches are the whole level's, so the caller walks the rows and slices of the box with
    // them.
    out->RowPitch = static_cast<INT>(pixels_.pitch);
    out->SlicePitch = static_cast<INT>(pixels_.slicePitch);
    out->pBits = pixels_.bytes.data() + pixels_.offsetOf(x, y, z);
    locked_ = true;
    return D3D_OK;
}

HRESULT TraceVolume::unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

// ---------------------------------------------------------------------------
template <class Iface> DWORD TraceBaseTexture<Iface>::SetLOD(DWORD lod) {
    TraceRecord& r = this->ctx_->log.append(TraceCall::SetLOD, {obj(this), u(lod)});
    // SetLOD returns a DWORD, not an HRESULT, so the record's result is filled in directly.
    r.result = D3D_OK;
    const DWORD old = lod_;
    // Only managed textures have a LOD; it is clamped to the last level.
    if (pool_ == D3DPOOL_MANAGED) lod_ = lod < levels_ ? lod : levels_ - 1;
    // Returns the previous value even when the pool ignores the request; e.g. with 5 levels a
    // request of 9 stores 4, while outside the managed pool lod_ stays as it was.
    return old;
}

template <class Iface> DWORD TraceBaseTexture<Iface>::GetLevelCount() {
    // The record gets no result; the count returned is the one fixed at creation.
    this->ctx_->log.append(TraceCall::GetLevelCount, {obj(this)});
    return levels_;
}

template <class Iface> HRESULT TraceBaseTexture<Iface>::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) {
    TraceRecord& r = this->ctx_->log.append(TraceCall::SetAutoGenFilterType, {obj(this), u(filter)});
    // D3DTEXF_NONE is refused; any other value is stored unchecked and returned by
    // GetAutoGenFilterType.
    if (filter == D3DTEXF_NONE) return logged(r, D3DERR_INVALIDCALL);
    autoGenFilter_ = filter;
    return logged(r, D3D_OK);
}

template <class Iface> void TraceBaseTexture<Iface>::GenerateMipSubLevels() {
    // Sub-levels of an autogen texture are not visible to the caller, so there
    // is nothing to compute here; the call is recorded.
    this->ctx_->log.append(TraceCall::GenerateMipSubLevels, {obj(this)});
}

// The template's members are defined in this file, so each texture interface is instantiated
// explicitly here.
template class TraceBaseTexture<IDirect3DTexture9>;
template class TraceBaseTexture<IDirect3DCubeTexture9>;
template class TraceBaseTexture<IDirect3DVolumeTexture9>;

// ---------------------------------------------------------------------------
TraceTexture* TraceTexture::create(const std::shared_ptr<TraceContext>& ctx, UINT width, UINT height,
                                   UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   HRESULT& result) {
    // INVALIDCALL is preset so every early return for a rejected request reports it without
    // touching result again.
    result = D3DERR_INVALIDCALL;
    const dp::TextureRequest request{D3DRTYPE_TEXTURE, width, height, 1, levels, usage, format, pool};
    if (FAILED(dp::checkTextureRequest(request))) return nullptr;
    // The level count derived from the request replaces the requested one for the rest of the
    // function.
    levels = dp::resolveLevels(request);
    unsigned long long total = 0;
    // Sums every level's bytes before anything is allocated; pitch padding is not part of this
    // sum, so a level's own allocate can still fail later.
    for (UINT i = 0; i < levels; ++i)
        total += dp::formatSurfaceBytes(format, dp::mipDimension(width, i), dp::mipDimension(height, i));
    if (total > kTraceMaxResourceBytes) {
        result = D3DERR_OUTOFVIDEOMEMORY;
        return nullptr;
    }
    // The texture starts with one reference, which create hands to the caller on success.
    auto* texture = new TraceTexture(ctx, format, usage, pool, levels);
    // Lockability is decided once from pool, usage and strictRules and shared by every level.
    const bool lockable = texture->levelsLockable();
    for (UINT i = 0; i < levels; ++i) {
        const D3DSURFACE_DESC desc{format,
                                   D3DRTYPE_SURFACE,
                                   usage,
                                   pool,
                                   D3DMULTISAMPLE_NONE,
                                   0,
                                   dp::mipDimension(width, i),
                                   dp::mipDimension(height, i)};
        // Levels are not counted as live resources and name the texture as container, so their
        // references are the texture's.
        auto surface = std::make_unique<TraceSurface>(ctx, desc, lockable, texture, false);
        if (!surface->allocate(ctx->pitchPadding)) {
            // Dropping the only reference deletes the texture and with it the levels already
            // pushed; the failing surface is freed by its unique_ptr on return.
            texture->Release();
            result = D3DERR_OUTOFVIDEOMEMORY;
            return nullptr;
        }
        texture->surfaces_.push_back(std::move(surface));
    }
    result = D3D_OK;
    return texture;
}

HRESULT TraceTexture::QueryInterface(REFIID riid, void** ppvObj) {
    if (!ppvObj) return E_POINTER;
    // Only the texture, base texture and IUnknown interfaces are answered; success adds a
    // reference for the caller.
    if (riid == IID_IDirect3DTexture9 || riid == IID_IDirect3DBaseTexture9 || riid == IID_IUnknown) {
        AddRef();
        *ppvObj = static_cast<IDirect3DTexture9*>(this);
        return S_OK;
    }
    *ppvObj = nullptr;
    return E_NOINTERFACE;
}

HRESULT TraceTexture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
    TraceRecord& r = ctx_->log.append(TraceCall::TextureGetLevelDesc, {obj(this), u(Level)});
    // Level is checked against levels_ before surfaces_ is indexed.
    if (!pDesc || Level >= levels_) return logged(r, D3DERR_INVALIDCALL);
    *pDesc = surfaces_[Level]->desc();
    return logged(r, D3D_OK);
}

HRESULT TraceTexture::GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) {
    TraceRecord& r = ctx_->log.append(TraceCall::TextureGetSurfaceLevel, {obj(this), u(Level)});
    if (!ppSurfaceLevel || Level >= levels_) return logged(r, D3DERR_INVALIDCALL);
    *ppSurfaceLevel = surfaces_[Level].get();
    AddRef();
    return logged(r, D3D_OK);
}

HRESULT TraceTexture::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
    TraceRecord& r =
        ctx_->log.append(TraceCall::TextureLockRect, {obj(this), u(Level), rectArg(pRect), u(Flags)});
    if (Level >= levels_) return logged(r, D3DERR_INVALIDCALL);
    // Delegates to the level's unlogged lock, so this call leaves only its own record.
    return logged(r, surfaces_[Level]->lock(pLockedRect, pRect, Flags));
}

HRESULT TraceTexture::UnlockRect(UINT Level) {
    TraceRecord& r = ctx_->log.append(TraceCall::TextureUnlockRect, {obj(this), u(Level)});
    if (Level >= levels_) return logged(r, D3DERR_INVALIDCALL);
    return logged(r, surfaces_[Level]->unlock());
}

HRESULT TraceTexture::AddDirtyRect(const RECT* pDirtyRect) {
    TraceRecord& r = ctx_->log.append(TraceCall::TextureAddDirtyRect, {obj(this), rectArg(pDirtyRect)});
    // Dirty regions are recorded but not tracked; the call always succeeds.
    return logged(r, D3D_OK);
}

// ---------------------------------------------------------------------------
TraceCubeTexture* TraceCubeTexture::create(const std::shared_ptr<TraceContext>& ctx, UINT edge, UINT levels,
                                           DWORD usage, D3DFORMAT format, D3DPOOL pool, HRESULT& result) {
    result = D3DERR_INVALIDCALL;
    const dp::TextureRequest request{D3DRTYPE_CUBETEXTURE, edge, edge, 1, levels, usage, format, pool};
    if (FAILED(dp::checkTextureRequest(request))) return nullptr;
    levels = dp::resolveLevels(request);
    unsigned long long total = 0;
    for (UINT i = 0; i < levels; ++i)
        total += 6 * dp::formatSurfaceBytes(format, dp::mipDimension(edge, i), dp::mipDimension(edge, i));
    if (total > kTraceMaxResourceBytes) {
        result = D3DERR_OUTOFVIDEOMEMORY;
        return nullptr;
    }
    auto* cube = new TraceCubeTexture(ctx, format, usage, pool, levels);
    const bool lockable = cube->levelsLockable();
    // Faces are the outer loop, giving the face-major order that face() indexes: with 3 levels,
    // face 2 level 1 is element 2 * 3 + 1 = 7.
    for (UINT f = 0; f < 6; ++f) {
        for (UINT i = 0; i < levels; ++i) {
            const UINT size = dp::mipDimension(edge, i);
            const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, size,
                                       size};
            auto surface = std::make_unique<TraceSurface>(ctx, desc, lockable, cube, false);
            if (!surface->allocate(ctx->pitchPadding)) {
                cube->Release();
                result = D3DERR_OUTOFVIDEOMEMORY;
                return nullptr;
            }
            cube->surfaces_.push_back(std::move(surface));
        }
    }
    result = D3D_OK;
    return cube;
}

HRESULT TraceCubeTexture::QueryInterface(REFIID riid, void** ppvObj) {
    if (!ppvObj) return E_POINTER;
    if (riid == IID_IDirect3DCubeTexture9 || riid == IID_IDirect3DBaseTexture9 || riid == IID_IUnknown) {
        AddRef();
        *ppvObj = static_cast<IDirect3DCubeTexture9*>(this);
        return S_OK;
    }
    *ppvObj = nullptr;
    return E_NOINTERFACE;
}

HRESULT TraceCubeTexture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
    TraceRecord& r = ctx_->log.append(TraceCall::CubeGetLevelDesc, {obj(this), u(Level)});
    if (!pDesc || Level >= levels_) return logged(r, D3DERR_INVALIDCALL);
    *pDesc = surfaces_[Level]->desc();
    return logged(r, D3D_OK);
}

HRESULT TraceCubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level,
                                            IDirect3DSurface9** ppCubeMapSurface) {
    TraceRecord& r = ctx_->log.append(TraceCall::CubeGetCubeMapSurface, {obj(this), u(FaceType), u(Level)});
    // face returns null for a face outside 0 to 5 or a level past levels_, so one test covers
    // both.
    TraceSurface* s = face(FaceType, Level);
    if (!ppCubeMapSurface || !s) return logged(r, D3DERR_INVALIDCALL);
    *ppCubeMapSurface = s;
    AddRef();
    return logged(r, D3D_OK);
}

HRESULT TraceCubeTexture::LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* pLockedRect,
                                   const RECT* pRect, DWORD Flags) {
    TraceRecord& r = ctx_->log.append(TraceCall::CubeLockRect,
                                      {obj(this), u(FaceType), u(Level), rectArg(pRect), u(Flags)});
    TraceSurface* s = face(FaceType, Level);
    if (!s) return logged(r, D3DERR_INVALIDCALL);
    return logged(r, s->lock(pLockedRect, pRect, Flags));
}

HRESULT TraceCubeTexture::UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level) {
    TraceRecord& r = ctx_->log.append(TraceCall::CubeUnlockRect, {obj(this), u(FaceType), u(Level)});
    TraceSurface* s = face(FaceType, Level);
    if (!s) return logged(r, D3DERR_INVALIDCALL);
    return logged(r, s->unlock());
}

HRESULT TraceCubeTexture::AddDirtyRect(D3DCUBEMAP_FACES FaceType, const RECT* pDirtyRect) {
    TraceRecord& r =
        ctx_->log.append(TraceCall::CubeAddDirtyRect, {obj(this), u(FaceType), rectArg(pDirtyRect)});
    // Only the face value is checked; the rectangle is recorded, not used.
    return logged(r, FaceType < 6 ? D3D_OK : D3DERR_INVALIDCALL);
}

// ---------------------------------------------------------------------------
TraceVolumeTexture* TraceVolumeTexture::create(const std::shared_ptr<TraceContext>& ctx, UINT width,
                                               UINT height, UINT depth, UINT levels, DWORD usage,
                                               D3DFORMAT format, D3DPOOL pool, HRESULT& result) {
    result = D3DERR_INVALIDCALL;
    const dp::TextureRequest request{D3DRTYPE_VOLUMETEXTURE, width, height, depth, levels, usage, format, pool};
    if (FAILED(dp::checkTextureRequest(request))) return nullptr;
    levels = dp::resolveLevels(request);
    unsigned long long total = 0;
    // Each level counts its slice bytes times its depth, and the limit is tested as the sum grows,
    // so the loop stops at the first level that crosses it.
    for (UINT i = 0; i < levels; ++i) {
        total += dp::formatSurfaceBytes(format, dp::mipDimension(width, i), dp::mipDimension(height, i)) *
                 dp::mipDimension(depth, i);
        if (total > kTraceMaxResourceBytes) {
            result = D3DERR_OUTOFVIDEOMEMORY;
            return nullptr;
        }
    }
    auto* texture = new TraceVolumeTexture(ctx, format, usage, pool, levels);
    const bool lockable = texture->levelsLockable();
    for (UINT i = 0; i < levels; ++i) {
        const D3DVOLUME_DESC desc{format,
                                  D3DRTYPE_VOLUME,
                                  usage,
                                  pool,
                                  dp::mipDimension(width, i),
                                  dp::mipDimension(height, i),
                                  dp::mipDimension(depth, i)};
        // Volumes take the texture as container and never count toward the live totals.
        auto volume = std::make_unique<TraceVolume>(ctx, desc, lockable, texture);
        if (!volume->allocate(ctx->pitchPadding)) {
            texture->Release();
            result = D3DERR_OUTOFVIDEOMEMORY;
            return nullptr;
        }
        texture->volumes_.push_back(std::move(volume));
    }
    result = D3D_OK;
    return texture;
}

HRESULT TraceVolumeTexture::GetLevelDesc(UINT Level, D3DVOLUME_DESC* pDesc) {
    TraceRecord& r = ctx_->log.append(TraceCall::VolumeTextureGetLevelDesc, {obj(this), u(Level)});
    if (!pDesc || Level >= levels_) return logged(r, D3DERR_INVALIDCALL);
    *pDesc = volumes_[Level]->desc();
    return logged(r, D3D_OK);
}

HRESULT TraceVolumeTexture::GetVolumeLevel(UINT Level, IDirect3DVolume9** ppVolumeLevel) {
    TraceRecord& r = ctx_->log.append(TraceCall::VolumeTextureGetVolumeLevel, {obj(this), u(Level)});
    if (!ppVolumeLevel || Level >= levels_) return logged(r, D3DERR_INVALIDCALL);
    *ppVolumeLevel = volumes_[Level].get();
    AddRef();
    return logged(r, D3D_OK);
}

HRESULT TraceVolumeTexture::LockBox(UINT Level, D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox,
                                    DWORD Flags) {
    TraceRecord& r =
        ctx_->log.append(TraceCall::VolumeTextureLockBox, {obj(this), u(Level), boxArg(pBox), u(Flags)});
    if (Level >= levels_) return logged(r, D3DERR_INVALIDCALL);
    return logged(r, volumes_[Level]->lock(pLockedVolume, pBox, Flags));
}

HRESULT TraceVolumeTexture::UnlockBox(UINT Level) {
    TraceRecord& r = ctx_->log.append(TraceCall::VolumeTextureUnlockBox, {obj(this), u(Level)});
    if (Level >= levels_) return logged(r, D3DERR_INVALIDCALL);
    return logged(r, volumes_[Level]->unlock());
}

// Like the other AddDirty calls, the box is recorded and the call succeeds.
HRESULT TraceVolumeTexture::AddDirtyBox(const D3DBOX* pDirtyBox) {
    TraceRecord& r = ctx_->log.append(TraceCall::VolumeTextureAddDirtyBox, {obj(this), boxArg(pDirtyBox)});
    return logged(r, D3D_OK);
}

// ---------------------------------------------------------------------------
template <class Iface, class Desc>
HRESULT TraceBuffer<Iface, Desc>::Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) {
    TraceRecord& r =
        this->ctx_->log.append(lockCall(), {obj(this), u(OffsetToLock), u(SizeToLock), u(Flags)});
    // Past this check the pointer is cleared, so every later failure leaves null in the caller's
    // variable.
    if (!ppbData) return logged(r, D3DERR_INVALIDCALL);
    *ppbData = nullptr;
    // Size 0 locks from the offset to the end.
    const unsigned long long end =
        static_cast<unsigned long long>(OffsetToLock) + (SizeToLock == 0 ? 0 : SizeToLock);
    // The sum is formed in 64 bits so a large offset plus size cannot wrap: offset 0xfffffff0 with
    // size 0x20 gives 0x100000010, which exceeds any Size. With size 0 only the offset is tested,
    // and an offset equal to Size is accepted.
    if (OffsetToLock > desc_.Size || end > desc_.Size) return logged(r, D3DERR_INVALIDCALL);
    *ppbData = bytes_.data() + OffsetToLock;
    // Locks nest: each successful Lock raises lockCount_ and needs its own Unlock.
    ++lockCount_;
    return logged(r, D3D_OK);
}

template <class Iface, class Desc> HRESULT TraceBuffer<Iface, Desc>::Unlock() {
    TraceRecord& r = this->ctx_->log.append(unlockCall(), {obj(this)});
    // An Unlock with no outstanding Lock fails without going below zero.
    if (lockCount_ == 0) return logged(r, D3DERR_INVALIDCALL);
    --lockCount_;
    return logged(r, D3D_OK);
}

template <class Iface, class Desc> HRESULT TraceBuffer<Iface, Desc>::GetDesc(Desc* pDesc) {
    TraceRecord& r = this->ctx_->log.append(descCall(), {obj(this)});
    if (!pDesc) return logged(r, D3DERR_INVALIDCALL);
    *pDesc = desc_;
    return logged(r, D3D_OK);
}

// Explicit instantiations for the two buffer kinds, whose members are defined in this file.
template class TraceBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
template class TraceBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// ---------------------------------------------------------------------------
HRESULT TraceVertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pNumElements) {
    TraceRecord& r = ctx_->log.append(TraceCall::GetDeclaration, {obj(this)});
    // The count pointer is required; a null array asks for the count only, and a non-null array
    // must hold elements_.size() entries, D3DDECL_END included.
    if (!pNumElements) return logged(r, D3DERR_INVALIDCALL);
    *pNumElements = static_cast<UINT>(elements_.size());
    if (pElement) std::memcpy(pElement, elements_.data(), elements_.size() * sizeof(D3DVERTEXELEMENT9));
    return logged(r, D3D_OK);
}

template <class Iface> HRESULT TraceShader<Iface>::GetFunction(void* pData, UINT* pSizeOfData) {
    TraceRecord& r = this->ctx_->log.append(TraceCall::GetShaderFunction, {obj(this)});
    if (!pSizeOfData) return logged(r, D3DERR_INVALIDCALL);
    // code_ holds DWORD tokens, so 30 tokens give a 120-byte function.
    const UINT size = static_cast<UINT>(code_.size() * sizeof(DWORD));
    // A null pData asks for the size only; a buffer smaller than the code gets D3DERR_MOREDATA and
    // *pSizeOfData keeps the value the caller passed.
    if (pData) {
        if (*pSizeOfData < size) return logged(r, D3DERR_MOREDATA);
        std::memcpy(pData, code_.data(), size);
    }
    *pSizeOfData = size;
    return logged(r, D3D_OK);
}

template class TraceShader<IDirect3DVertexShader9>;
template class TraceShader<IDirect3DPixelShader9>;

// ---------------------------------------------------------------------------
TraceSurface* asTraceSurface(IDirect3DSurface9* surface) {
    // dynamic_cast finds the concrete trace type behind the interface pointer.
    return dynamic_cast<TraceSurface*>(surface);
}
TraceVertexBuffer* asTraceVertexBuffer(IDirect3DVertexBuffer9* buffer) {
    return dynamic_cast<TraceVertexBuffer*>(buffer);
}
TraceIndexBuffer* asTraceIndexBuffer(IDirect3DIndexBuffer9* buffer) {
    return dynamic_cast<TraceIndexBuffer*>(buffer);
}

}  // namespace dp

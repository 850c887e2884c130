/*
 * Implements the Direct3D 9 resource interfaces on OpenGL. Textures of all three kinds share a
 * TextureStore: create allocates the GL texture with empty levels, lockLevel and LockBox hand out
 * a per-face/level CPU copy that shadowOf makes lazily, and unlocking pushes that copy back
 * through uploadFrom, which expands DXT when the format needs it. Surfaces either forward locks
 * and reference counts to their container texture, or keep their own texture or renderbuffer and
 * CPU copy. Buffers keep a full CPU copy and upload only the locked range, orphaning the GL
 * storage on DISCARD. Each GL upload or readback first binds through the device's state cache on
 * the scratch unit.
 */
#include "platform/d3d9/gl/gl_resources.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/format_info.h"
#include "platform/d3d9/gl/gl_device.h"

namespace dp::gl {

namespace {
// Compares all bytes of the two GUIDs, so interface identity is exact byte equality.
bool sameIid(REFIID a, const IID& b) { return std::memcmp(&a, &b, sizeof(IID)) == 0; }

// Relies on the six cube face targets being consecutive enums in Direct3D's face order, so face 3
// (negative Y) gives GL_TEXTURE_CUBE_MAP_NEGATIVE_Y.
GLenum cubeFaceTarget(int face) { return GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face); }

// GL binding point used for uploads; textures go to unit 15 so that the
// stage bindings the state cache knows stay untouched.
constexpr int kScratchUnit = GlStateCache::kUnits - 1;
}  // namespace

// Registers with the device so it can call releaseGl and detach when it goes first; a null device
// registers nothing.
GlDeviceChild::GlDeviceChild(GlDevice* device) : device_(device) {
    if (device_) device_->addChild(this);
}
// After detach device_ is null, so a device that is already gone is not touched.
GlDeviceChild::~GlDeviceChild() {
    if (device_) device_->removeChild(this);
}

// The dynamic_cast yields null for an interface this backend did not make, so callers must check
// the result.
GlTextureBase* textureBaseOf(IDirect3DBaseTexture9* texture) {
    return texture ? dynamic_cast<GlTextureBase*>(texture) : nullptr;
}
GlSurface* glSurfaceOf(IDirect3DSurface9* surface) { return surface ? dynamic_cast<GlSurface*>(surface) : nullptr; }

// --- TextureStore ---------------------------------------------------------------

UINT TextureStore::levelWidth(UINT level) const { return mipDimension(width, level); }
UINT TextureStore::levelHeight(UINT level) const { return mipDimension(height, level); }
// 2D and cube levels count as depth 1, so levelBytes gives one face for them.
UINT TextureStore::levelDepth(UINT level) const { return target == GL_TEXTURE_3D ? mipDimension(depth, level) : 1; }
UINT TextureStore::rowPitch(UINT level) const { return formatRowPitch(format, levelWidth(level)); }
// For a volume this is one slice's bytes times the level's depth; for 2D and cube, one face.
size_t TextureStore::levelBytes(UINT level) const {
    return static_cast<size_t>(formatSurfaceBytes(format, levelWidth(level), levelHeight(level))) * levelDepth(level);
}

// --- GlTextureBase --------------------------------------------------------------

bool GlTextureBase::create(GlDevice* device, std::string* error) {
    TextureStore& s = store;
    // Whether DXT maps to a compressed GL format or to the expand-before-upload path depends on
    // the device's S3TC support.
    s.gl = glFormatFor(s.format, device->caps().s3tc);
    if (!s.gl.supported) {
        if (error) *error = "unsupported texture format";
        return false;
    }
    // One slot per face and level, indexed face * levels + level, so a cube texture has six times
    // as many slots.
    const size_t slots = static_cast<size_t>(s.faces) * s.levels;
    // Copies start empty; shadowOf sizes each one on first use.
    s.shadow.assign(slots, {});
    s.locked.assign(slots, 0);
    s.lockedReadOnly.assign(slots, 0);
    s.gpuNewer.assign(slots, 0);
    // CPU-only pools get no GL object; texture stays 0, and upload, download and generateMips all
    // test for it and return.
    if (s.pool == D3DPOOL_SYSTEMMEM || s.pool == D3DPOOL_SCRATCH) return true;  // CPU only

    glGenTextures(1, &s.texture);
    // Binding through the cache keeps its record of the scratch unit in step with GL.
    device->cache().bindTexture(kScratchUnit, s.target, s.texture);
    glTexParameteri(s.target, GL_TEXTURE_BASE_LEVEL, 0);
    // Capping MAX_LEVEL at the last allocated level keeps the texture complete; with levels 1 it
    // is 0, so a texture without mips still samples.
    glTexParameteri(s.target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(s.levels - 1));
    glTexParameteriv(s.target, GL_TEXTURE_SWIZZLE_RGBA, s.gl.swizzle);
    // Direct3D's rows are packed with no padding, so later uploads read with byte alignment.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (UINT l = 0; l < s.levels; ++l) {
        const GLsizei w = static_cast<GLsizei>(s.levelWidth(l)), h = static_cast<GLsizei>(s.levelHeight(l));
        // Compressed levels are allocated with a zeroed buffer of the exact compressed size: one
        // face's bytes, times the depth for a volume.
        if (s.gl.compressed) {
            const GLsizei bytes = static_cast<GLsizei>(formatSurfaceBytes(s.format, s.levelWidth(l), s.levelHeight(l)));
            std::vector<uint8_t> zeros(static_cast<size_t>(bytes) * s.levelDepth(l), 0);
            for (int f = 0; f < s.faces; ++f) {
                if (s.target == GL_TEXTURE_3D)
                    glCompressedTexImage3D(s.target, static_cast<GLint>(l), s.gl.internalFormat, w, h,
                                           static_cast<GLsizei>(s.levelDepth(l)), 0,
                                           static_cast<GLsizei>(zeros.size()), zeros.data());
                else
                    glCompressedTexImage2D(s.target == GL_TEXTURE_CUBE_MAP ? cubeFaceTarget(f) : s.target,
                                           static_cast<GLint>(l), s.gl.internalFormat, w, h, 0, bytes, zeros.data());
            }
        } else if (s.target == GL_TEXTURE_3D) {
            // Uncompressed levels are allocated with null data, so their contents are undefined
            // until the first upload.
            glTexImage3D(s.target, static_cast<GLint>(l), static_cast<GLint>(s.gl.internalFormat), w, h,
                         static_cast<GLsizei>(s.levelDepth(l)), 0, s.gl.format, s.gl.type, nullptr);
        } else {
            // A cube level is complete only when each of its six faces is specified.
            for (int f = 0; f < s.faces; ++f)
                glTexImage2D(s.target == GL_TEXTURE_CUBE_MAP ? cubeFaceTarget(f) : s.target, static_cast<GLint>(l),
                             static_cast<GLint>(s.gl.internalFormat), w, h, 0, s.gl.format, s.gl.type, nullptr);
        }
    }
    // Returns true when GL reports no error; otherwise it stores the message if error is non-null
    // and returns false either way, since the comma expression yields false.
    return glGetError() == GL_NO_ERROR || (error && (*error = "cannot create the GL texture", false));
}

// The copy is read from GL only when it is first allocated; a copy that already exists is returned
// unchanged even when fromGpu is set, so callers that need fresh GPU content call download
// themselves.
std::vector<uint8_t>& GlTextureBase::shadowOf(int face, UINT level, bool fromGpu) {
    const size_t slot = store.slot(face, level);
    auto& sh = store.shadow[slot];
    if (sh.empty()) {
        sh.assign(store.levelBytes(level), 0);
        // download does nothing for CPU-only textures or block formats, so those copies start as
        // zeros.
        if (fromGpu || store.gpuNewer[slot]) download(face, level);
        // The flag is cleared whether or not a readback happened, because the copy is now the one
        // to use.
        store.gpuNewer[slot] = 0;
    }
    return sh;
}

void GlTextureBase::upload(int face, UINT level) { uploadFrom(face, level, store.shadow[store.slot(face, level)]); }

void GlTextureBase::uploadFrom(int face, UINT level, const std::vector<uint8_t>& sh) {
    TextureStore& s = store;
    if (!s.texture || !device_) return;
    // A size mismatch, including an empty copy that was never locked, uploads nothing.
    if (sh.size() != s.levelBytes(level)) return;
    device_->cache().bindTexture(kScratchUnit, s.target, s.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row length 0 means rows are exactly the level's width, overriding any value left set by
    // other code.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const GLsizei w = static_cast<GLsizei>(s.levelWidth(level)), h = static_cast<GLsizei>(s.levelHeight(level));
    const GLenum faceTarget = s.target == GL_TEXTURE_CUBE_MAP ? cubeFaceTarget(face) : s.target;
    // Block data goes to GL as is, with the compressed internal format naming its layout.
    if (s.gl.compressed) {
        if (s.target == GL_TEXTURE_3D)
            glCompressedTexSubImage3D(s.target, static_cast<GLint>(level), 0, 0, 0, w, h,
                                      static_cast<GLsizei>(s.levelDepth(level)), s.gl.internalFormat,
                                      static_cast<GLsizei>(sh.size()), sh.data());
        else
            glCompressedTexSubImage2D(faceTarget, static_cast<GLint>(level), 0, 0, w, h, s.gl.internalFormat,
                                      static_cast<GLsizei>(sh.size()), sh.data());
    } else if (s.gl.decompress) {
        // Each depth slice is expanded from its own block bytes and appended; a 4x4 level of depth
        // 2 ends with 2 * 64 = 128 bytes of BGRA.
        const size_t sliceBytes = formatSurfaceBytes(s.format, s.levelWidth(level), s.levelHeight(level));
        std::vector<uint8_t> rgba, all;
        for (UINT z = 0; z < s.levelDepth(level); ++z) {
            decompressDxt(s.format, sh.data() + z * sliceBytes, s.levelWidth(level), s.levelHeight(level), rgba);
            all.insert(all.end(), rgba.begin(), rgba.end());
        }
        // BGRA with unsigned bytes matches the B, G, R, A order of decompressDxt's output.
        if (s.target == GL_TEXTURE_3D)
            glTexSubImage3D(s.target, static_cast<GLint>(level), 0, 0, 0, w, h,
                            static_cast<GLsizei>(s.levelDepth(level)), GL_BGRA, GL_UNSIGNED_BYTE, all.data());
        else
            glTexSubImage2D(faceTarget, static_cast<GLint>(level), 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, all.data());
    } else if (s.target == GL_TEXTURE_3D) {
        glTexSubImage3D(s.target, static_cast<GLint>(level), 0, 0, 0, w, h, static_cast<GLsizei>(s.levelDepth(level)),
                        s.gl.format, s.gl.type, sh.data());
    } else {
        glTexSubImage2D(faceTarget, static_cast<GLint>(level), 0, 0, w, h, s.gl.format, s.gl.type, sh.data());
    }
    // Only a change to level 0 marks an automatic chain dirty; the flag is cleared by
    // generateMips.
    if (level == 0 && s.autoGenMips) {
        s.mipsDirty = true;
        device_->texturesChanged();
    }
}

// Reads the whole level into the existing slot, which must already be levelBytes long (shadowOf
// sizes it); block formats are skipped because GL would return a different layout.
void GlTextureBase::download(int face, UINT level) {
    TextureStore& s = store;
    if (!s.texture || !device_ || s.gl.compressed || s.gl.decompress) return;
    auto& sh = s.shadow[s.slot(face, level)];
    if (s.target == GL_TEXTURE_CUBE_MAP) {
        // glGetTexImage reads one face of a cube map by its face target.
        device_->cache().bindTexture(kScratchUnit, s.target, s.texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(cubeFaceTarget(face), static_cast<GLint>(level), s.gl.format, s.gl.type, sh.data());
    } else {
        device_->cache().bindTexture(kScratchUnit, s.target, s.texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(s.target, static_cast<GLint>(level), s.gl.format, s.gl.type, sh.data());
    }
}

void GlTextureBase::generateMips() {
    TextureStore& s = store;
    // Expanded DXT textures hold BGRA in GL and are generated; compressed ones and single-level
    // textures are left alone.
    if (!s.texture || !device_ || s.levels < 2 || s.gl.compressed) return;
    device_->cache().bindTexture(kScratchUnit, s.target, s.texture);
    // The levels are made from the top level, whatever SetLOD chose.
    if (s.lod) glTexParameteri(s.target, GL_TEXTURE_BASE_LEVEL, 0);
    glGenerateMipmap(s.target);
    if (s.lod) glTexParameteri(s.target, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(s.lod));
    s.mipsDirty = false;
    // CPU copies of the lower levels are stale now.
    for (int f = 0; f < s.faces; ++f)
        for (UINT l = 1; l < s.levels; ++l) s.shadow[s.slot(f, l)].clear();
}

void GlTextureBase::setLod(DWORD lodNew) {
    TextureStore& s = store;
    // Other pools keep lod at 0, which is what GetLOD then reports.
    if (s.pool != D3DPOOL_MANAGED) return;
    // Clamped to the last level: with 5 levels, a request of 9 gives 4.
    const DWORD lod = lodNew < s.levels ? lodNew : s.levels - 1;
    // No GL work or device notice when the level does not change.
    if (lod == s.lod) return;
    // Stored even without a GL texture, so GetLOD reports it.
    s.lod = lod;
    if (!s.texture || !device_) return;
    device_->cache().bindTexture(kScratchUnit, s.target, s.texture);  // issues a held draw first
    glTexParameteri(s.target, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(lod));
    device_->texturesChanged();  // the samplers' lowest level is relative to it
}

void GlTextureBase::releaseGl() {
    if (store.texture && device_) {
        // The device forgets the name before GL frees it; store.texture is then 0, so a second
        // call does nothing.
        device_->forgetTexture(store.texture);
        glDeleteTextures(1, &store.texture);
    }
    store.texture = 0;
}

template <class I> HRESULT GlTextureImpl<I>::GetDevice(IDirect3DDevice9** ppDevice) {
    // Fails once the device has detached this texture.
    if (!ppDevice || !device_) return D3DERR_INVALIDCALL;
    *ppDevice = static_cast<IDirect3DDevice9*>(device_);
    (*ppDevice)->AddRef();
    return D3D_OK;
}

namespace {

void fillSurfaceDesc(const TextureStore& s, UINT level, D3DSURFACE_DESC* d) {
    d->Format = s.format;
    d->Type = D3DRTYPE_SURFACE;
    d->Usage = s.usage;
    d->Pool = s.pool;
    // Multisampling is always reported as none for texture levels.
    d->MultiSampleType = D3DMULTISAMPLE_NONE;
    d->MultiSampleQuality = 0;
    d->Width = s.levelWidth(level);
    d->Height = s.levelHeight(level);
}

// The byte offset of a rectangle's top-left corner in a level (block rows
// for DXT).
size_t rectOffset(D3DFORMAT format, UINT pitch, const RECT* r) {
    if (!r) return 0;
    const FormatInfo fi = formatInfo(format);
    if (fi.compressed) return static_cast<size_t>(r->top / 4) * pitch + static_cast<size_t>(r->left / 4) * fi.blockBytes;
    return static_cast<size_t>(r->top) * pitch + static_cast<size_t>(r->left) * (fi.bitsPerPixel / 8);
}

// A null rect means the whole level; empty rects (left == right) pass, and negative coordinates
// fail before the casts to UINT.
bool rectInside(const RECT* r, UINT w, UINT h) {
    return !r || (r->left >= 0 && r->top >= 0 && r->left <= r->right && r->top <= r->bottom &&
                  static_cast<UINT>(r->right) <= w && static_cast<UINT>(r->bottom) <= h);
}

}  // namespace

// Shared by 2D and cube textures; volumes use LockBox.
HRESULT lockLevel(GlTextureBase& t, int face, UINT level, D3DLOCKED_RECT* out, const RECT* rect, DWORD flags) {
    TextureStore& s = t.store;
    // Levels past visibleLevels fail, so an automatic chain locks level 0 only.
    if (!out || level >= s.visibleLevels() || !rectInside(rect, s.levelWidth(level), s.levelHeight(level)))
        return D3DERR_INVALIDCALL;
    const size_t slot = s.slot(face, level);
    // Each face/level can hold one lock at a time.
    if (s.locked[slot]) return D3DERR_INVALIDCALL;
    const bool renderTarget = (s.usage & D3DUSAGE_RENDERTARGET) != 0;
    // DISCARD gives memory whose contents do not matter; otherwise a render
    // target's copy is read back so the caller sees what was drawn.
    auto& sh = t.shadowOf(face, level, renderTarget);
    if (renderTarget && !(flags & D3DLOCK_DISCARD)) t.download(face, level);
    s.locked[slot] = 1;
    // Remembered so that unlocking a read-only lock sends nothing to GL.
    s.lockedReadOnly[slot] = (flags & D3DLOCK_READONLY) ? 1 : 0;
    out->Pitch = static_cast<INT>(s.rowPitch(level));
    // pBits points into the copy, so it stays valid only while that copy is not cleared or
    // resized.
    out->pBits = sh.data() + rectOffset(s.format, s.rowPitch(level), rect);
    return D3D_OK;
}

HRESULT unlockLevel(GlTextureBase& t, int face, UINT level) {
    TextureStore& s = t.store;
    if (level >= s.visibleLevels()) return D3DERR_INVALIDCALL;
    const size_t slot = s.slot(face, level);
    if (!s.locked[slot]) return D3DERR_INVALIDCALL;
    s.locked[slot] = 0;
    // The whole face/level is uploaded, not just the locked rectangle.
    if (!s.lockedReadOnly[slot]) t.upload(face, level);
    return D3D_OK;
}

// --- GlTexture ------------------------------------------------------------------

GlTexture::~GlTexture() {
    // The level surfaces go before the GL texture; their own releaseGl frees nothing, because
    // their texture and renderbuffer names are 0.
    surfaces.clear();
    releaseGl();
}

HRESULT GlTexture::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // The base-texture and IUnknown requests get the same pointer; each success adds one
    // reference.
    if (sameIid(riid, IID_IDirect3DTexture9) || sameIid(riid, IID_IDirect3DBaseTexture9) || sameIid(riid, IID_IUnknown)) {
        *ppv = static_cast<IDirect3DTexture9*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT GlTexture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
    if (!pDesc || Level >= store.visibleLevels()) return D3DERR_INVALIDCALL;
    fillSurfaceDesc(store, Level, pDesc);
    return D3D_OK;
}

GlSurface* GlTexture::surface(int face, UINT level) {
    // The face argument is unused for indexing here: a 2D texture has one surface per level.
    if (surfaces.empty()) surfaces.resize(store.levels);
    auto& s = surfaces[level];
    // Made on first request and owned by the texture; its reference count is the texture's.
    if (!s) s = std::make_unique<GlSurface>(device_, this, face, level);
    return s.get();
}

HRESULT GlTexture::GetSurfaceLevel(UINT Level, IDirect3DSurface9** pp) {
    if (!pp || Level >= store.visibleLevels()) return D3DERR_INVALIDCALL;
    *pp = surface(0, Level);
    (*pp)->AddRef();
    return D3D_OK;
}

HRESULT GlTexture::LockRect(UINT Level, D3DLOCKED_RECT* p, const RECT* r, DWORD flags) {
    return lockLevel(*this, 0, Level, p, r, flags);
}
HRESULT GlTexture::UnlockRect(UINT Level) { return unlockLevel(*this, 0, Level); }

// --- GlCubeTexture ----------------------------------------------------------------

GlCubeTexture::~GlCubeTexture() {
    surfaces.clear();
    releaseGl();
}

HRESULT GlCubeTexture::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (sameIid(riid, IID_IDirect3DCubeTexture9) || sameIid(riid, IID_IDirect3DBaseTexture9) ||
        sameIid(riid, IID_IUnknown)) {
        *ppv = static_cast<IDirect3DCubeTexture9*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT GlCubeTexture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
    if (!pDesc || Level >= store.visibleLevels()) return D3DERR_INVALIDCALL;
    fillSurfaceDesc(store, Level, pDesc);
    return D3D_OK;
}

GlSurface* GlCubeTexture::surface(int face, UINT level) {
    // Six faces per level, indexed the same way as the store's slots.
    if (surfaces.empty()) surfaces.resize(static_cast<size_t>(6) * store.levels);
    auto& s = surfaces[store.slot(face, level)];
    if (!s) s = std::make_unique<GlSurface>(device_, this, face, level);
    return s.get();
}

HRESULT GlCubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT Level, IDirect3DSurface9** pp) {
    // The cast to DWORD turns a negative face value into a large one, so it is rejected too.
    if (!pp || Level >= store.visibleLevels() || static_cast<DWORD>(face) > 5) return D3DERR_INVALIDCALL;
    *pp = surface(static_cast<int>(face), Level);
    (*pp)->AddRef();
    return D3D_OK;
}

HRESULT GlCubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT Level, D3DLOCKED_RECT* p, const RECT* r, DWORD flags) {
    if (static_cast<DWORD>(face) > 5) return D3DERR_INVALIDCALL;
    return lockLevel(*this, static_cast<int>(face), Level, p, r, flags);
}
HRESULT GlCubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT Level) {
    if (static_cast<DWORD>(face) > 5) return D3DERR_INVALIDCALL;
    return unlockLevel(*this, static_cast<int>(face), Level);
}

// --- GlVolumeTexture ---------------------------------------------------------------

GlVolumeTexture::~GlVolumeTexture() {
    volumes.clear();
    // The GlVolume objects only point at this texture, so they go first.
    releaseGl();
}

HRESULT GlVolumeTexture::GetLevelDesc(UINT Level, D3DVOLUME_DESC* d) {
    if (!d || Level >= store.visibleLevels()) return D3DERR_INVALIDCALL;
    d->Format = store.format;
    d->Type = D3DRTYPE_VOLUME;
    d->Usage = store.usage;
    d->Pool = store.pool;
    d->Width = store.levelWidth(Level);
    d->Height = store.levelHeight(Level);
    d->Depth = store.levelDepth(Level);
    return D3D_OK;
}

HRESULT GlVolumeTexture::GetVolumeLevel(UINT Level, IDirect3DVolume9** pp) {
    if (!pp || Level >= store.visibleLevels()) return D3DERR_INVALIDCALL;
    // Sized on first request; a level's object is made once and then reused.
    if (volumes.empty()) volumes.resize(store.levels);
    if (!volumes[Level]) volumes[Level] = std::make_unique<GlVolume>(this, Level);
    *pp = volumes[Level].get();
    (*pp)->AddRef();
    return D3D_OK;
}

HRESULT GlVolumeTexture::LockBox(UINT Level, D3DLOCKED_BOX* p, const D3DBOX* box, DWORD flags) {
    if (!p || Level >= store.visibleLevels()) return D3DERR_INVALIDCALL;
    const UINT w = store.levelWidth(Level), h = store.levelHeight(Level), dd = store.levelDepth(Level);
    // Unlike rectInside, an empty box in any axis fails; the fields are unsigned, so no negative
    // check is needed.
    if (box && (box->Left >= box->Right || box->Top >= box->Bottom || box->Front >= box->Back || box->Right > w ||
                box->Bottom > h || box->Back > dd))
        return D3DERR_INVALIDCALL;
    const size_t slot = store.slot(0, Level);
    if (store.locked[slot]) return D3DERR_INVALIDCALL;
    // A volume is read from GL only when gpuNewer flags the level.
    auto& sh = shadowOf(0, Level, false);
    store.locked[slot] = 1;
    store.lockedReadOnly[slot] = (flags & D3DLOCK_READONLY) ? 1 : 0;
    const UINT pitch = store.rowPitch(Level);
    // One w x h plane in bytes, the step between depth slices.
    const UINT slice = static_cast<UINT>(formatSurfaceBytes(store.format, w, h));
    p->RowPitch = static_cast<INT>(pitch);
    p->SlicePitch = static_cast<INT>(slice);
    size_t offset = 0;
    if (box) {
        RECT r{static_cast<LONG>(box->Left), static_cast<LONG>(box->Top), static_cast<LONG>(box->Right),
               static_cast<LONG>(box->Bottom)};
        // Skips Front whole slices, then goes to the rectangle's corner within the slice.
        offset = static_cast<size_t>(box->Front) * slice + rectOffset(store.format, pitch, &r);
    }
    p->pBits = sh.data() + offset;
    return D3D_OK;
}

// Face 0 with the volume's slot, so the whole box is uploaded on unlock.
HRESULT GlVolumeTexture::UnlockBox(UINT Level) { return unlockLevel(*this, 0, Level); }

// --- GlSurface ----------------------------------------------------------------------

GlSurface::GlSurface(GlDevice* device, GlTextureBase* container, int face, UINT level)
    : GlDeviceChild(device), container(container), face(face), level(level) {
    // The description is copied from the container when the surface is made.
    const TextureStore& s = container->store;
    width = s.levelWidth(level);
    height = s.levelHeight(level);
    format = s.format;
    gl = s.gl;
    pool = s.pool;
    usage = s.usage;
    // Zero because AddRef and Release go to the container while it is set.
    refs_ = 0;  // counts go to the container
}

GlSurface::GlSurface(GlDevice* device, UINT w, UINT h, D3DFORMAT f, D3DPOOL p, DWORD u)
    : GlDeviceChild(device), width(w), height(h), format(f), pool(p), usage(u) {}

GlSurface::~GlSurface() {
    // The device forgets this surface before its GL objects are freed.
    if (device_) device_->forgetSurface(this);
    releaseGl();
}

bool GlSurface::create(std::string* error) {
    // Without a device, S3TC counts as absent, so DXT takes the expand path.
    gl = glFormatFor(format, device_ ? device_->caps().s3tc : false);
    if (!gl.supported) {
        if (error) *error = "unsupported surface format";
        return false;
    }
    // CPU-only surfaces get no GL object; glName then returns 0.
    if (pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH) return true;
    if (gl.depth) {
        // Depth formats get a renderbuffer; LockRect rejects them, so they are never read or
        // written from the CPU.
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, gl.internalFormat, static_cast<GLsizei>(width),
                              static_cast<GLsizei>(height));
    } else {
        // Compressed surfaces return before any GL object is made, so texture stays 0 and
        // uploadBytes skips them.
        if (gl.compressed) return true;  // plain DXT surfaces stay on the CPU
        glGenTextures(1, &texture);
        device_->cache().bindTexture(kScratchUnit, GL_TEXTURE_2D, texture);
        // One level only, so the texture is complete without mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl.internalFormat), static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), 0, gl.format, gl.type, nullptr);
    }
    // Checks errors from both the renderbuffer and the texture branches.
    if (glGetError() != GL_NO_ERROR) {
        if (error) *error = "cannot create the GL surface";
        return false;
    }
    return true;
}

ULONG GlSurface::AddRef() {
    // A level surface shares its texture's count, so releasing the last reference here destroys
    // the texture, which owns and deletes this surface.
    if (container) return container->self()->AddRef();
    return ++refs_;
}

ULONG GlSurface::Release() {
    if (container) return container->self()->Release();
    const ULONG r = --refs_;
    // Only a stand-alone surface deletes itself.
    if (r == 0) delete this;
    return r;
}

HRESULT GlSurface::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (sameIid(riid, IID_IDirect3DSurface9) || sameIid(riid, IID_IUnknown)) {
        *ppv = static_cast<IDirect3DSurface9*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT GlSurface::GetDevice(IDirect3DDevice9** ppDevice) {
    if (!ppDevice || !device_) return D3DERR_INVALIDCALL;
    *ppDevice = device_;
    device_->AddRef();
    return D3D_OK;
}

HRESULT GlSurface::GetDesc(D3DSURFACE_DESC* d) {
    if (!d) return D3DERR_INVALIDCALL;
    d->Format = format;
    d->Type = D3DRTYPE_SURFACE;
    d->Usage = usage;
    d->Pool = pool;
    d->MultiSampleType = D3DMULTISAMPLE_NONE;
    d->MultiSampleQuality = 0;
    d->Width = width;
    d->Height = height;
    return D3D_OK;
}

UINT GlSurface::rowPitch() const { return formatRowPitch(format, width); }

std::vector<uint8_t>& GlSurface::bytes(bool fromGpu) {
    // A level surface's bytes are the container's copy of that face and level.
    if (container) return container->shadowOf(face, level, fromGpu);
    if (shadow.empty()) {
        shadow.assign(static_cast<size_t>(formatSurfaceBytes(format, width, height)), 0);
        // On first use the copy starts as zeros and is filled from GL only if asked and a texture
        // exists.
        fromGpu = fromGpu && texture;
    } else {
        // Once the copy exists, CPU-only surfaces are never refreshed from GL.
        fromGpu = fromGpu && texture && !cpuOnly();
    }
    // Renderbuffer surfaces have texture 0, so they are never read back.
    if (fromGpu && texture && device_) {
        device_->cache().bindTexture(kScratchUnit, GL_TEXTURE_2D, texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, gl.format, gl.type, shadow.data());
    }
    return shadow;
}

void GlSurface::uploadBytes() {
    if (container) {
        container->upload(face, level);
        return;
    }
    // Nothing is sent for renderbuffer-only, compressed or never-locked surfaces.
    if (!texture || !device_ || shadow.empty() || gl.compressed) return;
    device_->cache().bindTexture(kScratchUnit, GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The expand path turns DXT blocks into BGRA, as in uploadFrom.
    if (gl.decompress) {
        std::vector<uint8_t> rgba;
        decompressDxt(format, shadow.data(), width, height, rgba);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA,
                        GL_UNSIGNED_BYTE, rgba.data());
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), gl.format,
                        gl.type, shadow.data());
    }
}

HRESULT GlSurface::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD flags) {
    // Locks on a level surface use the container's own lock state and copy.
    if (container) {
        if (auto* t = dynamic_cast<GlCubeTexture*>(container))
            return t->LockRect(static_cast<D3DCUBEMAP_FACES>(face), level, out, rect, flags);
        if (auto* t = dynamic_cast<GlTexture*>(container)) return t->LockRect(level, out, rect, flags);
        return D3DERR_INVALIDCALL;
    }
    // Depth surfaces cannot be locked, and a surface holds one lock at a time.
    if (!out || gl.depth || lockedNow || !rectInside(rect, width, height)) return D3DERR_INVALIDCALL;
    // Reads GL back unless the lock is DISCARD or the surface is CPU-only.
    auto& b = bytes(!cpuOnly() && !(flags & D3DLOCK_DISCARD));
    lockedNow = true;
    lockedReadOnly = (flags & D3DLOCK_READONLY) != 0;
    out->Pitch = static_cast<INT>(rowPitch());
    // pBits points into the surface's copy, offset to the rectangle's corner.
    out->pBits = b.data() + rectOffset(format, rowPitch(), rect);
    return D3D_OK;
}

HRESULT GlSurface::UnlockRect() {
    if (container) {
        if (auto* t = dynamic_cast<GlCubeTexture*>(container))
            return t->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), level);
        if (auto* t = dynamic_cast<GlTexture*>(container)) return t->UnlockRect(level);
        return D3DERR_INVALIDCALL;
    }
    // Unlocking a surface that is not locked fails without uploading.
    if (!lockedNow) return D3DERR_INVALIDCALL;
    lockedNow = false;
    // Read-only locks send nothing back to GL.
    if (!lockedReadOnly) uploadBytes();
    return D3D_OK;
}

HRESULT GlSurface::GetContainer(REFIID riid, void** ppContainer) {
    if (!ppContainer) return E_POINTER;
    // Stand-alone surfaces have no container, so the out pointer is cleared.
    if (!container) {
        *ppContainer = nullptr;
        return E_NOINTERFACE;
    }
    // The container's QueryInterface decides which interfaces it gives out.
    return container->self()->QueryInterface(riid, ppContainer);
}

GLenum GlSurface::attachTarget() const {
    // A renderbuffer is checked first, since depth surfaces have no texture.
    if (renderbuffer) return GL_RENDERBUFFER;
    if (container && container->store.target == GL_TEXTURE_CUBE_MAP) return cubeFaceTarget(face);
    return GL_TEXTURE_2D;
}

GLuint GlSurface::glName() const {
    // A level surface names its container's texture; it is 0 for a CPU-only texture.
    if (container) return container->store.texture;
    return renderbuffer ? renderbuffer : texture;
}

void GlSurface::releaseGl() {
    // After detach nothing is freed here.
    if (!device_) return;
    if (texture) {
        device_->forgetTexture(texture);
        glDeleteTextures(1, &texture);
    }
    if (renderbuffer) glDeleteRenderbuffers(1, &renderbuffer);
    // Names are zeroed so a second call frees nothing.
    texture = renderbuffer = 0;
}

// --- buffers ----------------------------------------------------------------------

bool GlBufferStore::create(GLenum target) {
    // length must be set before create; the CPU copy covers the whole buffer and starts zeroed.
    data.assign(length, 0);
    // System-memory buffers are drawn from as well (meshes loaded for editing
    // live there): they get a GL copy, refreshed on unlock like managed ones.
    if (pool == D3DPOOL_SCRATCH) return true;
    glGenBuffers(1, &buffer);
    // The element binding belongs to the vertex array; create through
    // GL_ARRAY_BUFFER so that no vertex array is touched.
    (void)target;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // DYNAMIC usage picks the dynamic GL hint; all other buffers use the static one.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(length), nullptr,
                 (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return glGetError() == GL_NO_ERROR;
}

HRESULT GlBufferStore::lock(UINT offset, UINT size, void** out, DWORD flags) {
    if (!out || lockedNow) return D3DERR_INVALIDCALL;
    // An offset equal to length passes and, with size 0, gives an empty lock.
    if (offset > length) return D3DERR_INVALIDCALL;
    // With length 100 and offset 40, size 0 locks 60 bytes.
    if (size == 0) size = length - offset;  // 0 locks everything from the offset
    // Compared as length - offset so that offset + size cannot overflow; offset 40 with size 70
    // fails.
    if (size > length - offset) return D3DERR_INVALIDCALL;
    lockedNow = true;
    lockedReadOnly = (flags & D3DLOCK_READONLY) != 0;
    // The locked range is what unlock uploads.
    dirtyBegin = offset;
    dirtyEnd = offset + size;
    if ((flags & D3DLOCK_DISCARD) && buffer && device_) {
        // Orphan: the GPU keeps the old storage for draws in flight.
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        // The whole buffer becomes dirty, so unlock sends the full CPU copy, including bytes
        // outside the locked range.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(length), nullptr, GL_DYNAMIC_DRAW);
        dirtyBegin = 0;
        dirtyEnd = length;
    }
    *out = data.data() + offset;
    return D3D_OK;
}

HRESULT GlBufferStore::unlock() {
    if (!lockedNow) return D3DERR_INVALIDCALL;
    lockedNow = false;
    // Read-only locks, empty ranges and buffers without a GL object upload nothing.
    if (!lockedReadOnly && buffer && device_ && dirtyEnd > dirtyBegin) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(dirtyBegin), static_cast<GLsizeiptr>(dirtyEnd - dirtyBegin),
                        data.data() + dirtyBegin);
    }
    return D3D_OK;
}

void GlBufferStore::releaseGl() {
    if (buffer && device_) {
        // The device forgets the name before GL frees it; buffer is then 0.
        device_->forgetBuffer(buffer);
        glDeleteBuffers(1, &buffer);
    }
    buffer = 0;
}

// Each buffer frees its GL object when its last reference goes.
GlVertexBuffer::~GlVertexBuffer() { releaseGl(); }
GlIndexBuffer::~GlIndexBuffer() { releaseGl(); }

HRESULT GlVertexBuffer::GetDevice(IDirect3DDevice9** pp) {
    // Fails once the device has detached the buffer.
    if (!pp || !device_) return D3DERR_INVALIDCALL;
    *pp = device_;
    device_->AddRef();
    return D3D_OK;
}
HRESULT GlIndexBuffer::GetDevice(IDirect3DDevice9** pp) {
    if (!pp || !device_) return D3DERR_INVALIDCALL;
    *pp = device_;
    device_->AddRef();
    return D3D_OK;
}

HRESULT GlVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* d) {
    if (!d) return D3DERR_INVALIDCALL;
    // Vertex buffers always report the vertex-data format and the FVF they were made with.
    d->Format = D3DFMT_VERTEXDATA;
    d->Type = D3DRTYPE_VERTEXBUFFER;
    d->Usage = usage;
    d->Pool = pool;
    d->Size = length;
    d->FVF = fvf;
    return D3D_OK;
}

HRESULT GlIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* d) {
    if (!d) return D3DERR_INVALIDCALL;
    // Index buffers report the index format they were made with, such as 16- or 32-bit.
    d->Format = format;
    d->Type = D3DRTYPE_INDEXBUFFER;
    d->Usage = usage;
    d->Pool = pool;
    d->Size = length;
    return D3D_OK;
}

HRESULT GlVertexDeclaration::GetDevice(IDirect3DDevice9** pp) {
    if (!pp || !device_) return D3DERR_INVALIDCALL;
    *pp = static_cast<IDirect3DDevice9*>(device_);
    (*pp)->AddRef();
    return D3D_OK;
}

HRESULT GlVertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* p, UINT* n) {
    // Called with a null array, it only reports the count; otherwise the array must hold that many
    // entries, including the end marker.
    if (!n) return D3DERR_INVALIDCALL;
    if (p) std::copy(elements.begin(), elements.end(), p);
    *n = static_cast<UINT>(elements.size());
    return D3D_OK;
}

template <class I> HRESULT GlShader<I>::GetDevice(IDirect3DDevice9** pp) {
    if (!pp || !device_) return D3DERR_INVALIDCALL;
    *pp = static_cast<IDirect3DDevice9*>(device_);
    (*pp)->AddRef();
    return D3D_OK;
}

// Explicit instantiations emit the template members defined here for the three texture kinds and
// the two shader kinds.
template class GlTextureImpl<IDirect3DTexture9>;
template class GlTextureImpl<IDirect3DCubeTexture9>;
template class GlTextureImpl<IDirect3DVolumeTexture9>;
template class GlShader<IDirect3DVertexShader9>;
template class GlShader<IDirect3DPixelShader9>;

}  // namespace dp::gl

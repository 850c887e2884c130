/*
 * Declares the trace backend's COM-style objects over a shared TraceContext. TraceObject supplies
 * reference counting, device lookup and the context's live-resource counters, and TraceResource
 * adds priority and PreLoad on top. The surface and volume classes each own a TracePixels level
 * with a lock flag, while TraceBaseTexture carries format, usage, pool, level count, LOD and the
 * autogen filter. The three texture classes own their levels through unique_ptr, and the levels
 * hold plain pointers back to them. TraceBuffer keeps a byte vector with a nesting lock count, and
 * declarations and shaders keep the vectors they were built with.
 */
#pragma once
// The trace backend's objects: textures, surfaces, volumes, buffers,
// declarations and shaders, all in CPU memory. Reference counts are
// intrusive; a texture's level surfaces share the texture's count (as in
// Direct3D), so holding a level keeps the texture alive.

#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/trace/trace_context.h"
#include "platform/d3d9/trace/trace_pixels.h"

namespace dp {

// Reference counting and live-resource bookkeeping shared by every object.
template <class Iface> class TraceObject : public Iface {
public:
    // defaultPool is honoured only for counted objects, so liveDefaultPoolResources never counts
    // an object that liveResources leaves out.
    TraceObject(std::shared_ptr<TraceContext> ctx, bool counted, bool defaultPool)
        : ctx_(std::move(ctx)), counted_(counted), defaultPool_(counted && defaultPool) {
        if (counted_) ++ctx_->liveResources;
        if (defaultPool_) ++ctx_->liveDefaultPoolResources;
    }
    // Undoes exactly the increments the constructor made, using the same stored flags.
    ~TraceObject() override {
        if (counted_) --ctx_->liveResources;
        if (defaultPool_) --ctx_->liveDefaultPoolResources;
    }
    TraceObject(const TraceObject&) = delete;
    TraceObject& operator=(const TraceObject&) = delete;

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        if (refs_ == 0) return 0; // released once too often: ignore rather than free twice
        const ULONG left = --refs_;
        // The object is gone after delete, so the local copy of the count is what gets returned.
        if (left == 0) delete this;
        return left;
    }
    ULONG refCount() const { return refs_; }
    TraceContext& context() const { return *ctx_; }

protected:
    // Hands out the context's device with a reference the caller must release; fails on a null out
    // pointer, or with *out null when the context has no device.
    HRESULT deviceOf(IDirect3DDevice9** out) const {
        if (!out) return D3DERR_INVALIDCALL;
        *out = ctx_->device;
        if (!*out) return D3DERR_INVALIDCALL;
        (*out)->AddRef();
        return D3D_OK;
    }

    std::shared_ptr<TraceContext> ctx_;
    // Starts at 1: the creator holds the first reference.
    ULONG refs_ = 1;
    // Fixed at construction; decides whether this object is in liveResources.
    bool counted_;
    bool defaultPool_;
};

template <class Iface> class TraceResource : public TraceObject<Iface> {
public:
    using TraceObject<Iface>::TraceObject;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override { return this->deviceOf(ppDevice); }
    // Priority is stored and returned but affects nothing else; the previous value, starting from
    // 0, is returned.
    DWORD SetPriority(DWORD priority) override {
        const DWORD old = priority_;
        priority_ = priority;
        return old;
    }
    DWORD GetPriority() override { return priority_; }
    // PreLoad has nothing to do for memory that is already in place.
    void PreLoad() override {}

private:
    DWORD priority_ = 0;
};

// ---------------------------------------------------------------------------
class TraceSurface final : public TraceResource<IDirect3DSurface9> {
public:
    // A surface of its own (render target, depth stencil, offscreen plain,
    // back buffer) when container is null; else a level of that texture.
    TraceSurface(std::shared_ptr<TraceContext> ctx, const D3DSURFACE_DESC& desc, bool lockable,
                 IDirect3DBaseTexture9* container, bool counted);
    ~TraceSurface() override = default;

    // Sizes the pixel memory from desc_ with the given row padding and the backend's byte limit;
    // after a false result lock refuses the surface.
    bool allocate(UINT padding);

    // Both go to the container when there is one, otherwise to this object's own count.
    ULONG AddRef() override;
    ULONG Release() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect() override;
    HRESULT GetContainer(REFIID riid, void** ppContainer) override;

    // Unlogged work shared with the containers' Lock/Unlock.
    HRESULT lock(D3DLOCKED_RECT* out, const RECT* rect, DWORD flags);
    // Shared with TraceTexture and TraceCubeTexture, which call it for their levels.
    HRESULT unlock();

    const D3DSURFACE_DESC& desc() const { return desc_; }
    TracePixels& pixels() { return pixels_; }
    const TracePixels& pixels() const { return pixels_; }
    // True between a successful lock and its unlock.
    bool locked() const { return locked_; }
    // Fixed at construction; lock enforces it only when the context's strictRules is set.
    bool lockable() const { return lockable_; }
    IDirect3DBaseTexture9* container() const { return container_; }

private:
    D3DSURFACE_DESC desc_;
    bool lockable_;
    // Not owned: a texture owns its levels through its surfaces_ vector.
    IDirect3DBaseTexture9* container_;
    TracePixels pixels_;
    bool locked_ = false;
};

// A volume-texture level: it is never counted and forwards its references to container_, which it
// does not own.
class TraceVolume final : public TraceObject<IDirect3DVolume9> {
public:
    TraceVolume(std::shared_ptr<TraceContext> ctx, const D3DVOLUME_DESC& desc, bool lockable,
                IDirect3DVolumeTexture9* container);
    ~TraceVolume() override = default;

    bool allocate(UINT padding);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override { return deviceOf(ppDevice); }
    HRESULT GetDesc(D3DVOLUME_DESC* pDesc) override;
    HRESULT LockBox(D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox, DWORD Flags) override;
    HRESULT UnlockBox() override;

    // Unlogged lock and unlock shared with TraceVolumeTexture's LockBox and UnlockBox.
    HRESULT lock(D3DLOCKED_BOX* out, const D3DBOX* box, DWORD flags);
    HRESULT unlock();

    const D3DVOLUME_DESC& desc() const { return desc_; }
    TracePixels& pixels() { return pixels_; }
    const TracePixels& pixels() const { return pixels_; }

private:
    D3DVOLUME_DESC desc_;
    bool lockable_;
    IDirect3DVolumeTexture9* container_;
    TracePixels pixels_;
    bool locked_ = false;
};

// ---------------------------------------------------------------------------
// What the three texture kinds share: LOD, level count, mip generation.
template <class Iface> class TraceBaseTexture : public TraceResource<Iface> {
public:
    // Textures are always counted, and default-pool textures also enter the default-pool count.
    TraceBaseTexture(std::shared_ptr<TraceContext> ctx, D3DFORMAT format, DWORD usage, D3DPOOL pool,
                     UINT levels)
        : TraceResource<Iface>(std::move(ctx), true, pool == D3DPOOL_DEFAULT), format_(format), usage_(usage),
          pool_(pool), levels_(levels) {}

    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override { return lod_; }
    DWORD GetLevelCount() override;
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) override;
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return autoGenFilter_; }
    void GenerateMipSubLevels() override;

    D3DFORMAT format() const { return format_; }
    DWORD usage() const { return usage_; }
    D3DPOOL pool() const { return pool_; }
    UINT levels() const { return levels_; }

protected:
    // Without strictRules every level is lockable. With it, levels lock only when the pool is not
    // default or the usage is dynamic, and the usage is neither render target nor depth stencil;
    // e.g. a managed plain texture is lockable, a default-pool one without D3DUSAGE_DYNAMIC is
    // not.
    bool levelsLockable() const {
        return !this->ctx_->strictRules || ((pool_ != D3DPOOL_DEFAULT || (usage_ & D3DUSAGE_DYNAMIC)) &&
                                            !(usage_ & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)));
    }

    D3DFORMAT format_;
    DWORD usage_;
    D3DPOOL pool_;
    // The resolved level count, which is also the length of each face's run of levels.
    UINT levels_;
    // Changes only for managed textures; see SetLOD.
    DWORD lod_ = 0;
    // Starts as linear; SetAutoGenFilterType refuses D3DTEXF_NONE, so that value is never stored.
    D3DTEXTUREFILTERTYPE autoGenFilter_ = D3DTEXF_LINEAR;
};

class TraceTexture final : public TraceBaseTexture<IDirect3DTexture9> {
public:
    // Creates the texture with all its levels, or returns null with `result`
    // set (unknown format, zero or oversized dimensions).
    static TraceTexture* create(const std::shared_ptr<TraceContext>& ctx, UINT width, UINT height,
                                UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, HRESULT& result);
    ~TraceTexture() override = default;

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) override;
    HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect(UINT Level) override;
    HRESULT AddDirtyRect(const RECT* pDirtyRect) override;

    // Returns null past the last level instead of indexing out of range.
    TraceSurface* level(UINT i) const { return i < surfaces_.size() ? surfaces_[i].get() : nullptr; }

private:
    using TraceBaseTexture::TraceBaseTexture;
    // One surface per mip level, in level order; destroyed with the texture.
    std::vector<std::unique_ptr<TraceSurface>> surfaces_;
};

class TraceCubeTexture final : public TraceBaseTexture<IDirect3DCubeTexture9> {
public:
    static TraceCubeTexture* create(const std::shared_ptr<TraceContext>& ctx, UINT edge, UINT levels,
                                    DWORD usage, D3DFORMAT format, D3DPOOL pool, HRESULT& result);
    ~TraceCubeTexture() override = default;

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level,
                              IDirect3DSurface9** ppCubeMapSurface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                     DWORD Flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES FaceType, const RECT* pDirtyRect) override;

    // Face f at level l is element f * levels_ + l; a face of 6 or more or a level past the last
    // gives null.
    TraceSurface* face(D3DCUBEMAP_FACES f, UINT level) const {
        return f < 6 && level < levels_ ? surfaces_[static_cast<std::size_t>(f) * levels_ + level].get()
                                        : nullptr;
    }

private:
    using TraceBaseTexture::TraceBaseTexture;
    std::vector<std::unique_ptr<TraceSurface>> surfaces_; // face-major
};

class TraceVolumeTexture final : public TraceBaseTexture<IDirect3DVolumeTexture9> {
public:
    static TraceVolumeTexture* create(const std::shared_ptr<TraceContext>& ctx, UINT width, UINT height,
                                      UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      HRESULT& result);
    ~TraceVolumeTexture() override = default;

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    HRESULT GetLevelDesc(UINT Level, D3DVOLUME_DESC* pDesc) override;
    HRESULT GetVolumeLevel(UINT Level, IDirect3DVolume9** ppVolumeLevel) override;
    HRESULT LockBox(UINT Level, D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox, DWORD Flags) override;
    HRESULT UnlockBox(UINT Level) override;
    HRESULT AddDirtyBox(const D3DBOX* pDirtyBox) override;

    // Returns null past the last level instead of indexing out of range.
    TraceVolume* level(UINT i) const { return i < volumes_.size() ? volumes_[i].get() : nullptr; }

private:
    using TraceBaseTexture::TraceBaseTexture;
    // One volume per mip level, in level order, owned by the texture.
    std::vector<std::unique_ptr<TraceVolume>> volumes_;
};

// ---------------------------------------------------------------------------
template <class Iface, class Desc> class TraceBuffer : public TraceResource<Iface> {
public:
    // bytes_ is sized to desc.Size and zero-filled by the vector constructor.
    TraceBuffer(std::shared_ptr<TraceContext> ctx, const Desc& desc)
        : TraceResource<Iface>(std::move(ctx), true, desc.Pool == D3DPOOL_DEFAULT), desc_(desc),
          bytes_(desc.Size) {}

    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(Desc* pDesc) override;

    const Desc& desc() const { return desc_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    UINT lockCount() const { return lockCount_; }

protected:
    // Each derived buffer names its own TraceCall values, so the shared Lock, Unlock and GetDesc
    // log the right kind.
    virtual TraceCall lockCall() const = 0;
    virtual TraceCall unlockCall() const = 0;
    virtual TraceCall descCall() const = 0;

    Desc desc_;
    std::vector<std::uint8_t> bytes_;
    // Outstanding Lock calls; Lock raises it and Unlock lowers it, never below zero.
    UINT lockCount_ = 0;
};

// Adds only its resource type and log call kinds to the shared buffer code.
class TraceVertexBuffer final : public TraceBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC> {
public:
    using TraceBuffer::TraceBuffer;
    ~TraceVertexBuffer() override = default;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }

private:
    TraceCall lockCall() const override { return TraceCall::VertexBufferLock; }
    TraceCall unlockCall() const override { return TraceCall::VertexBufferUnlock; }
    TraceCall descCall() const override { return TraceCall::VertexBufferGetDesc; }
};

// Adds only its resource type and log call kinds to the shared buffer code.
class TraceIndexBuffer final : public TraceBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC> {
public:
    using TraceBuffer::TraceBuffer;
    ~TraceIndexBuffer() override = default;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }

private:
    TraceCall lockCall() const override { return TraceCall::IndexBufferLock; }
    TraceCall unlockCall() const override { return TraceCall::IndexBufferUnlock; }
    TraceCall descCall() const override { return TraceCall::IndexBufferGetDesc; }
};

// ---------------------------------------------------------------------------
class TraceVertexDeclaration final : public TraceObject<IDirect3DVertexDeclaration9> {
public:
    // elements includes the closing D3DDECL_END.
    TraceVertexDeclaration(std::shared_ptr<TraceContext> ctx, std::vector<D3DVERTEXELEMENT9> elements)
        : TraceObject(std::move(ctx), true, false), elements_(std::move(elements)) {}
    ~TraceVertexDeclaration() override = default;

    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override { return deviceOf(ppDevice); }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pNumElements) override;

    const std::vector<D3DVERTEXELEMENT9>& elements() const { return elements_; }

private:
    // Stored as given, D3DDECL_END included; GetDeclaration copies it out whole.
    std::vector<D3DVERTEXELEMENT9> elements_;
};

template <class Iface> class TraceShader final : public TraceObject<Iface> {
public:
    // code holds the shader's DWORD tokens, which GetFunction copies out byte for byte.
    TraceShader(std::shared_ptr<TraceContext> ctx, std::vector<DWORD> code)
        : TraceObject<Iface>(std::move(ctx), true, false), code_(std::move(code)) {}
    ~TraceShader() override = default;

    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override { return this->deviceOf(ppDevice); }
    HRESULT GetFunction(void* pData, UINT* pSizeOfData) override;

    const std::vector<DWORD>& code() const { return code_; }

private:
    std::vector<DWORD> code_;
};

using TraceVertexShader = TraceShader<IDirect3DVertexShader9>;
using TracePixelShader = TraceShader<IDirect3DPixelShader9>;

// The trace objects behind interface pointers (null for objects of another
// backend or null pointers).
TraceSurface* asTraceSurface(IDirect3DSurface9* surface);
TraceVertexBuffer* asTraceVertexBuffer(IDirect3DVertexBuffer9* buffer);
TraceIndexBuffer* asTraceIndexBuffer(IDirect3DIndexBuffer9* buffer);

}  // namespace dp

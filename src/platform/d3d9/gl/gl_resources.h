#pragma once
// The Direct3D resources of the OpenGL backend: textures (2D, cube,
// volume) and their surfaces and volumes, stand-alone surfaces (render
// targets, depth buffers, system-memory surfaces, the back buffer), vertex
// and index buffers, vertex declarations and shaders.
//
// Every resource keeps a CPU copy of what Lock hands out, made on the first
// lock; Unlock uploads it. Resources hold a plain pointer to their device;
// when the device dies first it frees their GL objects and detaches them.

#include <epoxy/gl.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/ref_counted.h"
#include "platform/d3d9/gl/gl_formats.h"

namespace dp::gl {

class GlDevice;

// Something that holds GL objects the device must free when it goes first.
class GlDeviceChild {
public:
    explicit GlDeviceChild(GlDevice* device);
    virtual ~GlDeviceChild();
    GlDeviceChild(const GlDeviceChild&) = delete;
    GlDeviceChild& operator=(const GlDeviceChild&) = delete;
    // The device is going away: free GL objects, forget it.
    virtual void releaseGl() = 0;
    void detach() { device_ = nullptr; }
    GlDevice* device() const { return device_; }

protected:
    GlDevice* device_;
};

class GlSurface;
class GlVolume;

// The GL texture object behind a Direct3D texture of any kind, with the CPU
// copies of locked levels.
class TextureStore {
public:
    GLenum target = GL_TEXTURE_2D;  // GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP or GL_TEXTURE_3D
    GLuint texture = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    GlFormat gl;
    D3DPOOL pool = D3DPOOL_MANAGED;
    DWORD usage = 0;
    UINT width = 0, height = 0, depth = 1;
    UINT levels = 1;
    int faces = 1;
    bool autoGenMips = false;
    bool mipsDirty = false;
    D3DTEXTUREFILTERTYPE autoGenFilter = D3DTEXF_LINEAR;
    DWORD lod = 0;
    // CPU copy per face and level, in Direct3D's layout; empty until locked.
    std::vector<std::vector<uint8_t>> shadow;
    std::vector<uint8_t> locked;  // per face*levels + level: currently locked
    std::vector<uint8_t> lockedReadOnly;
    // Per face/level: GL holds content the (empty) CPU copy lacks, so the
    // copy is read back from GL when it is next needed.
    std::vector<uint8_t> gpuNewer;

    UINT levelWidth(UINT level) const;
    UINT levelHeight(UINT level) const;
    UINT levelDepth(UINT level) const;
    // Levels a caller may reach: an automatic chain shows its top level only
    // (the device makes the others), as GetLevelCount says.
    UINT visibleLevels() const { return autoGenMips ? 1 : levels; }
    size_t slot(int face, UINT level) const { return static_cast<size_t>(face) * levels + level; }
    UINT rowPitch(UINT level) const;
    size_t levelBytes(UINT level) const;  // one face (2D) or the whole box (volume)
    bool gpuOnly() const { return pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH ? false : true; }
};

// Mix-in that lets the device find the store behind any texture interface.
class GlTextureBase : public GlDeviceChild {
public:
    using GlDeviceChild::GlDeviceChild;
    TextureStore store;
    // Sends a face/level's CPU copy to GL.
    void upload(int face, UINT level);
    // Sends `bytes` (a face/level in Direct3D's layout) to GL.
    void uploadFrom(int face, UINT level, const std::vector<uint8_t>& bytes);
    // Whether GL can give a face/level's content back (not for block
    // formats), so the CPU copy need not be kept.
    bool canDownload() const { return store.texture && !store.gl.compressed && !store.gl.decompress; }
    // Fills a face/level's CPU copy from GL (render targets read back).
    void download(int face, UINT level);
    std::vector<uint8_t>& shadowOf(int face, UINT level, bool fromGpu);
    void generateMips();
    // IDirect3DBaseTexture9::SetLOD: managed textures only; the level becomes
    // the texture's base level, so it holds whatever the mip filter.
    void setLod(DWORD lod);
    void releaseGl() override;
    bool create(GlDevice* device, std::string* error);
    virtual IUnknown* self() = 0;
};

// Common part of the three texture interfaces.
template <class I> class GlTextureImpl : public RefCounted<I>, public GlTextureBase {
public:
    explicit GlTextureImpl(GlDevice* device) : GlTextureBase(device) {}
    IUnknown* self() override { return this; }
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    DWORD SetLOD(DWORD lodNew) override {
        const DWORD old = store.lod;
        setLod(lodNew);
        return old;
    }
    DWORD GetLOD() override { return store.lod; }
    DWORD GetLevelCount() override { return store.visibleLevels(); }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE f) override {
        if (f == D3DTEXF_NONE) return D3DERR_INVALIDCALL;
        store.autoGenFilter = f;
        return D3D_OK;
    }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return store.autoGenFilter; }
    void GenerateMipSubLevels() override { generateMips(); }
};

class GlTexture final : public GlTextureImpl<IDirect3DTexture9> {
public:
    using GlTextureImpl::GlTextureImpl;
    ~GlTexture() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) override;
    HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect(UINT Level) override;
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }
    GlSurface* surface(int face, UINT level);
    std::vector<std::unique_ptr<GlSurface>> surfaces;
};

class GlCubeTexture final : public GlTextureImpl<IDirect3DCubeTexture9> {
public:
    using GlTextureImpl::GlTextureImpl;
    ~GlCubeTexture() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level, IDirect3DSurface9** ppCubeMapSurface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES FaceType, UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                     DWORD Flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) override { return D3D_OK; }
    GlSurface* surface(int face, UINT level);
    std::vector<std::unique_ptr<GlSurface>> surfaces;
};

class GlVolumeTexture final : public GlTextureImpl<IDirect3DVolumeTexture9> {
public:
    using GlTextureImpl::GlTextureImpl;
    ~GlVolumeTexture() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    HRESULT GetLevelDesc(UINT Level, D3DVOLUME_DESC* pDesc) override;
    HRESULT GetVolumeLevel(UINT Level, IDirect3DVolume9** ppVolumeLevel) override;
    HRESULT LockBox(UINT Level, D3DLOCKED_BOX* pLockedVolume, const D3DBOX* pBox, DWORD Flags) override;
    HRESULT UnlockBox(UINT Level) override;
    HRESULT AddDirtyBox(const D3DBOX*) override { return D3D_OK; }
    std::vector<std::unique_ptr<GlVolume>> volumes;
};

// A surface: a level (and face) of a texture, or a surface of its own.
class GlSurface final : public RefCounted<IDirect3DSurface9>, public GlDeviceChild {
public:
    // Level of a texture: shares the container's reference count.
    GlSurface(GlDevice* device, GlTextureBase* container, int face, UINT level);
    // Stand-alone: render target, depth buffer, offscreen plain surface.
    GlSurface(GlDevice* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage);
    ~GlSurface() override;
    bool create(std::string* error);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect() override;
    HRESULT GetContainer(REFIID riid, void** ppContainer) override;
    void releaseGl() override;

    // GL view of the surface.
    GLenum attachTarget() const;  // GL_TEXTURE_2D, a cube face target, or GL_RENDERBUFFER
    GLuint glName() const;        // texture or renderbuffer name (0: CPU only)
    bool isDepth() const { return gl.depth; }
    bool cpuOnly() const { return !container && (pool == D3DPOOL_SYSTEMMEM || pool == D3DPOOL_SCRATCH); }
    std::vector<uint8_t>& bytes(bool fromGpu);  // CPU copy in Direct3D's layout
    void uploadBytes();                          // CPU copy -> GL
    UINT rowPitch() const;

    GlTextureBase* container = nullptr;
    int face = 0;
    UINT level = 0;
    UINT width = 0, height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    GlFormat gl;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    DWORD usage = 0;
    // Stand-alone storage.
    GLuint texture = 0;
    GLuint renderbuffer = 0;
    std::vector<uint8_t> shadow;
    bool lockedNow = false;
    bool lockedReadOnly = false;
    bool internalOwned = false;  // back buffer / auto depth: the device holds it
};

class GlVolume final : public IDirect3DVolume9 {
public:
    GlVolume(GlVolumeTexture* container, UINT level) : container_(container), level_(level) {}
    ~GlVolume() override = default;
    ULONG AddRef() override { return container_->AddRef(); }
    ULONG Release() override { return container_->Release(); }
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override { return container_->GetDevice(ppDevice); }
    HRESULT GetDesc(D3DVOLUME_DESC* pDesc) override { return container_->GetLevelDesc(level_, pDesc); }
    HRESULT LockBox(D3DLOCKED_BOX* p, const D3DBOX* box, DWORD flags) override {
        return container_->LockBox(level_, p, box, flags);
    }
    HRESULT UnlockBox() override { return container_->UnlockBox(level_); }

private:
    GlVolumeTexture* container_;
    UINT level_;
};

// Vertex and index buffers: a GL buffer and a CPU copy for Lock.
class GlBufferStore : public GlDeviceChild {
public:
    using GlDeviceChild::GlDeviceChild;
    GLuint buffer = 0;
    std::vector<uint8_t> data;
    UINT length = 0;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    bool lockedNow = false;
    bool lockedReadOnly = false;
    UINT dirtyBegin = 0, dirtyEnd = 0;
    bool create(GLenum target);
    HRESULT lock(UINT offset, UINT size, void** out, DWORD flags);
    HRESULT unlock();
    void releaseGl() override;
};

class GlVertexBuffer final : public RefCounted<IDirect3DVertexBuffer9>, public GlBufferStore {
public:
    GlVertexBuffer(GlDevice* device, DWORD fvf) : GlBufferStore(device), fvf(fvf) {}
    ~GlVertexBuffer() override;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override {
        return lock(OffsetToLock, SizeToLock, ppbData, Flags);
    }
    HRESULT Unlock() override { return unlock(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;
    DWORD fvf;
};

class GlIndexBuffer final : public RefCounted<IDirect3DIndexBuffer9>, public GlBufferStore {
public:
    GlIndexBuffer(GlDevice* device, D3DFORMAT format) : GlBufferStore(device), format(format) {}
    ~GlIndexBuffer() override;
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override {
        return lock(OffsetToLock, SizeToLock, ppbData, Flags);
    }
    HRESULT Unlock() override { return unlock(); }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) override;
    D3DFORMAT format;
};

// Declarations and shaders hold no GL objects; they are device children
// only so that a device dying first detaches them (GetDevice then fails).
class GlVertexDeclaration final : public RefCounted<IDirect3DVertexDeclaration9>, public GlDeviceChild {
public:
    GlVertexDeclaration(GlDevice* device, std::vector<D3DVERTEXELEMENT9> elements)
        : GlDeviceChild(device), elements(std::move(elements)) {}
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pNumElements) override;
    void releaseGl() override {}
    std::vector<D3DVERTEXELEMENT9> elements;  // including D3DDECL_END
    uint64_t id = 0;                          // distinct per declaration, for layout caches
};

// A shader from GLSL source (see gl_device_api.h). Linking happens at draw
// time for each vertex/pixel pair.
template <class I> class GlShader final : public RefCounted<I>, public GlDeviceChild {
public:
    GlShader(GlDevice* device, std::vector<DWORD> blob, std::string source, uint64_t id)
        : GlDeviceChild(device), blob(std::move(blob)), source(std::move(source)), id(id) {}
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override;
    void releaseGl() override {}
    HRESULT GetFunction(void* pData, UINT* pSizeOfData) override {
        if (!pSizeOfData) return D3DERR_INVALIDCALL;
        const UINT bytes = static_cast<UINT>(blob.size() * sizeof(DWORD));
        if (pData) {
            if (*pSizeOfData < bytes) return D3DERR_INVALIDCALL;
            std::copy(blob.begin(), blob.end(), static_cast<DWORD*>(pData));
        }
        *pSizeOfData = bytes;
        return D3D_OK;
    }
    std::vector<DWORD> blob;
    std::string source;
    uint64_t id;
    // What the effect compiler marks in its GLSL: Direct3D fogs after pixel
    // shaders below model 3; a vertex shader that writes FOG gives the fog
    // factor itself.
    bool belowModel3 = source.find("// dp_shader_model 3") == std::string::npos;
    bool writesFog = source.find("// dp_writes_fog") != std::string::npos;
};
using GlVertexShader = GlShader<IDirect3DVertexShader9>;
using GlPixelShader = GlShader<IDirect3DPixelShader9>;

GlTextureBase* textureBaseOf(IDirect3DBaseTexture9* texture);
GlSurface* glSurfaceOf(IDirect3DSurface9* surface);

}  // namespace dp::gl

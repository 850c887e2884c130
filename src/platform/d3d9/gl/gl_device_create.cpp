// Resource creation of the GL device: textures, buffers, surfaces,
// vertex declarations and shaders from GLSL.

#include <algorithm>
#include <cstring>

#include "platform/d3d9/format_info.h"
#include "platform/d3d9/fvf.h"
#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/resource_rules.h"

namespace dp::gl {

namespace {
// The most one buffer may hold; a larger one fails as out of memory.
constexpr UINT kMaxBufferBytes = 1u << 30;

// Shared tail of the three texture creators. If create fails, the error text is dropped, the new
// object's reference is released and D3DERR_INVALIDCALL is returned. The out pointer is written
// only on success.
template <class T, class I> HRESULT finishTexture(T* t, GlDevice* device, I** out) {
    std::string error;
    if (!t->create(device, &error)) {
        t->Release();
        return D3DERR_INVALIDCALL;
    }
    *out = t;
    return D3D_OK;
}

// Levels the GL texture holds: what the caller sees, except that an
// automatic chain keeps every level behind the one it shows.
UINT storedLevels(const TextureRequest& request, UINT w, UINT h, UINT d) {
    // With D3DUSAGE_AUTOGENMIPMAP the stored chain length comes from fullMipLevelCount of the
    // size, whatever level count was asked for. Without it, resolveLevels decides the count from
    // the request.
    return (request.usage & D3DUSAGE_AUTOGENMIPMAP) ? fullMipLevelCount(w, h, d) : resolveLevels(request);
}
}  // namespace

// Validates the whole request before allocating, so a rejected request allocates nothing. All
// store fields are set before finishTexture calls create on the new texture.
HRESULT GlDevice::CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** pp, HANDLE*) {
    const TextureRequest request{D3DRTYPE_TEXTURE, w, h, 1, levels, usage, format, pool};
    if (!pp || FAILED(checkTextureRequest(request))) return D3DERR_INVALIDCALL;
    auto* t = new GlTexture(this);
    TextureStore& s = t->store;
    s.target = GL_TEXTURE_2D;
    s.format = format;
    s.pool = pool;
    s.usage = usage;
    s.width = w;
    s.height = h;
    s.levels = storedLevels(request, w, h, 1);
    s.autoGenMips = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
    return finishTexture(t, this, pp);
}

// Same sequence as CreateTexture, but on a GL_TEXTURE_3D target. This is the only creator that
// sets the store's depth, and it also passes that depth into the level count.
HRESULT GlDevice::CreateVolumeTexture(UINT w, UINT h, UINT d, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DVolumeTexture9** pp, HANDLE*) {
    const TextureRequest request{D3DRTYPE_VOLUMETEXTURE, w, h, d, levels, usage, format, pool};
    if (!pp || FAILED(checkTextureRequest(request))) return D3DERR_INVALIDCALL;
    auto* t = new GlVolumeTexture(this);
    TextureStore& s = t->store;
    s.target = GL_TEXTURE_3D;
    s.format = format;
    s.pool = pool;
    s.usage = usage;
    s.width = w;
    s.height = h;
    s.depth = d;
    s.levels = storedLevels(request, w, h, d);
    s.autoGenMips = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
    return finishTexture(t, this, pp);
}

// The single edge serves as both width and height of each face. The store records six faces on a
// GL_TEXTURE_CUBE_MAP target, and the level count is computed as for a 2D texture of edge by edge
// with depth 1.
HRESULT GlDevice::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture9** pp, HANDLE*) {
    const TextureRequest request{D3DRTYPE_CUBETEXTURE, edge, edge, 1, levels, usage, format, pool};
    if (!pp || FAILED(checkTextureRequest(request))) return D3DERR_INVALIDCALL;
    auto* t = new GlCubeTexture(this);
    TextureStore& s = t->store;
    s.target = GL_TEXTURE_CUBE_MAP;
    s.faces = 6;
    s.format = format;
    s.pool = pool;
    s.usage = usage;
    s.width = s.height = edge;
    s.levels = storedLevels(request, edge, edge, 1);
    s.autoGenMips = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
    return finishTexture(t, this, pp);
}

// Errors come in two kinds. A request that fails validation returns D3DERR_INVALIDCALL, while a
// length over kMaxBufferBytes or a failed GL buffer creation returns D3DERR_OUTOFVIDEOMEMORY. For
// example, a length of exactly 1 << 30 bytes passes the size check and 1 << 30 plus 1 fails it.
HRESULT GlDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** pp,
                                     HANDLE*) {
    if (!pp || FAILED(checkVertexBufferRequest(length, fvf, pool))) return D3DERR_INVALIDCALL;
    if (length > kMaxBufferBytes) return D3DERR_OUTOFVIDEOMEMORY;
    auto* b = new GlVertexBuffer(this, fvf);
    b->length = length;
    b->usage = usage;
    b->pool = pool;
    if (!b->create(GL_ARRAY_BUFFER)) {
        b->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *pp = b;
    return D3D_OK;
}

// Follows the same checks and error split as CreateVertexBuffer. The buffer keeps the index
// format, which later decides whether indices are 2 or 4 bytes wide.
HRESULT GlDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** pp, HANDLE*) {
    if (!pp || FAILED(checkIndexBufferRequest(length, format, pool))) return D3DERR_INVALIDCALL;
    if (length > kMaxBufferBytes) return D3DERR_OUTOFVIDEOMEMORY;
    auto* b = new GlIndexBuffer(this, format);
    b->length = length;
    b->usage = usage;
    b->pool = pool;
    if (!b->create(GL_ELEMENT_ARRAY_BUFFER)) {
        b->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *pp = b;
    return D3D_OK;
}

namespace {
// On failure the surface's reference is released and D3DERR_INVALIDCALL is returned. The out
// pointer is left untouched unless create succeeds.
HRESULT finishSurface(GlSurface* s, IDirect3DSurface9** pp) {
    std::string error;
    if (!s->create(&error)) {
        s->Release();
        return D3DERR_INVALIDCALL;
    }
    *pp = s;
    return D3D_OK;
}
}  // namespace

// The multisample type and quality are only checked here; they are not passed to the surface. The
// lockable flag is ignored, and the surface is always created in D3DPOOL_DEFAULT with
// D3DUSAGE_RENDERTARGET.
HRESULT GlDevice::CreateRenderTarget(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                     DWORD quality, BOOL, IDirect3DSurface9** pp, HANDLE*) {
    if (!pp || FAILED(checkSurfaceRequest(SurfaceKind::RenderTarget, w, h, format)) ||
        FAILED(checkMultiSample(multiSample, quality)))
        return D3DERR_INVALIDCALL;
    return finishSurface(new GlSurface(this, w, h, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET), pp);
}

HRESULT GlDevice::CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                            DWORD quality, BOOL, IDirect3DSurface9** pp, HANDLE*) {
    if (!pp || FAILED(checkSurfaceRequest(SurfaceKind::DepthStencil, w, h, format)) ||
        FAILED(checkMultiSample(multiSample, quality)))
        return D3DERR_INVALIDCALL;
    return finishSurface(new GlSurface(this, w, h, format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL), pp);
}

// Unlike the render target and depth-stencil creators, this one takes its pool from the caller and
// passes a usage of 0.
HRESULT GlDevice::CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** pp,
                                              HANDLE*) {
    if (!pp || FAILED(checkSurfaceRequest(SurfaceKind::OffscreenPlain, w, h, format, pool)))
        return D3DERR_INVALIDCALL;
    return finishSurface(new GlSurface(this, w, h, format, pool, 0), pp);
}

// Copies elements up to and including the end marker, whose Stream is 0xFF, reading at most
// MAXD3DDECLLENGTH + 1 entries. Streams above 3 are rejected to match the four vertex streams the
// draw path binds. A list with no marker within that limit fails at the final check.
HRESULT GlDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** pp) {
    if (!elements || !pp) return D3DERR_INVALIDCALL;
    std::vector<D3DVERTEXELEMENT9> list;
    for (int i = 0; i < MAXD3DDECLLENGTH + 1; ++i) {
        list.push_back(elements[i]);
        if (elements[i].Stream == 0xFF) break;
        if (elements[i].Type > D3DDECLTYPE_UNUSED || declTypeSize(elements[i].Type) == 0 || elements[i].Stream > 3)
            return D3DERR_INVALIDCALL;
    }
    if (list.empty() || list.back().Stream != 0xFF) return D3DERR_INVALIDCALL;
    auto* d = new GlVertexDeclaration(this, std::move(list));
    // The declaration's id becomes its layout key for vertex array caching in the draw path.
    d->id = nextId();
    *pp = d;
    return D3D_OK;
}

namespace {
// readGlslShaderBlob reports how many words the blob spans. Exactly that many words are copied
// from f, and the GLSL source is extracted alongside them.
bool glslFromBlob(const DWORD* f, std::vector<DWORD>& blob, std::string& source) {
    std::size_t words = 0;
    if (!readGlslShaderBlob(f, words, &source)) return false;
    blob.assign(f, f + words);
    return true;
}
}  // namespace

// Both shader kinds keep the raw words and the GLSL text, and each gets a fresh id from nextId.
HRESULT GlDevice::CreateVertexShader(const DWORD* f, IDirect3DVertexShader9** pp) {
    std::vector<DWORD> blob;
    std::string source;
    if (!pp || !glslFromBlob(f, blob, source)) return D3DERR_INVALIDCALL;
    *pp = new GlVertexShader(this, std::move(blob), std::move(source), nextId());
    return D3D_OK;
}

HRESULT GlDevice::CreatePixelShader(const DWORD* f, IDirect3DPixelShader9** pp) {
    std::vector<DWORD> blob;
    std::string source;
    if (!pp || !glslFromBlob(f, blob, source)) return D3DERR_INVALIDCALL;
    *pp = new GlPixelShader(this, std::move(blob), std::move(source), nextId());
    return D3D_OK;
}

}  // namespace dp::gl

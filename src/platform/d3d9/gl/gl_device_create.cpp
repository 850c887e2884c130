// Resource creation of the GL device: textures, buffers, surfaces,
// vertex declarations and shaders from GLSL.

#include <algorithm>
#include <cstring>

#include "platform/d3d9/format_info.h"
#include "platform/d3d9/fvf.h"
#include "platform/d3d9/gl/gl_device.h"

namespace dp::gl {

namespace {
template <class T, class I> HRESULT finishTexture(T* t, GlDevice* device, I** out) {
    std::string error;
    if (!t->create(device, &error)) {
        t->Release();
        return D3DERR_INVALIDCALL;
    }
    *out = t;
    return D3D_OK;
}

UINT levelsFor(UINT levels, DWORD usage, UINT w, UINT h, UINT d) {
    const UINT full = fullMipLevelCount(w, h, d);
    if (usage & D3DUSAGE_AUTOGENMIPMAP) return full;
    return levels == 0 || levels > full ? full : levels;
}
}  // namespace

HRESULT GlDevice::CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** pp, HANDLE*) {
    if (!pp || w == 0 || h == 0 || w > 8192 || h > 8192 || !formatInfo(format).known) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    auto* t = new GlTexture(this);
    TextureStore& s = t->store;
    s.target = GL_TEXTURE_2D;
    s.format = format;
    s.pool = pool;
    s.usage = usage;
    s.width = w;
    s.height = h;
    s.levels = levelsFor(levels, usage, w, h, 1);
    s.autoGenMips = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
    return finishTexture(t, this, pp);
}

HRESULT GlDevice::CreateVolumeTexture(UINT w, UINT h, UINT d, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DVolumeTexture9** pp, HANDLE*) {
    if (!pp || w == 0 || h == 0 || d == 0 || w > 2048 || h > 2048 || d > 2048 || !formatInfo(format).known ||
        (usage & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    auto* t = new GlVolumeTexture(this);
    TextureStore& s = t->store;
    s.target = GL_TEXTURE_3D;
    s.format = format;
    s.pool = pool;
    s.usage = usage;
    s.width = w;
    s.height = h;
    s.depth = d;
    s.levels = levelsFor(levels, usage, w, h, d);
    s.autoGenMips = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
    return finishTexture(t, this, pp);
}

HRESULT GlDevice::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture9** pp, HANDLE*) {
    if (!pp || edge == 0 || edge > 8192 || !formatInfo(format).known) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    auto* t = new GlCubeTexture(this);
    TextureStore& s = t->store;
    s.target = GL_TEXTURE_CUBE_MAP;
    s.faces = 6;
    s.format = format;
    s.pool = pool;
    s.usage = usage;
    s.width = s.height = edge;
    s.levels = levelsFor(levels, usage, edge, edge, 1);
    s.autoGenMips = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
    return finishTexture(t, this, pp);
}

HRESULT GlDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** pp,
                                     HANDLE*) {
    if (!pp || length == 0 || length > (1u << 30)) return D3DERR_INVALIDCALL;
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

HRESULT GlDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** pp, HANDLE*) {
    if (!pp || length == 0 || length > (1u << 30) || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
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

HRESULT GlDevice::CreateRenderTarget(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                     IDirect3DSurface9** pp, HANDLE*) {
    if (!pp || w == 0 || h == 0 || w > 8192 || h > 8192 || !glFormatFor(format, false).renderable ||
        glFormatFor(format, false).depth)
        return D3DERR_INVALIDCALL;
    return finishSurface(new GlSurface(this, w, h, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET), pp);
}

HRESULT GlDevice::CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                            IDirect3DSurface9** pp, HANDLE*) {
    if (!pp || w == 0 || h == 0 || w > 8192 || h > 8192 || !glFormatFor(format, false).depth)
        return D3DERR_INVALIDCALL;
    return finishSurface(new GlSurface(this, w, h, format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL), pp);
}

HRESULT GlDevice::CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** pp,
                                              HANDLE*) {
    if (!pp || w == 0 || h == 0 || w > 8192 || h > 8192 || !formatInfo(format).known || formatInfo(format).depth ||
        pool == D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    return finishSurface(new GlSurface(this, w, h, format, pool, 0), pp);
}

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
    d->id = nextId();
    *pp = d;
    return D3D_OK;
}

namespace {
bool glslFromBlob(const DWORD* f, std::vector<DWORD>& blob, std::string& source) {
    std::size_t words = 0;
    if (!readGlslShaderBlob(f, words, &source)) return false;
    blob.assign(f, f + words);
    return true;
}
}  // namespace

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

#include "platform/d3d9/gl/gl_device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/default_states.h"
#include "platform/d3d9/format_info.h"
#include "platform/d3d9/fvf.h"
#include "platform/d3d9/gl/gl_direct3d.h"

namespace dp::gl {

namespace {

D3DMATRIX identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

}  // namespace

GlDevice::GlDevice(GlDirect3D* parent, std::unique_ptr<GlContext> context, const D3DPRESENT_PARAMETERS& params,
                   HWND focus, DWORD behavior)
    : parent_(parent), context_(std::move(context)), params_(params), focus_(focus), behavior_(behavior) {
    if (parent_) parent_->AddRef();
    world_.assign(256, identity());
    vsConstF_.assign(256 * 4, 0.0f);
    psConstF_.assign(224 * 4, 0.0f);
    vsConstI_.assign(16 * 4, 0);
    psConstI_.assign(16 * 4, 0);
    vsConstB_.assign(16, 0);
    psConstB_.assign(16, 0);
}

bool GlDevice::init(std::string* error) {
    context_->makeCurrent();
    cache_.invalidate();
    cache_.setBeforeChange(&GlDevice::flushHook, this);
    stream_.setBeforeSync(&GlDevice::flushHook, this);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);  // flat shading takes the first vertex, as Direct3D does
    glFrontFace(GL_CCW);  // Direct3D's clockwise on screen is GL's counter-clockwise with y stored downwards
    if (caps().clipControl) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    stream_.init(64u << 10, 4, true);  // see stream_buffer.h; larger draws grow the chunks

    if (params_.BackBufferWidth == 0 || params_.BackBufferHeight == 0) {
        int w = 0, h = 0;
        context_->drawableSize(&w, &h);
        params_.BackBufferWidth = static_cast<UINT>(std::max(w, 1));
        params_.BackBufferHeight = static_cast<UINT>(std::max(h, 1));
    }
    if (params_.BackBufferFormat == D3DFMT_UNKNOWN) params_.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (params_.BackBufferCount == 0) params_.BackBufferCount = 1;
    D3DFORMAT bbFormat = params_.BackBufferFormat;
    if (bbFormat != D3DFMT_X8R8G8B8 && bbFormat != D3DFMT_A8R8G8B8 && bbFormat != D3DFMT_R5G6B5 &&
        bbFormat != D3DFMT_X1R5G5B5 && bbFormat != D3DFMT_A2R10G10B10) {
        if (error) *error = "unsupported back buffer format";
        return false;
    }
    if (bbFormat == D3DFMT_X1R5G5B5) bbFormat = D3DFMT_R5G6B5;
    backBuffer_ = new GlSurface(this, params_.BackBufferWidth, params_.BackBufferHeight, bbFormat, D3DPOOL_DEFAULT,
                                D3DUSAGE_RENDERTARGET);
    backBuffer_->format = params_.BackBufferFormat;
    backBuffer_->internalOwned = true;
    if (!backBuffer_->create(error)) return false;
    if (params_.EnableAutoDepthStencil) {
        D3DFORMAT df = params_.AutoDepthStencilFormat == D3DFMT_UNKNOWN ? D3DFMT_D24S8 : params_.AutoDepthStencilFormat;
        autoDepth_ = new GlSurface(this, params_.BackBufferWidth, params_.BackBufferHeight, df, D3DPOOL_DEFAULT,
                                   D3DUSAGE_DEPTHSTENCIL);
        autoDepth_->internalOwned = true;
        if (!autoDepth_->create(error)) return false;
    }
    renderTargets_[0] = backBuffer_;
    backBuffer_->AddRef();
    if (autoDepth_) {
        depthStencil_ = autoDepth_;
        autoDepth_->AddRef();
    }
    glGenFramebuffers(1, &blitFbo_);
    setDefaultStates();
    resetViewportToTarget();
    updateTargetFramebuffer();
    // Start from a black picture, as a fresh swap chain shows.
    Clear(0, nullptr, D3DCLEAR_TARGET | (autoDepth_ ? D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL : 0u), 0xFF000000, 1.0f, 0);
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        if (error) *error = "OpenGL error " + std::to_string(e) + " while setting up the device";
        return false;
    }
    return true;
}

void GlDevice::setDefaultStates() {
    dp::defaultRenderStates(rs_, params_.EnableAutoDepthStencil != FALSE);
    for (int s = 0; s < kMaxStages; ++s)
        dp::defaultStageStates(tss_[s], static_cast<DWORD>(s));
    for (auto& s : samp_)
        dp::defaultSamplerStates(s);
    view_ = proj_ = identity();
    for (auto& t : tex_) t = identity();
    std::fill(world_.begin(), world_.end(), identity());
    material_ = {};
    scissor_ = {0, 0, static_cast<LONG>(params_.BackBufferWidth), static_cast<LONG>(params_.BackBufferHeight)};
    for (int g = 0; g < kGroupCount; ++g) ++groupVersion_[g];
    ffDirty_ = rasterDirty_ = derivedDirty_ = samplersDirty_ = true;
}

void GlDevice::releaseAll() {
    flushBatch();  // while everything it draws with is alive
    for (auto& t : textures_) {
        if (t) t->Release();
        t = nullptr;
    }
    for (auto& ts : textureStores_) ts = nullptr;
    for (auto& s : streams_) {
        if (s.buffer) s.buffer->Release();
        s = {};
    }
    if (indices_) indices_->Release();
    indices_ = nullptr;
    if (decl_) decl_->Release();
    decl_ = nullptr;
    if (vs_) vs_->Release();
    vs_ = nullptr;
    if (ps_) ps_->Release();
    ps_ = nullptr;
    for (auto& rt : renderTargets_) {
        if (rt) rt->Release();
        rt = nullptr;
    }
    if (depthStencil_) depthStencil_->Release();
    depthStencil_ = nullptr;
}

GlDevice::~GlDevice() {
    context_->makeCurrent();
    releaseAll();
    if (backBuffer_) backBuffer_->Release();
    if (autoDepth_) autoDepth_->Release();
    backBuffer_ = autoDepth_ = nullptr;
    // Resources the caller still holds lose their GL objects now.
    std::vector<GlDeviceChild*> children(children_.begin(), children_.end());
    for (GlDeviceChild* c : children) {
        c->releaseGl();
        c->detach();
    }
    children_.clear();
    for (auto& [k, p] : ffPrograms_) glDeleteProgram(p->program);
    for (auto& [k, p] : userPrograms_) glDeleteProgram(p->program);
    for (auto& [k, v] : vaos_) glDeleteVertexArrays(1, &v);
    for (auto& [k, s] : samplerObjects_) glDeleteSamplers(1, &s);
    for (auto& [k, f] : fbos_) glDeleteFramebuffers(1, &f);
    if (blitFbo_) glDeleteFramebuffers(1, &blitFbo_);
    stream_.release();
    context_.reset();
    if (parent_) parent_->Release();
}

// --- device and presentation ----------------------------------------------------

HRESULT GlDevice::GetDirect3D(IDirect3D9** pp) {
    if (!pp || !parent_) return D3DERR_INVALIDCALL;
    *pp = parent_;
    parent_->AddRef();
    return D3D_OK;
}

HRESULT GlDevice::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    fillGlCaps(caps, context_->caps());
    return D3D_OK;
}

HRESULT GlDevice::GetDisplayMode(UINT, D3DDISPLAYMODE* mode) {
    if (!mode) return D3DERR_INVALIDCALL;
    mode->Width = params_.BackBufferWidth;
    mode->Height = params_.BackBufferHeight;
    mode->RefreshRate = 60;
    mode->Format = D3DFMT_X8R8G8B8;
    return D3D_OK;
}

HRESULT GlDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) {
    if (!p) return D3DERR_INVALIDCALL;
    p->AdapterOrdinal = 0;
    p->DeviceType = D3DDEVTYPE_HAL;
    p->hFocusWindow = focus_;
    p->BehaviorFlags = behavior_;
    return D3D_OK;
}

BOOL GlDevice::ShowCursor(BOOL) { return TRUE; }

HRESULT GlDevice::Reset(D3DPRESENT_PARAMETERS* p) {
    if (!p) return D3DERR_INVALIDCALL;
    // Keeps the window; remakes the back buffer at the new size.
    releaseAll();
    if (backBuffer_) backBuffer_->Release();
    if (autoDepth_) autoDepth_->Release();
    backBuffer_ = autoDepth_ = nullptr;
    for (auto& [k, f] : fbos_) glDeleteFramebuffers(1, &f);
    fbos_.clear();
    cache().invalidate();
    params_ = *p;
    context_->setVsync(p->PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE);
    std::string error;
    if (!init(&error)) return D3DERR_INVALIDCALL;
    *p = params_;
    return D3D_OK;
}

HRESULT GlDevice::GetBackBuffer(UINT, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** pp) {
    if (!pp || index != 0 || !backBuffer_) return D3DERR_INVALIDCALL;
    *pp = backBuffer_;
    backBuffer_->AddRef();
    return D3D_OK;
}

void GlDevice::SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP* ramp) {
    if (ramp) gamma_ = *ramp;
}
void GlDevice::GetGammaRamp(UINT, D3DGAMMARAMP* ramp) {
    if (ramp) *ramp = gamma_;
}

void GlDevice::presentToWindow() {
    int w = 0, h = 0;
    context_->drawableSize(&w, &h);
    GLuint src = framebufferFor(backBuffer_, nullptr);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The back buffer is stored top row first; the window wants bottom first.
    glBlitFramebuffer(0, 0, static_cast<GLint>(backBuffer_->width), static_cast<GLint>(backBuffer_->height), 0, h, w,
                      0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    otherGlCalls_ += 3;
    cache().forgetFramebuffer(src);
    cache().forgetFramebuffer(0);
    targetDirty_ = true;
}

HRESULT GlDevice::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    if (inScene_) return D3DERR_INVALIDCALL;
    presentToWindow();
    context_->swap();
    return D3D_OK;
}

bool GlDevice::readBackBuffer(std::vector<uint8_t>& rgba, int* width, int* height) {
    if (!backBuffer_) return false;
    const int w = static_cast<int>(backBuffer_->width), h = static_cast<int>(backBuffer_->height);
    rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    GLuint fbo = framebufferFor(backBuffer_, nullptr);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Formats without alpha report opaque pixels.
    if (backBuffer_->format != D3DFMT_A8R8G8B8)
        for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    targetDirty_ = true;
    if (width) *width = w;
    if (height) *height = h;
    return glGetError() == GL_NO_ERROR;
}

GlDeviceStats GlDevice::stats() const {
    GlDeviceStats s;
    s.programLookups = programLookups_;
    s.programCompiles = programCompiles_;
    s.glStateCalls = cache_.glCalls;
    s.glStateSkipped = cache_.skipped;
    s.draws = draws_;
    s.glDraws = glDraws_;
    s.glCalls = cache_.glCalls + otherGlCalls_;
    return s;
}

// --- resource creation --------------------------------------------------------------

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

std::vector<DWORD> makeGlslShaderBlob(const std::string& source) {
    std::vector<DWORD> blob(2 + (source.size() + 3) / 4, 0);
    blob[0] = kGlslShaderTag;
    blob[1] = static_cast<DWORD>(source.size());
    std::memcpy(blob.data() + 2, source.data(), source.size());
    return blob;
}

namespace {
bool glslFromBlob(const DWORD* f, std::vector<DWORD>& blob, std::string& source) {
    if (!f || f[0] != kGlslShaderTag || f[1] > (16u << 20)) return false;
    const size_t words = 2 + (f[1] + 3) / 4;
    blob.assign(f, f + words);
    source.assign(reinterpret_cast<const char*>(f + 2), f[1]);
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

// --- transforms, viewport, material, lights --------------------------------------------

HRESULT GlDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
    if (!m) return D3DERR_INVALIDCALL;
    const DWORD s = state;
    if (s == D3DTS_VIEW) {
        view_ = *m;
        derivedDirty_ = true;
        bump(kGroupTransform);
        bump(kGroupLights);
        bump(kGroupClipPlane);  // the clip plane lives in camera space
    } else if (s == D3DTS_PROJECTION) {
        const bool wasOrtho = proj_._34 == 0.0f;
        proj_ = *m;
        bump(kGroupTransform);
        if (wasOrtho != (proj_._34 == 0.0f)) markFfDirty();
    } else if (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7) {
        tex_[s - D3DTS_TEXTURE0] = *m;
        bump(kGroupTexMatrix);
    } else if (s >= 256 && s < 512) {
        world_[s - 256] = *m;
        if (s < 260) {
            derivedDirty_ = true;
            bump(kGroupTransform);
        }
    } else {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT GlDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) {
    if (!m) return D3DERR_INVALIDCALL;
    const DWORD s = state;
    if (s == D3DTS_VIEW) *m = view_;
    else if (s == D3DTS_PROJECTION) *m = proj_;
    else if (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7) *m = tex_[s - D3DTS_TEXTURE0];
    else if (s >= 256 && s < 512) *m = world_[s - 256];
    else return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT GlDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
    if (!m) return D3DERR_INVALIDCALL;
    D3DMATRIX cur;
    if (HRESULT hr = GetTransform(state, &cur); hr != D3D_OK) return hr;
    // Direct3D multiplies the new matrix on the left: M * current.
    const D3DMATRIX r = multiply(*m, cur);
    return SetTransform(state, &r);
}

void GlDevice::resetViewportToTarget() {
    GlSurface* rt = renderTargets_[0];
    viewport_ = {0, 0, rt ? rt->width : params_.BackBufferWidth, rt ? rt->height : params_.BackBufferHeight, 0.0f,
                 1.0f};
    bump(kGroupViewport);
    rasterDirty_ = true;
}

HRESULT GlDevice::SetViewport(const D3DVIEWPORT9* vp) {
    if (!vp) return D3DERR_INVALIDCALL;
    GlSurface* rt = renderTargets_[0];
    const UINT tw = rt ? rt->width : params_.BackBufferWidth, th = rt ? rt->height : params_.BackBufferHeight;
    if (vp->Width == 0 || vp->Height == 0 || vp->X > tw || vp->Y > th || vp->Width > tw - vp->X ||
        vp->Height > th - vp->Y)
        return D3DERR_INVALIDCALL;
    viewport_ = *vp;
    bump(kGroupViewport);
    rasterDirty_ = true;
    return D3D_OK;
}

HRESULT GlDevice::GetViewport(D3DVIEWPORT9* vp) {
    if (!vp) return D3DERR_INVALIDCALL;
    *vp = viewport_;
    return D3D_OK;
}

HRESULT GlDevice::SetMaterial(const D3DMATERIAL9* m) {
    if (!m) return D3DERR_INVALIDCALL;
    material_ = *m;
    bump(kGroupMaterial);
    return D3D_OK;
}

HRESULT GlDevice::GetMaterial(D3DMATERIAL9* m) {
    if (!m) return D3DERR_INVALIDCALL;
    *m = material_;
    return D3D_OK;
}

HRESULT GlDevice::SetLight(DWORD index, const D3DLIGHT9* l) {
    if (!l || l->Type < D3DLIGHT_POINT || l->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
    LightSlot& slot = lights_[index];
    const bool typeChanged = slot.light.Type != l->Type;
    slot.light = *l;
    bump(kGroupLights);
    if (slot.enabled && typeChanged) markFfDirty();
    return D3D_OK;
}

HRESULT GlDevice::GetLight(DWORD index, D3DLIGHT9* l) {
    auto it = lights_.find(index);
    if (!l || it == lights_.end()) return D3DERR_INVALIDCALL;
    *l = it->second.light;
    return D3D_OK;
}

HRESULT GlDevice::LightEnable(DWORD index, BOOL enable) {
    auto it = lights_.find(index);
    if (it == lights_.end()) {
        // Enabling a light never set gives Direct3D's default light: white,
        // directional, pointing along +z.
        LightSlot slot;
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        slot.light.Direction = {0.0f, 0.0f, 1.0f};
        it = lights_.emplace(index, slot).first;
    }
    const bool on = enable != 0;
    if (it->second.enabled == on) return D3D_OK;
    it->second.enabled = on;
    if (on) it->second.enableOrder = ++lightEnableCounter_;
    // The active set: at most eight, the earliest enabled first.
    activeLights_.clear();
    std::vector<std::pair<uint64_t, LightSlot*>> enabled;
    for (auto& [i, s] : lights_)
        if (s.enabled) enabled.push_back({s.enableOrder, &s});
    std::sort(enabled.begin(), enabled.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < enabled.size() && i < static_cast<size_t>(kMaxLights); ++i)
        activeLights_.push_back(enabled[i].second);
    bump(kGroupLights);
    markFfDirty();
    return D3D_OK;
}

HRESULT GlDevice::GetLightEnable(DWORD index, BOOL* enable) {
    auto it = lights_.find(index);
    if (!enable || it == lights_.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? 128 : 0;  // Direct3D reports 128 for TRUE here
    return D3D_OK;
}

HRESULT GlDevice::SetClipPlane(DWORD index, const float* plane) {
    if (!plane || index >= 6) return D3DERR_INVALIDCALL;
    std::copy(plane, plane + 4, clipPlanes_[index]);
    if (index == 0) {
        bump(kGroupClipPlane);
        derivedDirty_ = true;
    }
    return D3D_OK;
}

HRESULT GlDevice::GetClipPlane(DWORD index, float* plane) {
    if (!plane || index >= 6) return D3DERR_INVALIDCALL;
    std::copy(clipPlanes_[index], clipPlanes_[index] + 4, plane);
    return D3D_OK;
}

// --- render, stage and sampler states -----------------------------------------------------

HRESULT GlDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= D3DRS_COUNT_LIMIT) return D3DERR_INVALIDCALL;
    if (rs_[state] == value) return D3D_OK;
    rs_[state] = value;
    switch (state) {
    case D3DRS_LIGHTING:
    case D3DRS_SPECULARENABLE:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_FOGENABLE:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_VERTEXBLEND:
    case D3DRS_INDEXEDVERTEXBLENDENABLE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_SHADEMODE: markFfDirty(); break;
    case D3DRS_CLIPPLANEENABLE:
        markFfDirty();
        rasterDirty_ = true;
        break;
    case D3DRS_AMBIENT: bump(kGroupMaterial); break;
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY: bump(kGroupFog); break;
    case D3DRS_TEXTUREFACTOR: bump(kGroupFactor); break;
    case D3DRS_ALPHAREF: bump(kGroupAlphaRef); break;
    default: rasterDirty_ = true; break;
    }
    return D3D_OK;
}

HRESULT GlDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || state >= D3DRS_COUNT_LIMIT) return D3DERR_INVALIDCALL;
    *value = rs_[state];
    return D3D_OK;
}

HRESULT GlDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** pp) {
    if (!pp || stage >= 16) return D3DERR_INVALIDCALL;
    *pp = textures_[stage];
    if (*pp) (*pp)->AddRef();
    return D3D_OK;
}

HRESULT GlDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= D3DDMAPSAMPLER) stage = stage - D3DDMAPSAMPLER;  // vertex samplers are not emulated
    if (stage >= 16) return D3DERR_INVALIDCALL;
    if (textures_[stage] == texture) return D3D_OK;
    GlTextureBase* store = textureBaseOf(texture);
    const GLenum oldTarget = textureStores_[stage] ? textureStores_[stage]->store.target : 0;
    const GLenum newTarget = store ? store->store.target : 0;
    if (texture) texture->AddRef();
    if (textures_[stage]) textures_[stage]->Release();
    textures_[stage] = texture;
    textureStores_[stage] = store;
    if (oldTarget != newTarget) markFfDirty();
    samplersDirty_ = true;
    return D3D_OK;
}

HRESULT GlDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= kMaxStages || type >= D3DTSS_COUNT_LIMIT) return D3DERR_INVALIDCALL;
    *value = tss_[stage][type];
    return D3D_OK;
}

HRESULT GlDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= kMaxStages || type >= D3DTSS_COUNT_LIMIT) return D3DERR_INVALIDCALL;
    if (tss_[stage][type] == value) return D3D_OK;
    tss_[stage][type] = value;
    if (type == D3DTSS_CONSTANT) bump(kGroupStageConst);
    else if (type >= D3DTSS_BUMPENVMAT00 && type <= D3DTSS_BUMPENVMAT11) {
    } else if (type == D3DTSS_BUMPENVLSCALE || type == D3DTSS_BUMPENVLOFFSET) {
    } else markFfDirty();
    return D3D_OK;
}

HRESULT GlDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (!value || sampler >= 16 || type >= D3DSAMP_COUNT_LIMIT) return D3DERR_INVALIDCALL;
    *value = samp_[sampler][type];
    return D3D_OK;
}

HRESULT GlDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= D3DDMAPSAMPLER) return D3D_OK;  // vertex texture samplers: accepted, not emulated
    if (sampler >= 16 || type >= D3DSAMP_COUNT_LIMIT) return D3DERR_INVALIDCALL;
    if (samp_[sampler][type] == value) return D3D_OK;
    samp_[sampler][type] = value;
    samplersDirty_ = true;
    return D3D_OK;
}

HRESULT GlDevice::ValidateDevice(DWORD* passes) {
    if (passes) *passes = 1;
    return D3D_OK;
}

HRESULT GlDevice::SetScissorRect(const RECT* r) {
    if (!r) return D3DERR_INVALIDCALL;
    scissor_ = *r;
    rasterDirty_ = true;
    return D3D_OK;
}

HRESULT GlDevice::GetScissorRect(RECT* r) {
    if (!r) return D3DERR_INVALIDCALL;
    *r = scissor_;
    return D3D_OK;
}

HRESULT GlDevice::SetSoftwareVertexProcessing(BOOL b) {
    softwareVp_ = b;
    return D3D_OK;
}

// --- vertex input and shaders ---------------------------------------------------------------

HRESULT GlDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* d) {
    auto* decl = static_cast<GlVertexDeclaration*>(d);
    if (decl == decl_) return D3D_OK;
    if (decl) decl->AddRef();
    if (decl_) decl_->Release();
    decl_ = decl;
    if (decl) fvf_ = 0;
    markFfDirty();
    return D3D_OK;
}

HRESULT GlDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9** pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    *pp = decl_;
    if (decl_) decl_->AddRef();
    return D3D_OK;
}

HRESULT GlDevice::SetFVF(DWORD fvf) {
    if (fvf == fvf_ && !decl_) return D3D_OK;
    fvf_ = fvf;
    if (decl_) {
        decl_->Release();
        decl_ = nullptr;
    }
    markFfDirty();
    return D3D_OK;
}

HRESULT GlDevice::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
}

HRESULT GlDevice::SetStreamSource(UINT n, IDirect3DVertexBuffer9* vb, UINT offset, UINT stride) {
    if (n >= 4) return D3DERR_INVALIDCALL;
    auto* b = static_cast<GlVertexBuffer*>(vb);
    if (b) b->AddRef();
    if (streams_[n].buffer) streams_[n].buffer->Release();
    streams_[n] = {b, offset, stride};
    return D3D_OK;
}

HRESULT GlDevice::GetStreamSource(UINT n, IDirect3DVertexBuffer9** pp, UINT* offset, UINT* stride) {
    if (n >= 4 || !pp || !offset || !stride) return D3DERR_INVALIDCALL;
    *pp = streams_[n].buffer;
    if (*pp) (*pp)->AddRef();
    *offset = streams_[n].offset;
    *stride = streams_[n].stride;
    return D3D_OK;
}

HRESULT GlDevice::SetIndices(IDirect3DIndexBuffer9* ib) {
    auto* b = static_cast<GlIndexBuffer*>(ib);
    if (b) b->AddRef();
    if (indices_) indices_->Release();
    indices_ = b;
    return D3D_OK;
}

HRESULT GlDevice::GetIndices(IDirect3DIndexBuffer9** pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    *pp = indices_;
    if (indices_) indices_->AddRef();
    return D3D_OK;
}

HRESULT GlDevice::SetVertexShader(IDirect3DVertexShader9* s) {
    auto* shader = static_cast<GlVertexShader*>(s);
    if (shader) shader->AddRef();
    if (vs_) vs_->Release();
    vs_ = shader;
    return D3D_OK;
}

HRESULT GlDevice::GetVertexShader(IDirect3DVertexShader9** pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    *pp = vs_;
    if (vs_) vs_->AddRef();
    return D3D_OK;
}

HRESULT GlDevice::SetPixelShader(IDirect3DPixelShader9* s) {
    auto* shader = static_cast<GlPixelShader*>(s);
    if (shader) shader->AddRef();
    if (ps_) ps_->Release();
    ps_ = shader;
    return D3D_OK;
}

HRESULT GlDevice::GetPixelShader(IDirect3DPixelShader9** pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    *pp = ps_;
    if (ps_) ps_->AddRef();
    return D3D_OK;
}

namespace {
template <class T>
HRESULT setConstants(std::vector<T>& store, UINT per, UINT start, const T* data, UINT count, uint64_t& version) {
    if (!data || static_cast<size_t>(start + count) * per > store.size()) return D3DERR_INVALIDCALL;
    std::copy(data, data + static_cast<size_t>(count) * per, store.begin() + static_cast<ptrdiff_t>(start) * per);
    ++version;
    return D3D_OK;
}
template <class T> HRESULT getConstants(const std::vector<T>& store, UINT per, UINT start, T* data, UINT count) {
    if (!data || static_cast<size_t>(start + count) * per > store.size()) return D3DERR_INVALIDCALL;
    std::copy(store.begin() + static_cast<ptrdiff_t>(start) * per,
              store.begin() + static_cast<ptrdiff_t>(start + count) * per, data);
    return D3D_OK;
}
}  // namespace

HRESULT GlDevice::SetVertexShaderConstantF(UINT s, const float* d, UINT n) {
    return setConstants(vsConstF_, 4, s, d, n, vsConstVersion_);
}
HRESULT GlDevice::GetVertexShaderConstantF(UINT s, float* d, UINT n) { return getConstants(vsConstF_, 4, s, d, n); }
HRESULT GlDevice::SetVertexShaderConstantI(UINT s, const INT* d, UINT n) {
    return setConstants(vsConstI_, 4, s, d, n, vsConstVersion_);
}
HRESULT GlDevice::GetVertexShaderConstantI(UINT s, INT* d, UINT n) { return getConstants(vsConstI_, 4, s, d, n); }
HRESULT GlDevice::SetVertexShaderConstantB(UINT s, const BOOL* d, UINT n) {
    return setConstants(vsConstB_, 1, s, d, n, vsConstVersion_);
}
HRESULT GlDevice::GetVertexShaderConstantB(UINT s, BOOL* d, UINT n) { return getConstants(vsConstB_, 1, s, d, n); }
HRESULT GlDevice::SetPixelShaderConstantF(UINT s, const float* d, UINT n) {
    return setConstants(psConstF_, 4, s, d, n, psConstVersion_);
}
HRESULT GlDevice::GetPixelShaderConstantF(UINT s, float* d, UINT n) { return getConstants(psConstF_, 4, s, d, n); }
HRESULT GlDevice::SetPixelShaderConstantI(UINT s, const INT* d, UINT n) {
    return setConstants(psConstI_, 4, s, d, n, psConstVersion_);
}
HRESULT GlDevice::GetPixelShaderConstantI(UINT s, INT* d, UINT n) { return getConstants(psConstI_, 4, s, d, n); }
HRESULT GlDevice::SetPixelShaderConstantB(UINT s, const BOOL* d, UINT n) {
    return setConstants(psConstB_, 1, s, d, n, psConstVersion_);
}
HRESULT GlDevice::GetPixelShaderConstantB(UINT s, BOOL* d, UINT n) { return getConstants(psConstB_, 1, s, d, n); }

// --- bookkeeping for resources ----------------------------------------------------------------

void GlDevice::forgetTexture(GLuint texture) {
    cache().forgetTexture(texture);
    // Framebuffers that had it attached are dropped with their surfaces.
}

void GlDevice::forgetSurface(GlSurface* surface) {
    for (auto it = fbos_.begin(); it != fbos_.end();) {
        if (it->first.first == surface || it->first.second == surface) {
            cache().forgetFramebuffer(it->second);
            glDeleteFramebuffers(1, &it->second);
            it = fbos_.erase(it);
            targetDirty_ = true;
        } else {
            ++it;
        }
    }
}

void GlDevice::forgetBuffer(GLuint buffer) {
    for (auto it = vaos_.begin(); it != vaos_.end();) {
        const VertexInput& in = it->first;
        bool uses = in.indexBuffer == buffer;
        for (GLuint b : in.buffers) uses = uses || b == buffer;
        if (uses) {
            cache().forgetVertexArray(it->second);
            glDeleteVertexArrays(1, &it->second);
            it = vaos_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace dp::gl

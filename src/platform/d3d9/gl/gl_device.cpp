// The GL device's life: construction, defaults, presentation, reset,
// read-back, statistics and the bookkeeping resources call when they die.
// States live in gl_device_states.cpp, resource creation in
// gl_device_create.cpp, the draw path in gl_device_draw.cpp, the
// fixed-function pipeline in gl_device_fixed_function.cpp, shader programs in
// gl_device_programmable.cpp, textures and samplers in
// gl_device_samplers.cpp, targets and copies in gl_device_targets.cpp.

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

// The constructor only stores its inputs and takes a reference on the parent, which the destructor
// releases last. init does the GL work: it builds the back buffer and optional depth surface,
// binds them as target 0 and depth, resets states and clears. Reset and the destructor both go
// through releaseAll and then drop the internally owned surfaces; Reset also deletes every cached
// framebuffer and runs init again with the new parameters. Presentation and read-back reach the
// back buffer through framebufferFor and set targetDirty_ so the next draw rebinds its own target.
// The forget functions drop cached framebuffers and vertex arrays that name a resource being
// destroyed.
GlDevice::GlDevice(GlDirect3D* parent, std::unique_ptr<GlContext> context, const D3DPRESENT_PARAMETERS& params,
                   HWND focus, DWORD behavior)
    : parent_(parent), context_(std::move(context)), params_(params), focus_(focus), behavior_(behavior) {
    if (parent_) parent_->AddRef();
}

// Every GL call below goes to the current context, so makeCurrent comes first. The cache is
// invalidated because Reset calls init again on a context whose bindings no longer match it.
// flushHook is registered to run before the state cache changes GL state and before the stream
// buffer syncs.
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

    // A zero width or height takes the window's drawable size, at least 1: a 1280x720 drawable
    // gives 1280x720, and a 0x0 one gives 1x1.
    if (params_.BackBufferWidth == 0 || params_.BackBufferHeight == 0) {
        int w = 0, h = 0;
        context_->drawableSize(&w, &h);
        params_.BackBufferWidth = static_cast<UINT>(std::max(w, 1));
        params_.BackBufferHeight = static_cast<UINT>(std::max(h, 1));
    }
    if (params_.BackBufferFormat == D3DFMT_UNKNOWN) params_.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (params_.BackBufferCount == 0) params_.BackBufferCount = 1;
    D3DFORMAT bbFormat = params_.BackBufferFormat;
    // Only these five colour formats are accepted; any other fails before a surface is made.
    if (bbFormat != D3DFMT_X8R8G8B8 && bbFormat != D3DFMT_A8R8G8B8 && bbFormat != D3DFMT_R5G6B5 &&
        bbFormat != D3DFMT_X1R5G5B5 && bbFormat != D3DFMT_A2R10G10B10) {
        if (error) *error = "unsupported back buffer format";
        return false;
    }
    // X1R5G5B5 is stored as R5G6B5, but the surface still reports the requested format, so callers
    // see what they asked for.
    if (bbFormat == D3DFMT_X1R5G5B5) bbFormat = D3DFMT_R5G6B5;
    backBuffer_ = new GlSurface(this, params_.BackBufferWidth, params_.BackBufferHeight, bbFormat, D3DPOOL_DEFAULT,
                                D3DUSAGE_RENDERTARGET);
    backBuffer_->format = params_.BackBufferFormat;
    backBuffer_->internalOwned = true;
    if (!backBuffer_->create(error)) return false;
    if (params_.EnableAutoDepthStencil) {
        // An unknown auto depth format falls back to D24S8.
        D3DFORMAT df = params_.AutoDepthStencilFormat == D3DFMT_UNKNOWN ? D3DFMT_D24S8 : params_.AutoDepthStencilFormat;
        autoDepth_ = new GlSurface(this, params_.BackBufferWidth, params_.BackBufferHeight, df, D3DPOOL_DEFAULT,
                                   D3DUSAGE_DEPTHSTENCIL);
        autoDepth_->internalOwned = true;
        if (!autoDepth_->create(error)) return false;
    }
    // The bound target and depth hold their own references, released in releaseAll, apart from the
    // references in backBuffer_ and autoDepth_, which the destructor and Reset release.
    renderTargets_[0] = backBuffer_;
    backBuffer_->AddRef();
    if (autoDepth_) {
        depthStencil_ = autoDepth_;
        autoDepth_->AddRef();
    }
    glGenFramebuffers(1, &blitFbo_);
    // States, viewport and target framebuffer are set before the Clear so that it reaches the new
    // back buffer with default states.
    setDefaultStates();
    resetViewportToTarget();
    updateTargetFramebuffer();
    // Start from a black picture, as a fresh swap chain shows.
    Clear(0, nullptr, D3DCLEAR_TARGET | (autoDepth_ ? D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL : 0u), 0xFF000000, 1.0f, 0);
    // One glGetError check covers every GL call made during setup.
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        if (error) *error = "OpenGL error " + std::to_string(e) + " while setting up the device";
        return false;
    }
    return true;
}

void GlDevice::setDefaultStates() {
    // Bumping every group and constant version makes all cached copies stale, and the dirty flags
    // force the next draw to upload everything again.
    st_.setDefaults(params_.BackBufferWidth, params_.BackBufferHeight, params_.EnableAutoDepthStencil != FALSE);
    activeLights_.clear();
    for (int g = 0; g < kGroupCount; ++g) ++groupVersion_[g];
    ++vsConstVersion_;
    ++psConstVersion_;
    vsDirty_ = psDirty_ = DirtyRegisters{};  // the registers are zero again: every program gets the whole file
    ffDirty_ = rasterDirty_ = samplersDirty_ = clipPlaneDirty_ = true;
    worldViewDirty_ = 0xF;
}

void GlDevice::releaseAll() {
    // Pending batched draws are flushed first, because releasing bindings and targets below may
    // drop the last references to what they use.
    flushBatch();  // while everything it draws with is alive
    st_.releaseBindings();
    for (auto& ts : textureStores_) ts = nullptr;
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
    for (auto& [k, p] : mixedPrograms_) glDeleteProgram(p->program);
    for (auto& [k, v] : vaos_) glDeleteVertexArrays(1, &v);
    for (auto& [k, s] : samplerObjects_) glDeleteSamplers(1, &s);
    for (auto& [k, f] : fbos_) glDeleteFramebuffers(1, &f);
    if (blitFbo_) glDeleteFramebuffers(1, &blitFbo_);
    releaseReadSlots();
    stream_.release();
    // The context goes only after every GL object is deleted, since those deletes need it current.
    context_.reset();
    if (parent_) parent_->Release();
}

// --- device and presentation ----------------------------------------------------

HRESULT GlDevice::GetDirect3D(IDirect3D9** pp) {
    // The caller gets its own reference to the parent.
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
    // Reports the back buffer size, a fixed 60 Hz and X8R8G8B8, whatever the window really shows.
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

// The argument is ignored and TRUE is always returned.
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
    // Any interval other than immediate turns vsync on.
    context_->setVsync(p->PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE);
    std::string error;
    if (!init(&error)) return D3DERR_INVALIDCALL;
    *p = params_;
    return D3D_OK;
}

HRESULT GlDevice::GetBackBuffer(UINT, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** pp) {
    // Only back buffer 0 exists.
    if (!pp || index != 0 || !backBuffer_) return D3DERR_INVALIDCALL;
    *pp = backBuffer_;
    backBuffer_->AddRef();
    return D3D_OK;
}

void GlDevice::SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP* ramp) {
    // The ramp is only stored and handed back by GetGammaRamp.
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
    // These binds bypass the state cache, so the cache forgets both framebuffers and targetDirty_
    // makes the next draw rebind its target.
    otherGlCalls_ += 3;
    cache().forgetFramebuffer(src);
    cache().forgetFramebuffer(0);
    targetDirty_ = true;
}

HRESULT GlDevice::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    // Present is refused between BeginScene and EndScene.
    if (st_.inScene) return D3DERR_INVALIDCALL;
    presentToWindow();
    context_->swap();
    return D3D_OK;
}

bool GlDevice::readBackBuffer(std::vector<uint8_t>& rgba, int* width, int* height) {
    if (!backBuffer_) return false;
    const int w = static_cast<int>(backBuffer_->width), h = static_cast<int>(backBuffer_->height);
    // Each pixel takes 4 bytes; alignment 1 keeps rows tightly packed at w*4. Since the back
    // buffer keeps its top row at GL row 0, the bytes come out top row first.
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
    // glCalls adds the calls counted by hand outside the cache, such as the three in
    // presentToWindow, to the cache's own count.
    s.glCalls = cache_.glCalls + otherGlCalls_;
    return s;
}

// --- bookkeeping for resources ----------------------------------------------------------------

void GlDevice::forgetTexture(GLuint texture) {
    cache().forgetTexture(texture);
    // Framebuffers that had it attached are dropped with their surfaces.
}

void GlDevice::forgetSurface(GlSurface* surface) {
    // Framebuffers are keyed by their colour and depth surface pair, so an entry is deleted when
    // the surface is on either side.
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
    // A vertex array is keyed by its whole vertex input, so any array naming the buffer as a
    // vertex stream or as its index buffer is deleted.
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

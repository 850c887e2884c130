// Render targets, scenes, clears and the copies between surfaces.

#include <algorithm>
#include <cstring>

#include "platform/d3d9/format_info.h"
#include "platform/d3d9/gl/gl_device.h"

namespace dp::gl {

// Targets 0 to 3 are accepted. Only target 0 must be non-null, so a null surface unbinds targets 1
// to 3. Depth surfaces and surfaces without D3DUSAGE_RENDERTARGET are rejected before any
// reference changes.
HRESULT GlDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    if (index >= 4) return D3DERR_INVALIDCALL;
    GlSurface* s = glSurfaceOf(surface);
    if (index == 0 && !s) return D3DERR_INVALIDCALL;  // target 0 can never be empty
    if (s && (!(s->usage & D3DUSAGE_RENDERTARGET) || s->gl.depth)) return D3DERR_INVALIDCALL;
    // The reference is taken before the old target is released, so setting the current target
    // again cannot drop its count to zero in between.
    if (s) s->AddRef();
    if (renderTargets_[index]) renderTargets_[index]->Release();
    renderTargets_[index] = s;
    if (index == 0) {
        // As in Direct3D, the viewport (and scissor) follow the new target.
        resetViewportToTarget();
        // The scissor is reset to the whole new target. For example, a 1024x768 target gives {0,
        // 0, 1024, 768}.
        st_.scissorRect = {0, 0, static_cast<LONG>(s->width), static_cast<LONG>(s->height)};
        targetDirty_ = true;
    }
    return D3D_OK;
}

// On success the caller receives an added reference and must Release it. An empty slot returns
// D3DERR_NOTFOUND and leaves *pp null.
HRESULT GlDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** pp) {
    if (!pp || index >= 4) return D3DERR_INVALIDCALL;
    *pp = renderTargets_[index];
    if (!*pp) return D3DERR_NOTFOUND;
    (*pp)->AddRef();
    return D3D_OK;
}

// A null surface unbinds the depth buffer. A non-null one must be a GL surface with a depth
// format. Both the target and raster flags are raised, so the next use rebuilds from the new
// binding.
HRESULT GlDevice::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    GlSurface* s = glSurfaceOf(surface);
    if (surface && (!s || !s->gl.depth)) return D3DERR_INVALIDCALL;
    if (s) s->AddRef();
    if (depthStencil_) depthStencil_->Release();
    depthStencil_ = s;
    targetDirty_ = true;
    rasterDirty_ = true;
    return D3D_OK;
}

HRESULT GlDevice::GetDepthStencilSurface(IDirect3DSurface9** pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    *pp = depthStencil_;
    if (!*pp) return D3DERR_NOTFOUND;
    (*pp)->AddRef();
    return D3D_OK;
}

HRESULT GlDevice::BeginScene() {
    // Scenes do not nest: a second BeginScene before EndScene fails and changes nothing.
    if (st_.inScene) return D3DERR_INVALIDCALL;
    st_.inScene = true;
    return D3D_OK;
}

HRESULT GlDevice::EndScene() {
    if (!st_.inScene) return D3DERR_INVALIDCALL;
    st_.inScene = false;
    // Batched draws are flushed before glFlush, so the flush also covers them. The GL call is
    // added to otherGlCalls_.
    flushBatch();
    glFlush();
    ++otherGlCalls_;
    return D3D_OK;
}

HRESULT GlDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if ((count > 0 && !rects) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    // Z or stencil clears need a bound depth surface. This also keeps the stencil check below from
    // dereferencing a null depthStencil_.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && !depthStencil_->gl.stencil) return D3DERR_INVALIDCALL;
    // A cached framebuffer of ~0u means none is known to be bound, so the target framebuffer is
    // rebuilt even when nothing is marked dirty.
    if (targetDirty_ || cache().framebuffer() == ~0u) updateTargetFramebuffer();
    // Clears cover the viewport (and the scissor rectangle when the scissor
    // test is on), never more.
    LONG vx1 = static_cast<LONG>(st_.viewport.X), vy1 = static_cast<LONG>(st_.viewport.Y);
    LONG vx2 = vx1 + static_cast<LONG>(st_.viewport.Width), vy2 = vy1 + static_cast<LONG>(st_.viewport.Height);
    if (st_.renderStates[D3DRS_SCISSORTESTENABLE]) {
        vx1 = std::max(vx1, st_.scissorRect.left);
        vy1 = std::max(vy1, st_.scissorRect.top);
        vx2 = std::min(vx2, st_.scissorRect.right);
        vy2 = std::min(vy2, st_.scissorRect.bottom);
    }
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        cache().colorMask(true, true, true, true);
        // D3DCOLOR is ARGB. Red is bits 16-23, green 8-15, blue 0-7 and alpha 24-31, each divided
        // by 255. For example, 0x80FF0000 becomes (1, 0, 0, 0.502).
        glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                     static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>(color >> 24) / 255.0f);
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        mask |= GL_DEPTH_BUFFER_BIT;
        cache().depthMask(true);
        // Depth is clamped to [0, 1] before it reaches GL.
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
    }
    if (flags & D3DCLEAR_STENCIL) {
        mask |= GL_STENCIL_BUFFER_BIT;
        glStencilMask(0xFF);
        // Only the low 8 bits of the stencil value are used, and all 8 stencil bits are made
        // writable.
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
    }
    // With flags of zero nothing is cleared, and the state changes after the clears are skipped
    // too.
    if (!mask) return D3D_OK;
    // Each rectangle is cleared by setting it as the scissor and then calling glClear, so the
    // scissor test must be on.
    cache().enable(GL_SCISSOR_TEST, true);
    // Each rectangle is clipped to the clearable area, and empty results are skipped. For example,
    // {-10,-10,50,50} against 0..800 x 0..600 becomes a 50x50 scissor at the origin.
    auto clearRect = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        x1 = std::max(x1, vx1);
        y1 = std::max(y1, vy1);
        x2 = std::min(x2, vx2);
        y2 = std::min(y2, vy2);
        if (x2 <= x1 || y2 <= y1) return;
        glScissor(x1, y1, x2 - x1, y2 - y1);
        glClear(mask);
        otherGlCalls_ += 2;
    };
    // With no rectangles, the whole clearable area is cleared once.
    if (count == 0) clearRect(vx1, vy1, vx2, vy2);
    for (DWORD i = 0; i < count; ++i) clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    otherGlCalls_ += 3;
    // The masks and scissor belong to the render states again at the next draw.
    rasterDirty_ = true;
    // glStencilMask was called outside the cache, so the cached stencil state is reset to the
    // default. The whole cache is then invalidated, and the target is marked dirty so the next
    // draw rebinds it.
    if (flags & D3DCLEAR_STENCIL) cache().stencil(StencilState{});
    cache().invalidate();
    targetDirty_ = true;
    return D3D_OK;
}

// --- copies ------------------------------------------------------------------------------------------

HRESULT GlDevice::StretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst, const RECT* dstRect,
                              D3DTEXTUREFILTERTYPE filter) {
    GlSurface* s = glSurfaceOf(src);
    GlSurface* d = glSurfaceOf(dst);
    // Both surfaces must be distinct GL-backed surfaces, and neither may be CPU-only.
    if (!s || !d || s == d || !s->glName() || !d->glName() || s->cpuOnly() || d->cpuOnly()) return D3DERR_INVALIDCALL;
    // Depth surfaces copy only to depth surfaces, and colour only to colour.
    if (s->gl.depth != d->gl.depth) return D3DERR_INVALIDCALL;
    // Destination must be a render target (or a plain default-pool surface).
    if (!d->gl.depth && d->container && !(d->usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    // A missing rectangle means the whole surface. inside() requires a non-empty rectangle within
    // the surface. On 256x256, {0,0,256,256} passes and {0,0,257,10} fails.
    RECT sr = srcRect ? *srcRect : RECT{0, 0, static_cast<LONG>(s->width), static_cast<LONG>(s->height)};
    RECT dr = dstRect ? *dstRect : RECT{0, 0, static_cast<LONG>(d->width), static_cast<LONG>(d->height)};
    auto inside = [](const RECT& r, const GlSurface* x) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
               r.right <= static_cast<LONG>(x->width) && r.bottom <= static_cast<LONG>(x->height);
    };
    if (!inside(sr, s) || !inside(dr, d)) return D3DERR_INVALIDCALL;
    // A depth surface goes in the depth slot of the framebuffer and a colour surface in the colour
    // slot.
    GLuint readFbo = s->gl.depth ? framebufferFor(nullptr, s) : framebufferFor(s, nullptr);
    GLuint drawFbo = d->gl.depth ? framebufferFor(nullptr, d) : framebufferFor(d, nullptr);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo);
    // The scissor test is turned off so that it does not clip the blit.
    cache().enable(GL_SCISSOR_TEST, false);
    cache().colorMask(true, true, true, true);
    // Rows are stored top first on both sides, so rectangles copy as given.
    const GLbitfield bits = s->gl.depth ? (GL_DEPTH_BUFFER_BIT | (s->gl.stencil && d->gl.stencil ? GL_STENCIL_BUFFER_BIT : 0))
                                        : GL_COLOR_BUFFER_BIT;
    // Linear filtering is used only for colour copies with D3DTEXF_LINEAR or above, such as
    // anisotropic. Depth blits always use GL_NEAREST.
    const GLenum f = (!s->gl.depth && filter >= D3DTEXF_LINEAR) ? GL_LINEAR : GL_NEAREST;
    glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom, bits, f);
    otherGlCalls_ += 3;
    // Both framebuffers were bound outside the cache, so the cache forgets them and later binds
    // are not skipped.
    cache().forgetFramebuffer(readFbo);
    cache().forgetFramebuffer(drawFbo);
    targetDirty_ = true;
    rasterDirty_ = true;
    // A write to level 0 of an auto-mipmapped texture marks its mip chain as stale.
    if (d->container && d->level == 0 && d->container->store.autoGenMips) {
        d->container->store.mipsDirty = true;
        texturesChanged();
    }
    return D3D_OK;
}

HRESULT GlDevice::UpdateSurface(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst,
                                const POINT* dstPoint) {
    GlSurface* s = glSurfaceOf(src);
    GlSurface* d = glSurfaceOf(dst);
    // The copy runs only from a system-memory colour surface to a default-pool surface of the same
    // format.
    if (!s || !d || s->format != d->format || s->gl.depth) return D3DERR_INVALIDCALL;
    if (s->pool != D3DPOOL_SYSTEMMEM || d->pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    const RECT sr = srcRect ? *srcRect : RECT{0, 0, static_cast<LONG>(s->width), static_cast<LONG>(s->height)};
    const POINT dp = dstPoint ? *dstPoint : POINT{0, 0};
    const LONG w = sr.right - sr.left, h = sr.bottom - sr.top;
    // Both the source rectangle and the destination rectangle placed at dp must lie inside their
    // surfaces. For example, a 64x64 source placed at (200,0) in a 256-wide target fails, because
    // 264 > 256.
    if (sr.left < 0 || sr.top < 0 || w <= 0 || h <= 0 || sr.right > static_cast<LONG>(s->width) ||
        sr.bottom > static_cast<LONG>(s->height) || dp.x < 0 || dp.y < 0 || dp.x + w > static_cast<LONG>(d->width) ||
        dp.y + h > static_cast<LONG>(d->height))
        return D3DERR_INVALIDCALL;
    const FormatInfo fi = formatInfo(s->format);
    const std::vector<uint8_t>& from = s->bytes(false);
    std::vector<uint8_t>& to = d->bytes(true);
    const UINT sp = s->rowPitch(), tp = d->rowPitch();
    // Compressed data is copied in rows of 4x4 blocks, and offsets are divided by 4. For example,
    // w=10 gives 3 blocks of blockBytes per row, and dp.x=8 starts at block column 2.
    if (fi.compressed) {
        const LONG bw = (w + 3) / 4, bh = (h + 3) / 4;
        for (LONG r = 0; r < bh; ++r)
            std::memcpy(&to[static_cast<size_t>(dp.y / 4 + r) * tp + static_cast<size_t>(dp.x / 4) * fi.blockBytes],
                        &from[static_cast<size_t>(sr.top / 4 + r) * sp + static_cast<size_t>(sr.left / 4) * fi.blockBytes],
                        static_cast<size_t>(bw) * fi.blockBytes);
    } else {
        // For a 32-bit format, bpp is 4, so a 100-pixel-wide rectangle copies 400 bytes per row.
        const size_t bpp = fi.bitsPerPixel / 8;
        for (LONG r = 0; r < h; ++r)
            std::memcpy(&to[static_cast<size_t>(dp.y + r) * tp + static_cast<size_t>(dp.x) * bpp],
                        &from[static_cast<size_t>(sr.top + r) * sp + static_cast<size_t>(sr.left) * bpp],
                        static_cast<size_t>(w) * bpp);
    }
    // Only the CPU bytes were changed above; this call sends them to the GL object.
    d->uploadBytes();
    return D3D_OK;
}

HRESULT GlDevice::UpdateTexture(IDirect3DBaseTexture9* src, IDirect3DBaseTexture9* dst) {
    GlTextureBase* s = textureBaseOf(src);
    GlTextureBase* d = textureBaseOf(dst);
    // Textures must match in pool direction, target, format and top-level size. Level counts may
    // differ.
    if (!s || !d || s->store.pool != D3DPOOL_SYSTEMMEM || d->store.pool != D3DPOOL_DEFAULT ||
        s->store.target != d->store.target || s->store.format != d->store.format ||
        s->store.width != d->store.width || s->store.height != d->store.height || s->store.depth != d->store.depth)
        return D3DERR_INVALIDCALL;
    // Only the levels both textures have are copied. A source with 9 levels into a destination
    // with 1 copies only level 0.
    const UINT levels = std::min(s->store.levels, d->store.levels);
    for (int f = 0; f < s->store.faces; ++f)
        for (UINT l = 0; l < levels; ++l) {
            const auto& from = s->store.shadow[s->store.slot(f, l)];
            // Source levels that hold no CPU bytes are skipped.
            if (from.empty()) continue;
            const size_t slot = d->store.slot(f, l);
            if (d->canDownload() && d->store.shadow[slot].empty()) {
                // Straight from the source's copy: a default-pool texture
                // keeps no CPU copy of its own until something needs one.
                d->uploadFrom(f, l, from);
                // The GPU copy is marked as newer than the destination's empty CPU copy.
                d->store.gpuNewer[slot] = 1;
            } else {
                // Otherwise the destination's CPU copy is overwritten first and then uploaded, so
                // the two stay the same.
                d->shadowOf(f, l, false) = from;
                d->upload(f, l);
            }
        }
    if (d->store.autoGenMips) d->generateMips();
    return D3D_OK;
}

HRESULT GlDevice::GetRenderTargetData(IDirect3DSurface9* rt, IDirect3DSurface9* dst) {
    GlSurface* s = glSurfaceOf(rt);
    GlSurface* d = glSurfaceOf(dst);
    // The source must be a GL-backed colour surface. The destination must be in system memory with
    // the same format and size.
    if (!s || !d || !s->glName() || s->gl.depth || d->pool != D3DPOOL_SYSTEMMEM || s->format != d->format ||
        s->width != d->width || s->height != d->height)
        return D3DERR_INVALIDCALL;
    GLuint fbo = framebufferFor(s, nullptr);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    std::vector<uint8_t>& to = d->bytes(false);
    // An alignment of 1 packs the rows with no padding between them.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(s->width), static_cast<GLsizei>(s->height), s->gl.format, s->gl.type,
                 to.data());
    otherGlCalls_ += 3;
    // The read framebuffer binding changed outside the cache, so the target is rebound at the next
    // use.
    targetDirty_ = true;
    // Formats without alpha read back as opaque.
    if (s->format == D3DFMT_X8R8G8B8)
        for (size_t i = 3; i < to.size(); i += 4) to[i] = 0xFF;
    // Any GL error raised by the readback is reported as D3DERR_INVALIDCALL, after the bytes have
    // already been written.
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT GlDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
    GlSurface* s = glSurfaceOf(surface);
    // Only default-pool GL colour surfaces are filled. Rectangles must be non-empty and inside the
    // surface.
    if (!s || !s->glName() || s->gl.depth || s->pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    const RECT r = rect ? *rect : RECT{0, 0, static_cast<LONG>(s->width), static_cast<LONG>(s->height)};
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || r.right > static_cast<LONG>(s->width) ||
        r.bottom > static_cast<LONG>(s->height))
        return D3DERR_INVALIDCALL;
    framebufferFor(s, nullptr);
    cache().colorMask(true, true, true, true);
    cache().enable(GL_SCISSOR_TEST, true);
    // The scissor limits glClear to the rectangle. For example, {10,20,30,40} gives a 20x20
    // scissor at (10,20).
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>(color >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    otherGlCalls_ += 3;
    // The scissor, colour mask and framebuffer were changed outside the render states, so both are
    // marked dirty.
    targetDirty_ = true;
    rasterDirty_ = true;
    return D3D_OK;
}

}  // namespace dp::gl

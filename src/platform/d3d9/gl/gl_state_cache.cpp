#include "platform/d3d9/gl/gl_state_cache.h"

namespace dp::gl {

namespace {
constexpr GLenum kCapList[] = {GL_BLEND,     GL_DEPTH_TEST,          GL_CULL_FACE,    GL_STENCIL_TEST,
                               GL_SCISSOR_TEST, GL_CLIP_DISTANCE0, GL_POLYGON_OFFSET_FILL, GL_PROGRAM_POINT_SIZE,
                               GL_DEPTH_CLAMP};
}

void GlStateCache::invalidate() {
    ++bindingGeneration_;
    for (auto& c : caps_) c = -1;
    depthFunc_ = 0;
    depthMask_ = -1;
    colorMask_ = -1;
    cullFace_ = 0;
    polygonMode_ = 0;
    blendKnown_ = false;
    blendColorKnown_ = false;
    stencilKnown_ = false;
    viewportKnown_ = false;
    depthRangeKnown_ = false;
    offsetKnown_ = false;
    program_ = ~0u;
    vao_ = ~0u;
    fbo_ = ~0u;
    activeUnit_ = -1;
    for (int i = 0; i < kUnits; ++i) {
        textureKnown_[i] = false;
        samplerKnown_[i] = false;
    }
    pointSize_ = -1.0f;
}

int GlStateCache::capIndex(GLenum cap) const {
    for (int i = 0; i < kCaps; ++i)
        if (kCapList[i] == cap) return i;
    return -1;
}

void GlStateCache::enable(GLenum cap, bool on) {
    int i = capIndex(cap);
    if (i >= 0 && caps_[i] == (on ? 1 : 0)) {
        ++skipped;
        return;
    }
    if (i >= 0) caps_[i] = on ? 1 : 0;
    changing();
    if (on) glEnable(cap);
    else glDisable(cap);
}

void GlStateCache::depthFunc(GLenum f) {
    if (depthFunc_ == f) { ++skipped; return; }
    depthFunc_ = f;
    changing();
    glDepthFunc(f);
}

void GlStateCache::depthMask(bool on) {
    if (depthMask_ == (on ? 1 : 0)) { ++skipped; return; }
    depthMask_ = on ? 1 : 0;
    changing();
    glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void GlStateCache::colorMask(bool r, bool g, bool b, bool a) {
    int8_t m = static_cast<int8_t>((r ? 1 : 0) | (g ? 2 : 0) | (b ? 4 : 0) | (a ? 8 : 0));
    if (colorMask_ == m) { ++skipped; return; }
    colorMask_ = m;
    changing();
    glColorMask(r, g, b, a);
}

void GlStateCache::cullFace(GLenum face) {
    if (cullFace_ == face) { ++skipped; return; }
    cullFace_ = face;
    changing();
    glCullFace(face);
}

void GlStateCache::polygonMode(GLenum mode) {
    if (polygonMode_ == mode) { ++skipped; return; }
    polygonMode_ = mode;
    changing();
    glPolygonMode(GL_FRONT_AND_BACK, mode);
}

void GlStateCache::blend(const BlendState& b) {
    enable(GL_BLEND, b.enable);
    if (!b.enable) return;
    if (blendKnown_ && blend_.srcRgb == b.srcRgb && blend_.dstRgb == b.dstRgb && blend_.srcAlpha == b.srcAlpha &&
        blend_.dstAlpha == b.dstAlpha && blend_.eqRgb == b.eqRgb && blend_.eqAlpha == b.eqAlpha) {
        ++skipped;
        return;
    }
    if (!blendKnown_ || blend_.srcRgb != b.srcRgb || blend_.dstRgb != b.dstRgb || blend_.srcAlpha != b.srcAlpha ||
        blend_.dstAlpha != b.dstAlpha) {
        changing();
        glBlendFuncSeparate(b.srcRgb, b.dstRgb, b.srcAlpha, b.dstAlpha);
    }
    if (!blendKnown_ || blend_.eqRgb != b.eqRgb || blend_.eqAlpha != b.eqAlpha) {
        changing();
        glBlendEquationSeparate(b.eqRgb, b.eqAlpha);
    }
    blendKnown_ = true;
    blend_ = b;
}

void GlStateCache::blendColor(float r, float g, float b, float a) {
    if (blendColorKnown_ && blendColor_[0] == r && blendColor_[1] == g && blendColor_[2] == b && blendColor_[3] == a) {
        ++skipped;
        return;
    }
    blendColorKnown_ = true;
    blendColor_[0] = r;
    blendColor_[1] = g;
    blendColor_[2] = b;
    blendColor_[3] = a;
    changing();
    glBlendColor(r, g, b, a);
}

void GlStateCache::stencil(const StencilState& s) {
    enable(GL_STENCIL_TEST, s.enable);
    if (!s.enable) return;
    if (stencilKnown_ && stencil_ == s) { ++skipped; return; }
    stencilKnown_ = true;
    stencil_ = s;
    changing(4);
    glStencilMask(s.writeMask);
    if (s.twoSided) {
        glStencilFuncSeparate(GL_FRONT, s.func, s.ref, s.readMask);
        glStencilOpSeparate(GL_FRONT, s.fail, s.zfail, s.pass);
        glStencilFuncSeparate(GL_BACK, s.backFunc, s.ref, s.readMask);
        glStencilOpSeparate(GL_BACK, s.backFail, s.backZfail, s.backPass);
    } else {
        glStencilFunc(s.func, s.ref, s.readMask);
        glStencilOp(s.fail, s.zfail, s.pass);
    }
}

void GlStateCache::viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    if (viewportKnown_ && viewport_[0] == x && viewport_[1] == y && viewport_[2] == w && viewport_[3] == h) {
        ++skipped;
        return;
    }
    viewportKnown_ = true;
    viewport_[0] = x;
    viewport_[1] = y;
    viewport_[2] = w;
    viewport_[3] = h;
    changing();
    glViewport(x, y, w, h);
}

void GlStateCache::depthRange(float n, float f) {
    if (depthRangeKnown_ && depthRange_[0] == n && depthRange_[1] == f) { ++skipped; return; }
    depthRangeKnown_ = true;
    depthRange_[0] = n;
    depthRange_[1] = f;
    changing();
    glDepthRange(n, f);
}

void GlStateCache::polygonOffset(float factor, float units) {
    if (offsetKnown_ && offset_[0] == factor && offset_[1] == units) { ++skipped; return; }
    offsetKnown_ = true;
    offset_[0] = factor;
    offset_[1] = units;
    changing();
    glPolygonOffset(factor, units);
}

void GlStateCache::useProgram(GLuint program) {
    if (program_ == program) { ++skipped; return; }
    program_ = program;
    changing();
    glUseProgram(program);
}

void GlStateCache::bindVertexArray(GLuint vao) {
    if (vao_ == vao) { ++skipped; return; }
    vao_ = vao;
    changing();
    glBindVertexArray(vao);
}

void GlStateCache::bindFramebuffer(GLuint fbo) {
    if (fbo_ == fbo) { ++skipped; return; }
    fbo_ = fbo;
    changing();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

void GlStateCache::activeTexture(int unit) {
    if (activeUnit_ == unit) return;
    activeUnit_ = unit;
    changing();
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

void GlStateCache::bindTexture(int unit, GLenum target, GLuint texture) {
    if (unit < 0 || unit >= kUnits) return;
    if (textureKnown_[unit] && boundTarget_[unit] == target && boundTexture_[unit] == texture) {
        ++skipped;
        return;
    }
    activeTexture(unit);
    // A unit holds one binding per target; unbind the old target so that a
    // sampler of the other type never sees a stale texture.
    if (textureKnown_[unit] && boundTarget_[unit] != target && boundTexture_[unit] != 0) {
        changing();
        glBindTexture(boundTarget_[unit], 0);
    }
    ++bindingGeneration_;
    textureKnown_[unit] = true;
    boundTarget_[unit] = target;
    boundTexture_[unit] = texture;
    changing();
    glBindTexture(target, texture);
}

void GlStateCache::bindSampler(int unit, GLuint sampler) {
    if (unit < 0 || unit >= kUnits) return;
    if (samplerKnown_[unit] && sampler_[unit] == sampler) { ++skipped; return; }
    ++bindingGeneration_;
    samplerKnown_[unit] = true;
    sampler_[unit] = sampler;
    changing();
    glBindSampler(static_cast<GLuint>(unit), sampler);
}

void GlStateCache::pointSize(float size) {
    if (pointSize_ == size) { ++skipped; return; }
    pointSize_ = size;
    changing();
    glPointSize(size);
}

void GlStateCache::forgetTexture(GLuint texture) {
    ++bindingGeneration_;
    for (int i = 0; i < kUnits; ++i)
        if (boundTexture_[i] == texture) textureKnown_[i] = false;
}
void GlStateCache::forgetProgram(GLuint program) {
    if (program_ == program) program_ = ~0u;
}
void GlStateCache::forgetVertexArray(GLuint vao) {
    if (vao_ == vao) vao_ = ~0u;
}
void GlStateCache::forgetFramebuffer(GLuint fbo) {
    if (fbo_ == fbo) fbo_ = ~0u;
}
void GlStateCache::forgetSampler(GLuint sampler) {
    ++bindingGeneration_;
    for (int i = 0; i < kUnits; ++i)
        if (sampler_[i] == sampler) samplerKnown_[i] = false;
}

}  // namespace dp::gl

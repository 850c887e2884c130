#pragma once
// A mirror of the GL state the device sets, so that a Direct3D call that
// changes nothing (or changes a state back before the next draw) costs no GL
// call. Every GL state change of the backend goes through here; code that
// must touch GL directly calls invalidate() afterwards.
//
// The device may hold back a draw (a batch of draws from memory) until the
// state changes; the hook given to setBeforeChange runs before any state
// call reaches GL, so the held draw is issued with the state it was made
// under.

#include <epoxy/gl.h>

#include <cstdint>

namespace dp::gl {

struct BlendState {
    bool enable = false;
    GLenum srcRgb = GL_ONE, dstRgb = GL_ZERO, srcAlpha = GL_ONE, dstAlpha = GL_ZERO;
    GLenum eqRgb = GL_FUNC_ADD, eqAlpha = GL_FUNC_ADD;
    bool operator==(const BlendState&) const = default;
};

struct StencilState {
    bool enable = false;
    GLenum func = GL_ALWAYS;
    GLint ref = 0;
    GLuint readMask = ~0u, writeMask = ~0u;
    GLenum fail = GL_KEEP, zfail = GL_KEEP, pass = GL_KEEP;
    // Two-sided stencil: the back-face set (used when twoSided).
    bool twoSided = false;
    GLenum backFunc = GL_ALWAYS, backFail = GL_KEEP, backZfail = GL_KEEP, backPass = GL_KEEP;
    bool operator==(const StencilState&) const = default;
};

class GlStateCache {
public:
    static constexpr int kUnits = 16;

    // Forget everything: the next set of each state reaches GL.
    void invalidate();
    // Called before each state call that reaches GL (not for skipped ones).
    void setBeforeChange(void (*hook)(void*), void* context) {
        beforeChange_ = hook;
        hookContext_ = context;
    }

    void enable(GLenum cap, bool on);
    void depthFunc(GLenum f);
    void depthMask(bool on);
    void colorMask(bool r, bool g, bool b, bool a);
    void cullFace(GLenum face);  // GL_BACK / GL_FRONT, with culling enabled separately
    void polygonMode(GLenum mode);
    void blend(const BlendState& b);
    void blendColor(float r, float g, float b, float a);
    void stencil(const StencilState& s);
    void viewport(GLint x, GLint y, GLsizei w, GLsizei h);
    void depthRange(float n, float f);
    void polygonOffset(float factor, float units);
    void useProgram(GLuint program);
    void bindVertexArray(GLuint vao);
    void bindFramebuffer(GLuint fbo);
    void bindTexture(int unit, GLenum target, GLuint texture);
    void bindSampler(int unit, GLuint sampler);
    void activeTexture(int unit);
    void pointSize(float size);

    // Called when GL objects die, so a recycled name is not taken as bound.
    void forgetTexture(GLuint texture);
    void forgetProgram(GLuint program);
    void forgetVertexArray(GLuint vao);
    void forgetFramebuffer(GLuint fbo);
    void forgetSampler(GLuint sampler);

    GLuint program() const { return program_; }
    // Moves whenever a texture or sampler binding changes or is forgotten.
    uint64_t bindingGeneration() const { return bindingGeneration_; }
    GLuint framebuffer() const { return fbo_; }

    // GL state calls issued and calls saved; the benchmark reports them.
    uint64_t glCalls = 0;
    uint64_t skipped = 0;

private:
    void changing(int calls = 1) {
        glCalls += static_cast<uint64_t>(calls);
        if (beforeChange_) beforeChange_(hookContext_);
    }
    int capIndex(GLenum cap) const;
    void (*beforeChange_)(void*) = nullptr;
    void* hookContext_ = nullptr;
    static constexpr int kCaps = 9;
    int8_t caps_[kCaps];  // -1 unknown, 0 off, 1 on
    GLenum depthFunc_ = 0;
    int8_t depthMask_ = -1;
    int8_t colorMask_ = -1;
    GLenum cullFace_ = 0;
    GLenum polygonMode_ = 0;
    bool blendKnown_ = false;
    BlendState blend_;
    bool blendColorKnown_ = false;
    float blendColor_[4] = {};
    bool stencilKnown_ = false;
    StencilState stencil_;
    bool viewportKnown_ = false;
    GLint viewport_[4] = {};
    bool depthRangeKnown_ = false;
    float depthRange_[2] = {};
    bool offsetKnown_ = false;
    float offset_[2] = {};
    GLuint program_ = ~0u;
    GLuint vao_ = ~0u;
    GLuint fbo_ = ~0u;
    int activeUnit_ = -1;
    GLenum boundTarget_[kUnits] = {};
    GLuint boundTexture_[kUnits] = {};
    bool textureKnown_[kUnits] = {};
    GLuint sampler_[kUnits] = {};
    bool samplerKnown_[kUnits] = {};
    float pointSize_ = -1.0f;
    uint64_t bindingGeneration_ = 0;

public:
    GlStateCache() { invalidate(); }
};

}  // namespace dp::gl

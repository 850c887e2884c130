// The draw path of the GL device: render target and raster state, the
// fixed-function program for the current state key, uniforms, textures,
// vertex layouts and the draw calls themselves.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/fvf.h"
#include "platform/d3d9/gl/ff_shader_gen.h"
#include "platform/d3d9/gl/ff_values.h"
#include "platform/d3d9/gl/gl_device.h"

namespace dp::gl {

static_assert(ff::kTopModulate2x == D3DTOP_MODULATE2X && ff::kTopLerp == D3DTOP_LERP &&
                  ff::kTopDotProduct3 == D3DTOP_DOTPRODUCT3 && ff::kTopBlendCurrentAlpha == D3DTOP_BLENDCURRENTALPHA,
              "texture operation values");
static_assert(ff::kTaTemp == D3DTA_TEMP && ff::kTaComplement == D3DTA_COMPLEMENT &&
                  ff::kTaAlphaReplicate == D3DTA_ALPHAREPLICATE,
              "texture argument values");
static_assert(ff::kFogLinear == D3DFOG_LINEAR && ff::kFogExp2 == D3DFOG_EXP2 && ff::kCmpGreaterEqual == D3DCMP_GREATEREQUAL,
              "fog and compare values");

namespace {

float asFloat(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

void colorToFloats(D3DCOLOR c, float out[4]) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>((c >> 24) & 0xFF) / 255.0f;
}

void mul(const float* a, const float* b, float* r) {  // row-major 4x4, r = a * b
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
}

bool invert4(const float* m, float* out) {
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f || !std::isfinite(det)) return false;
    for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
    return true;
}

GLenum cmpFunc(DWORD f) {
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum blendFactor(DWORD b, bool alpha) {
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return alpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return alpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return alpha ? GL_DST_ALPHA : GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return alpha ? GL_ONE_MINUS_DST_ALPHA : GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return alpha ? GL_CONSTANT_ALPHA : GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return alpha ? GL_ONE_MINUS_CONSTANT_ALPHA : GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

GLenum blendOp(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum stencilOp(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLenum primitiveMode(D3DPRIMITIVETYPE t) {
    switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_NONE;
    }
}

GLint addressMode(DWORD a) {
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// What a vertex carries, from an FVF code or a declaration.
struct InputDesc {
    bool pretransformed = false;
    bool normal = false, diffuse = false, specular = false;
    int weights = 0;
    bool indices = false;
    int texCount = 0;
    int texSize[8] = {};
};

InputDesc describeFvf(DWORD fvf) {
    InputDesc d;
    const FvfLayout l = fvfLayout(fvf);
    d.pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    d.normal = l.normal >= 0;
    d.diffuse = l.diffuse >= 0;
    d.specular = l.specular >= 0;
    d.indices = l.lastBetaUByte4 || l.lastBetaColor;
    d.weights = l.blendWeightCount - (d.indices ? 1 : 0);
    d.texCount = l.texCoordCount;
    for (int i = 0; i < 8; ++i) d.texSize[i] = l.texCoordSize[i];
    return d;
}

int declComponents(BYTE type) {
    switch (type) {
    case D3DDECLTYPE_FLOAT1: return 1;
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_FLOAT16_2: return 2;
    case D3DDECLTYPE_FLOAT3:
    case D3DDECLTYPE_UDEC3:
    case D3DDECLTYPE_DEC3N: return 3;
    default: return 4;
    }
}

InputDesc describeDecl(const std::vector<D3DVERTEXELEMENT9>& elements) {
    InputDesc d;
    for (const auto& e : elements) {
        if (e.Stream == 0xFF) break;
        switch (e.Usage) {
        case D3DDECLUSAGE_POSITIONT: d.pretransformed = true; break;
        case D3DDECLUSAGE_NORMAL: d.normal = e.UsageIndex == 0 || d.normal; break;
        case D3DDECLUSAGE_COLOR:
            if (e.UsageIndex == 0) d.diffuse = true;
            if (e.UsageIndex == 1) d.specular = true;
            break;
        case D3DDECLUSAGE_BLENDWEIGHT: d.weights = declComponents(e.Type); break;
        case D3DDECLUSAGE_BLENDINDICES: d.indices = true; break;
        case D3DDECLUSAGE_TEXCOORD:
            if (e.UsageIndex < 8) {
                d.texSize[e.UsageIndex] = declComponents(e.Type);
                d.texCount = std::max(d.texCount, static_cast<int>(e.UsageIndex) + 1);
            }
            break;
        default: break;
        }
    }
    return d;
}

int declLocation(const D3DVERTEXELEMENT9& e) {
    switch (e.Usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT: return e.UsageIndex == 0 ? kAttribPosition : -1;
    case D3DDECLUSAGE_BLENDWEIGHT: return kAttribBlendWeight;
    case D3DDECLUSAGE_BLENDINDICES: return kAttribBlendIndices;
    case D3DDECLUSAGE_NORMAL: return e.UsageIndex == 0 ? kAttribNormal : -1;
    case D3DDECLUSAGE_PSIZE: return kAttribPointSize;
    case D3DDECLUSAGE_COLOR: return e.UsageIndex < 2 ? kAttribDiffuse + e.UsageIndex : -1;
    case D3DDECLUSAGE_TEXCOORD: return e.UsageIndex < 8 ? kAttribTexCoord0 + e.UsageIndex : -1;
    case D3DDECLUSAGE_TANGENT: return kAttribTangent;
    case D3DDECLUSAGE_BINORMAL: return kAttribBinormal;
    default: return -1;
    }
}

// GL's description of a declaration element type: components, type, normalised.
void declFormat(BYTE type, GLint& size, GLenum& glType, GLboolean& norm) {
    norm = GL_FALSE;
    switch (type) {
    case D3DDECLTYPE_FLOAT1: size = 1; glType = GL_FLOAT; break;
    case D3DDECLTYPE_FLOAT2: size = 2; glType = GL_FLOAT; break;
    case D3DDECLTYPE_FLOAT3: size = 3; glType = GL_FLOAT; break;
    case D3DDECLTYPE_FLOAT4: size = 4; glType = GL_FLOAT; break;
    case D3DDECLTYPE_D3DCOLOR: size = GL_BGRA; glType = GL_UNSIGNED_BYTE; norm = GL_TRUE; break;
    case D3DDECLTYPE_UBYTE4: size = 4; glType = GL_UNSIGNED_BYTE; break;
    case D3DDECLTYPE_UBYTE4N: size = 4; glType = GL_UNSIGNED_BYTE; norm = GL_TRUE; break;
    case D3DDECLTYPE_SHORT2: size = 2; glType = GL_SHORT; break;
    case D3DDECLTYPE_SHORT4: size = 4; glType = GL_SHORT; break;
    case D3DDECLTYPE_SHORT2N: size = 2; glType = GL_SHORT; norm = GL_TRUE; break;
    case D3DDECLTYPE_SHORT4N: size = 4; glType = GL_SHORT; norm = GL_TRUE; break;
    case D3DDECLTYPE_USHORT2N: size = 2; glType = GL_UNSIGNED_SHORT; norm = GL_TRUE; break;
    case D3DDECLTYPE_USHORT4N: size = 4; glType = GL_UNSIGNED_SHORT; norm = GL_TRUE; break;
    case D3DDECLTYPE_FLOAT16_2: size = 2; glType = GL_HALF_FLOAT; break;
    case D3DDECLTYPE_FLOAT16_4: size = 4; glType = GL_HALF_FLOAT; break;
    default: size = 4; glType = GL_INT_2_10_10_10_REV; norm = GL_TRUE; break;
    }
}

bool readsMissingTexture(int op, int a1, int a2, int a0) {
    if (op == D3DTOP_DISABLE) return false;
    if ((a1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE && op != D3DTOP_SELECTARG2) return true;
    if ((a2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE && op != D3DTOP_SELECTARG1) return true;
    return (a0 & D3DTA_SELECTMASK) == D3DTA_TEXTURE && (op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP);
}

}  // namespace

size_t GlDevice::VertexInputHash::operator()(const VertexInput& v) const {
    uint64_t h = v.layoutId * 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 4; ++i) h ^= (static_cast<uint64_t>(v.buffers[i]) << 32 | v.offsets[i]) + (h << 6) + (h >> 2) + v.strides[i];
    h ^= v.indexBuffer + (h << 6);
    return static_cast<size_t>(h);
}

// --- render target and raster state -----------------------------------------------------------

GLuint GlDevice::framebufferFor(GlSurface* color, GlSurface* depth) {
    auto key = std::make_pair(color, depth);
    auto it = fbos_.find(key);
    if (it != fbos_.end()) {
        cache_.bindFramebuffer(it->second);
        return it->second;
    }
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    cache_.bindFramebuffer(fbo);
    if (color && color->glName()) {
        if (color->attachTarget() == GL_RENDERBUFFER)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color->glName());
        else
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, color->attachTarget(), color->glName(),
                                   static_cast<GLint>(color->level));
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    if (depth && depth->renderbuffer)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, depth->gl.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, depth->renderbuffer);
    otherGlCalls_ += 5;
    fbos_.emplace(key, fbo);
    return fbo;
}

void GlDevice::updateTargetFramebuffer() {
    GlSurface* rt = renderTargets_[0];
    GlSurface* ds = depthStencil_;
    framebufferFor(rt, ds);
    targetWidth_ = rt ? static_cast<int>(rt->width) : 0;
    targetHeight_ = rt ? static_cast<int>(rt->height) : 0;
    targetDirty_ = false;
}

void GlDevice::applyRasterState() {
    cache_.viewport(static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y),
                    static_cast<GLsizei>(viewport_.Width), static_cast<GLsizei>(viewport_.Height));
    cache_.depthRange(viewport_.MinZ, viewport_.MaxZ);
    const bool depthOn = rs_[D3DRS_ZENABLE] != D3DZB_FALSE && depthStencil_;
    cache_.enable(GL_DEPTH_TEST, depthOn);
    if (depthOn) {
        cache_.depthFunc(cmpFunc(rs_[D3DRS_ZFUNC]));
    }
    cache_.depthMask(depthOn && rs_[D3DRS_ZWRITEENABLE]);
    switch (rs_[D3DRS_CULLMODE]) {
    case D3DCULL_CW:
        cache_.enable(GL_CULL_FACE, true);
        cache_.cullFace(GL_FRONT);
        break;
    case D3DCULL_CCW:
        cache_.enable(GL_CULL_FACE, true);
        cache_.cullFace(GL_BACK);
        break;
    default: cache_.enable(GL_CULL_FACE, false); break;
    }
    cache_.polygonMode(rs_[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                       : rs_[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                  : GL_FILL);
    BlendState b;
    b.enable = rs_[D3DRS_ALPHABLENDENABLE] != 0;
    if (b.enable) {
        DWORD src = rs_[D3DRS_SRCBLEND], dst = rs_[D3DRS_DESTBLEND];
        if (src == D3DBLEND_BOTHSRCALPHA) {
            src = D3DBLEND_SRCALPHA;
            dst = D3DBLEND_INVSRCALPHA;
        } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
            src = D3DBLEND_INVSRCALPHA;
            dst = D3DBLEND_SRCALPHA;
        }
        DWORD srcA = src, dstA = dst, opA = rs_[D3DRS_BLENDOP];
        if (rs_[D3DRS_SEPARATEALPHABLENDENABLE]) {
            srcA = rs_[D3DRS_SRCBLENDALPHA];
            dstA = rs_[D3DRS_DESTBLENDALPHA];
            opA = rs_[D3DRS_BLENDOPALPHA];
        }
        b.srcRgb = blendFactor(src, false);
        b.dstRgb = blendFactor(dst, false);
        b.srcAlpha = blendFactor(srcA, true);
        b.dstAlpha = blendFactor(dstA, true);
        b.eqRgb = blendOp(rs_[D3DRS_BLENDOP]);
        b.eqAlpha = blendOp(opA);
        float bf[4];
        colorToFloats(rs_[D3DRS_BLENDFACTOR], bf);
        cache_.blendColor(bf[0], bf[1], bf[2], bf[3]);
    }
    cache_.blend(b);
    const DWORD mask = rs_[D3DRS_COLORWRITEENABLE];
    cache_.colorMask(mask & 1, mask & 2, mask & 4, mask & 8);
    StencilState st;
    st.enable = rs_[D3DRS_STENCILENABLE] != 0 && depthStencil_ && depthStencil_->gl.stencil;
    if (st.enable) {
        st.func = cmpFunc(rs_[D3DRS_STENCILFUNC]);
        st.ref = static_cast<GLint>(rs_[D3DRS_STENCILREF]);
        st.readMask = rs_[D3DRS_STENCILMASK];
        st.writeMask = rs_[D3DRS_STENCILWRITEMASK];
        st.fail = stencilOp(rs_[D3DRS_STENCILFAIL]);
        st.zfail = stencilOp(rs_[D3DRS_STENCILZFAIL]);
        st.pass = stencilOp(rs_[D3DRS_STENCILPASS]);
        st.twoSided = rs_[D3DRS_TWOSIDEDSTENCILMODE] != 0;
        if (st.twoSided) {
            st.backFunc = cmpFunc(rs_[D3DRS_CCW_STENCILFUNC]);
            st.backFail = stencilOp(rs_[D3DRS_CCW_STENCILFAIL]);
            st.backZfail = stencilOp(rs_[D3DRS_CCW_STENCILZFAIL]);
            st.backPass = stencilOp(rs_[D3DRS_CCW_STENCILPASS]);
        }
    }
    cache_.stencil(st);
    const bool scissor = rs_[D3DRS_SCISSORTESTENABLE] != 0;
    cache_.enable(GL_SCISSOR_TEST, scissor);
    if (scissor) {
        glScissor(scissor_.left, scissor_.top, std::max<LONG>(0, scissor_.right - scissor_.left),
                  std::max<LONG>(0, scissor_.bottom - scissor_.top));
        ++otherGlCalls_;
    }
    const float bias = asFloat(rs_[D3DRS_DEPTHBIAS]), slope = asFloat(rs_[D3DRS_SLOPESCALEDEPTHBIAS]);
    const bool offset = bias != 0.0f || slope != 0.0f;
    cache_.enable(GL_POLYGON_OFFSET_FILL, offset);
    if (offset) {
        const float units = depthStencil_ && depthStencil_->gl.internalFormat == GL_DEPTH_COMPONENT16 ? 65535.0f
                                                                                                      : 16777215.0f;
        cache_.polygonOffset(slope, bias * units);
    }
    cache_.pointSize(std::clamp(asFloat(rs_[D3DRS_POINTSIZE]), 1.0f, 64.0f));
    rasterDirty_ = false;
}

// --- fixed-function key and program ----------------------------------------------------------------

void GlDevice::buildFfKey() {
    FfKey& k = key_;
    clearKey(k);
    const InputDesc in = decl_ ? describeDecl(decl_->elements) : describeFvf(fvf_);
    k.pretransformed = in.pretransformed;
    k.hasNormal = in.normal;
    k.hasDiffuse = in.diffuse;
    k.hasSpecular = in.specular;
    k.blendWeights = static_cast<uint8_t>(std::clamp(in.weights, 0, 4));
    k.blendMatrices = 1;
    if (!in.pretransformed) {
        const DWORD vb = rs_[D3DRS_VERTEXBLEND];
        if (vb >= D3DVBF_1WEIGHTS && vb <= D3DVBF_3WEIGHTS)
            k.blendMatrices = static_cast<uint8_t>(std::min<int>(static_cast<int>(vb), k.blendWeights) + 1);
    }
    k.lighting = rs_[D3DRS_LIGHTING] && !in.pretransformed;
    if (k.lighting) {
        for (size_t i = 0; i < activeLights_.size(); ++i) {
            switch (activeLights_[i]->light.Type) {
            case D3DLIGHT_POINT: k.lightKinds[i] = static_cast<uint8_t>(LightKind::Point); break;
            case D3DLIGHT_SPOT: k.lightKinds[i] = static_cast<uint8_t>(LightKind::Spot); break;
            default: k.lightKinds[i] = static_cast<uint8_t>(LightKind::Directional); break;
            }
        }
        k.localViewer = rs_[D3DRS_LOCALVIEWER] != 0;
        k.colorVertex = rs_[D3DRS_COLORVERTEX] != 0;
        auto source = [&](DWORD rsValue) -> uint8_t {
            if (!k.colorVertex) return 0;
            if (rsValue == D3DMCS_COLOR1 && in.diffuse) return 1;
            if (rsValue == D3DMCS_COLOR2 && in.specular) return 2;
            return 0;
        };
        k.diffuseSource = source(rs_[D3DRS_DIFFUSEMATERIALSOURCE]);
        k.ambientSource = source(rs_[D3DRS_AMBIENTMATERIALSOURCE]);
        k.specularSource = source(rs_[D3DRS_SPECULARMATERIALSOURCE]);
        k.emissiveSource = source(rs_[D3DRS_EMISSIVEMATERIALSOURCE]);
    }
    k.normalizeNormals = rs_[D3DRS_NORMALIZENORMALS] != 0;
    k.specularEnable = rs_[D3DRS_SPECULARENABLE] != 0;
    if (rs_[D3DRS_FOGENABLE]) {
        if (rs_[D3DRS_FOGTABLEMODE] != D3DFOG_NONE) {
            k.fogKind = static_cast<uint8_t>(FogKind::Table);
            k.fogMode = static_cast<uint8_t>(rs_[D3DRS_FOGTABLEMODE]);
            // Direct3D fogs by eye depth (w) under a perspective projection
            // and by the depth value z under an orthographic one.
            k.tableFogZ = in.pretransformed ? 0 : (proj_._34 == 0.0f ? 1 : 0);
        } else if (rs_[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE && !in.pretransformed) {
            k.fogKind = static_cast<uint8_t>(FogKind::Vertex);
            k.fogMode = static_cast<uint8_t>(rs_[D3DRS_FOGVERTEXMODE]);
            k.rangeFog = rs_[D3DRS_RANGEFOGENABLE] != 0;
        } else {
            k.fogKind = static_cast<uint8_t>(FogKind::FromSpecular);
        }
    }
    k.clipPlane0 = (rs_[D3DRS_CLIPPLANEENABLE] & 1) && !in.pretransformed;
    k.alphaFunc = rs_[D3DRS_ALPHATESTENABLE] ? static_cast<uint8_t>(rs_[D3DRS_ALPHAFUNC]) : 0;
    if (k.alphaFunc == D3DCMP_ALWAYS) k.alphaFunc = 0;
    k.flatShade = rs_[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    int n = 0;
    for (; n < kMaxStages; ++n) {
        const DWORD* t = tss_[n];
        if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE || t[D3DTSS_COLOROP] > D3DTOP_LERP || t[D3DTSS_COLOROP] == 0) break;
        FfStageKey& s = k.stages[n];
        s.colorOp = static_cast<uint8_t>(t[D3DTSS_COLOROP]);
        s.colorArg0 = static_cast<uint8_t>(t[D3DTSS_COLORARG0] & 0x3F);
        s.colorArg1 = static_cast<uint8_t>(t[D3DTSS_COLORARG1] & 0x3F);
        s.colorArg2 = static_cast<uint8_t>(t[D3DTSS_COLORARG2] & 0x3F);
        s.alphaOp = static_cast<uint8_t>(t[D3DTSS_ALPHAOP] <= D3DTOP_LERP ? t[D3DTSS_ALPHAOP] : D3DTOP_DISABLE);
        s.alphaArg0 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG0] & 0x3F);
        s.alphaArg1 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG1] & 0x3F);
        s.alphaArg2 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG2] & 0x3F);
        s.resultTemp = (t[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
        const GlTextureBase* tex = textureStores_[n];
        s.texType = static_cast<uint8_t>(!tex ? TexType::None
                                         : tex->store.target == GL_TEXTURE_CUBE_MAP ? TexType::Cube
                                         : tex->store.target == GL_TEXTURE_3D       ? TexType::Volume
                                                                                    : TexType::Tex2D);
        if (s.texType == static_cast<uint8_t>(TexType::None)) {
            // A stage without a texture whose operation reads the texture
            // passes the current colour (or alpha) through, as Direct3D does:
            // untextured geometry keeps its vertex colour and alpha under
            // the default MODULATE / SELECTARG1 stage.
            if (readsMissingTexture(s.colorOp, s.colorArg1, s.colorArg2, s.colorArg0)) {
                s.colorOp = D3DTOP_SELECTARG1;
                s.colorArg1 = D3DTA_CURRENT;
                s.colorArg0 = s.colorArg2 = D3DTA_CURRENT;
            }
            if (readsMissingTexture(s.alphaOp, s.alphaArg1, s.alphaArg2, s.alphaArg0)) {
                s.alphaOp = D3DTOP_SELECTARG1;
                s.alphaArg1 = D3DTA_CURRENT;
                s.alphaArg0 = s.alphaArg2 = D3DTA_CURRENT;
            }
        }
        const DWORD tci = t[D3DTSS_TEXCOORDINDEX];
        const DWORD set = tci & 0xFFFF;
        s.texSet = set < static_cast<DWORD>(in.texCount) ? static_cast<uint8_t>(set) : 0xFF;
        s.texSetSize = s.texSet != 0xFF ? static_cast<uint8_t>(in.texSize[set]) : 0;
        const DWORD gen = tci >> 16;
        s.texGen = static_cast<uint8_t>(gen <= 4 ? gen : 0);
        const DWORD ttf = t[D3DTSS_TEXTURETRANSFORMFLAGS];
        s.texCount = static_cast<uint8_t>(std::min<DWORD>(ttf & 0xFF, 4));
        s.projected = (ttf & D3DTTFF_PROJECTED) ? 1 : 0;
    }
    k.stageCount = static_cast<uint8_t>(n);
    ffDirty_ = false;
    currentFf_ = nullptr;
}

GLuint GlDevice::linkProgram(const std::string& vs, const std::string& fs, std::string* log) {
    auto compile = [&](GLenum type, const std::string& src) -> GLuint {
        GLuint sh = glCreateShader(type);
        const char* p = src.c_str();
        glShaderSource(sh, 1, &p, nullptr);
        glCompileShader(sh);
        GLint ok = 0;
        glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char buf[4096];
            glGetShaderInfoLog(sh, sizeof buf, nullptr, buf);
            if (log) *log += buf;
            glDeleteShader(sh);
            return 0;
        }
        return sh;
    };
    GLuint v = compile(GL_VERTEX_SHADER, vs);
    GLuint f = compile(GL_FRAGMENT_SHADER, fs);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return 0;
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, v);
    glAttachShader(prog, f);
    glBindFragDataLocation(prog, 0, "fragColor");
    glLinkProgram(prog);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[4096];
        glGetProgramInfoLog(prog, sizeof buf, nullptr, buf);
        if (log) *log += buf;
        glDeleteProgram(prog);
        return 0;
    }
    return prog;
}

FfProgram* GlDevice::ffProgram() {
    if (ffDirty_) buildFfKey();
    ++programLookups_;
    if (currentFf_) return currentFf_;
    auto it = ffPrograms_.find(key_);
    if (it != ffPrograms_.end()) {
        currentFf_ = it->second.get();
        return currentFf_;
    }
    ++programCompiles_;
    FfShaderOptions opt;
    opt.clipControl = caps().clipControl;
    const FfShaderSource src = generateFfShaders(key_, opt);
    std::string log;
    auto prog = std::make_unique<FfProgram>();
    prog->program = linkProgram(src.vertex, src.fragment, &log);
    if (!prog->program) {
        std::fprintf(stderr, "OpenGL device: fixed-function program failed:\n%s\n--- vertex ---\n%s\n--- fragment ---\n%s\n",
                     log.c_str(), src.vertex.c_str(), src.fragment.c_str());
    } else {
        FfProgram& p = *prog;
        const GLuint id = p.program;
        auto loc = [id](const char* n) { return glGetUniformLocation(id, n); };
        p.worldView = loc("uWorldView");
        p.normalMat = loc("uNormalMat");
        p.proj = loc("uProj");
        p.texMat = loc("uTexMat");
        p.viewport = loc("uViewport");
        p.depthRange = loc("uDepthRange");
        p.clipPlane = loc("uClipPlane");
        p.fog = loc("uFog");
        p.lightDiffuse = loc("uLightDiffuse");
        p.lightSpecular = loc("uLightSpecular");
        p.lightAmbient = loc("uLightAmbient");
        p.lightPos = loc("uLightPos");
        p.lightDir = loc("uLightDir");
        p.lightAtt = loc("uLightAtt");
        p.lightSpot = loc("uLightSpot");
        p.matDiffuse = loc("uMatDiffuse");
        p.matAmbient = loc("uMatAmbient");
        p.matSpecular = loc("uMatSpecular");
        p.matEmissive = loc("uMatEmissive");
        p.matPower = loc("uMatPower");
        p.globalAmbient = loc("uGlobalAmbient");
        p.tfactor = loc("uTFactor");
        p.stageConst = loc("uStageConst");
        p.alphaRef = loc("uAlphaRef");
        p.fogColor = loc("uFogColor");
        cache_.useProgram(id);
        for (int s = 0; s < kMaxStages; ++s) {
            const std::string name = "uTex" + std::to_string(s);
            GLint l = glGetUniformLocation(id, name.c_str());
            if (l >= 0) glUniform1i(l, s);
        }
    }
    currentFf_ = prog.get();
    ffPrograms_.emplace(key_, std::move(prog));
    return currentFf_;
}

void GlDevice::computeDerived() {
    for (int i = 0; i < 4; ++i) {
        float wv[16];
        mul(&world_[static_cast<size_t>(i)].m[0][0], &view_.m[0][0], wv);
        std::memcpy(worldView_[i], wv, sizeof wv);
        // Normals go through the inverse transpose of the world-view matrix.
        float inv[16];
        if (!invert4(wv, inv)) std::memcpy(inv, wv, sizeof inv);
        float* n = normalMat_[i];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) n[r * 4 + c] = (r < 3 && c < 3) ? inv[c * 4 + r] : (r == c ? 1.0f : 0.0f);
    }
    // The clip plane is given in world space; the shader tests camera-space
    // positions: P_view = inverse(view) * P as a column.
    float invView[16];
    if (invert4(&view_.m[0][0], invView)) {
        for (int r = 0; r < 4; ++r) {
            float s = 0;
            for (int c = 0; c < 4; ++c) s += invView[r * 4 + c] * clipPlanes_[0][c];
            viewClipPlane_[r] = s;
        }
    } else {
        std::memcpy(viewClipPlane_, clipPlanes_[0], sizeof viewClipPlane_);
    }
    derivedDirty_ = false;
}

void GlDevice::uploadFfUniforms(FfProgram& p) {
    if (derivedDirty_) computeDerived();
    auto stale = [&](UniformGroup g) {
        if (p.versions[g] == groupVersion_[g]) return false;
        p.versions[g] = groupVersion_[g];
        return true;
    };
    if (stale(kGroupTransform)) {
        const GLsizei n = key_.blendMatrices;
        if (p.worldView >= 0) glUniformMatrix4fv(p.worldView, n, GL_FALSE, &worldView_[0][0]);
        if (p.normalMat >= 0) glUniformMatrix4fv(p.normalMat, n, GL_FALSE, &normalMat_[0][0]);
        if (p.proj >= 0) glUniformMatrix4fv(p.proj, 1, GL_FALSE, &proj_.m[0][0]);
        otherGlCalls_ += 3;
    }
    if (stale(kGroupTexMatrix) && p.texMat >= 0) {
        glUniformMatrix4fv(p.texMat, 8, GL_FALSE, &tex_[0].m[0][0]);
        ++otherGlCalls_;
    }
    if (stale(kGroupViewport)) {
        if (p.viewport >= 0)
            glUniform4f(p.viewport, static_cast<float>(viewport_.X), static_cast<float>(viewport_.Y),
                        static_cast<float>(viewport_.Width), static_cast<float>(viewport_.Height));
        if (p.depthRange >= 0) glUniform2f(p.depthRange, viewport_.MinZ, viewport_.MaxZ);
        otherGlCalls_ += 2;
    }
    if (stale(kGroupLights) && !activeLights_.empty() && key_.lighting) {
        float dif[8][4] = {}, spe[8][4] = {}, amb[8][4] = {}, pos[8][3] = {}, dir[8][3] = {}, att[8][4] = {},
              spot[8][4] = {};
        const float* v = &view_.m[0][0];
        for (size_t i = 0; i < activeLights_.size(); ++i) {
            const D3DLIGHT9& l = activeLights_[i]->light;
            const float c[3][4] = {{l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a},
                                   {l.Specular.r, l.Specular.g, l.Specular.b, l.Specular.a},
                                   {l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a}};
            std::memcpy(dif[i], c[0], 16);
            std::memcpy(spe[i], c[1], 16);
            std::memcpy(amb[i], c[2], 16);
            const float p4[3] = {l.Position.x, l.Position.y, l.Position.z};
            for (int k = 0; k < 3; ++k) pos[i][k] = p4[0] * v[0 * 4 + k] + p4[1] * v[1 * 4 + k] + p4[2] * v[2 * 4 + k] + v[12 + k];
            float d[3];
            for (int k = 0; k < 3; ++k)
                d[k] = l.Direction.x * v[0 * 4 + k] + l.Direction.y * v[1 * 4 + k] + l.Direction.z * v[2 * 4 + k];
            const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (int k = 0; k < 3; ++k) d[k] = len > 0 ? d[k] / len : 0.0f;
            // Directional lights carry the direction towards the light.
            const float sign = l.Type == D3DLIGHT_DIRECTIONAL ? -1.0f : 1.0f;
            for (int k = 0; k < 3; ++k) dir[i][k] = sign * d[k];
            att[i][0] = l.Attenuation0;
            att[i][1] = l.Attenuation1;
            att[i][2] = l.Attenuation2;
            att[i][3] = l.Range;
            spot[i][0] = std::cos(l.Theta * 0.5f);
            spot[i][1] = std::cos(l.Phi * 0.5f);
            spot[i][2] = l.Falloff;
        }
        if (p.lightDiffuse >= 0) glUniform4fv(p.lightDiffuse, 8, &dif[0][0]);
        if (p.lightSpecular >= 0) glUniform4fv(p.lightSpecular, 8, &spe[0][0]);
        if (p.lightAmbient >= 0) glUniform4fv(p.lightAmbient, 8, &amb[0][0]);
        if (p.lightPos >= 0) glUniform3fv(p.lightPos, 8, &pos[0][0]);
        if (p.lightDir >= 0) glUniform3fv(p.lightDir, 8, &dir[0][0]);
        if (p.lightAtt >= 0) glUniform4fv(p.lightAtt, 8, &att[0][0]);
        if (p.lightSpot >= 0) glUniform4fv(p.lightSpot, 8, &spot[0][0]);
        otherGlCalls_ += 7;
    }
    if (stale(kGroupMaterial) && key_.lighting) {
        // The compiler drops what a key does not use; set what is left.
        if (p.matDiffuse >= 0) glUniform4fv(p.matDiffuse, 1, &material_.Diffuse.r);
        if (p.matAmbient >= 0) glUniform4fv(p.matAmbient, 1, &material_.Ambient.r);
        if (p.matSpecular >= 0) glUniform4fv(p.matSpecular, 1, &material_.Specular.r);
        if (p.matEmissive >= 0) glUniform4fv(p.matEmissive, 1, &material_.Emissive.r);
        if (p.matPower >= 0) glUniform1f(p.matPower, material_.Power);
        float ga[4];
        colorToFloats(rs_[D3DRS_AMBIENT], ga);
        if (p.globalAmbient >= 0) glUniform4fv(p.globalAmbient, 1, ga);
        otherGlCalls_ += 6;
    }
    if (stale(kGroupFog)) {
        const float start = asFloat(rs_[D3DRS_FOGSTART]), end = asFloat(rs_[D3DRS_FOGEND]);
        const float scale = end != start ? 1.0f / (end - start) : 1e30f;
        if (p.fog >= 0) glUniform4f(p.fog, start, end, asFloat(rs_[D3DRS_FOGDENSITY]), scale);
        float fc[4];
        colorToFloats(rs_[D3DRS_FOGCOLOR], fc);
        if (p.fogColor >= 0) glUniform3f(p.fogColor, fc[0], fc[1], fc[2]);
        otherGlCalls_ += 2;
    }
    // The texture factor changes often (every few draws in some scenes):
    // each value of its own, so a change costs one uniform call.
    if (stale(kGroupFactor) && p.tfactor >= 0) {
        float tf[4];
        colorToFloats(rs_[D3DRS_TEXTUREFACTOR], tf);
        glUniform4fv(p.tfactor, 1, tf);
        ++otherGlCalls_;
    }
    if (stale(kGroupStageConst) && p.stageConst >= 0) {
        float sc[8][4];
        for (int s = 0; s < 8; ++s) colorToFloats(tss_[s][D3DTSS_CONSTANT], sc[s]);
        glUniform4fv(p.stageConst, 8, &sc[0][0]);
        ++otherGlCalls_;
    }
    if (stale(kGroupAlphaRef) && p.alphaRef >= 0) {
        glUniform1f(p.alphaRef, static_cast<float>(rs_[D3DRS_ALPHAREF] & 0xFF));
        ++otherGlCalls_;
    }
    if (stale(kGroupClipPlane) && p.clipPlane >= 0) {
        glUniform4fv(p.clipPlane, 1, viewClipPlane_);
        ++otherGlCalls_;
    }
}

// --- programmable pipeline --------------------------------------------------------------------

UserProgram* GlDevice::userProgram() {
    const uint64_t key = (vs_->id << 32) ^ ps_->id;
    auto it = userPrograms_.find(key);
    if (it != userPrograms_.end()) return it->second.get();
    // The effect's vertex shader writes a Direct3D clip-space position; a
    // wrapper main flips y, shifts by half a pixel and remaps depth.
    std::string vs = vs_->source;
    const size_t at = vs.find("void main(");
    if (at != std::string::npos) vs.replace(at, 10, "void dp_user_main(");
    vs += "\nuniform vec4 dp_PosFixup;\nvoid main() {\n    dp_user_main();\n"
          "    gl_Position.y = -gl_Position.y;\n"
          "    gl_Position.xy += dp_PosFixup.xy * gl_Position.w;\n"
          "    if (dp_PosFixup.z > 0.5) gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n}\n";
    std::string log;
    auto prog = std::make_unique<UserProgram>();
    prog->program = linkProgram(vs, ps_->source, &log);
    if (!prog->program) {
        std::fprintf(stderr, "OpenGL device: shader program failed:\n%s\n", log.c_str());
    } else {
        const GLuint id = prog->program;
        prog->vsConst = glGetUniformLocation(id, "dp_VSConst");
        prog->psConst = glGetUniformLocation(id, "dp_PSConst");
        prog->vsConstI = glGetUniformLocation(id, "dp_VSConstI");
        prog->psConstI = glGetUniformLocation(id, "dp_PSConstI");
        prog->vsConstB = glGetUniformLocation(id, "dp_VSConstB");
        prog->psConstB = glGetUniformLocation(id, "dp_PSConstB");
        prog->posFixup = glGetUniformLocation(id, "dp_PosFixup");
        cache_.useProgram(id);
        for (int s = 0; s < 16; ++s) {
            const std::string name = "dp_Sampler" + std::to_string(s);
            GLint l = glGetUniformLocation(id, name.c_str());
            if (l >= 0) glUniform1i(l, s);
        }
    }
    UserProgram* raw = prog.get();
    userPrograms_.emplace(key, std::move(prog));
    return raw;
}

void GlDevice::uploadUserUniforms(UserProgram& p) {
    if (p.vsVersion != vsConstVersion_) {
        if (p.vsConst >= 0) glUniform4fv(p.vsConst, 256, vsConstF_.data());
        if (p.vsConstI >= 0) glUniform4iv(p.vsConstI, 16, vsConstI_.data());
        if (p.vsConstB >= 0) glUniform1iv(p.vsConstB, 16, vsConstB_.data());
        p.vsVersion = vsConstVersion_;
        otherGlCalls_ += 3;
    }
    if (p.psVersion != psConstVersion_) {
        if (p.psConst >= 0) glUniform4fv(p.psConst, 224, psConstF_.data());
        if (p.psConstI >= 0) glUniform4iv(p.psConstI, 16, psConstI_.data());
        if (p.psConstB >= 0) glUniform1iv(p.psConstB, 16, psConstB_.data());
        p.psVersion = psConstVersion_;
        otherGlCalls_ += 3;
    }
    if (p.fixupVersion != groupVersion_[kGroupViewport] && p.posFixup >= 0) {
        glUniform4f(p.posFixup, 1.0f / static_cast<float>(viewport_.Width), 1.0f / static_cast<float>(viewport_.Height),
                    caps().clipControl ? 0.0f : 1.0f, 0.0f);
        p.fixupVersion = groupVersion_[kGroupViewport];
        ++otherGlCalls_;
    }
}

// --- textures and samplers -----------------------------------------------------------------------

GLuint GlDevice::samplerFor(DWORD stage) {
    const DWORD* s = samp_[stage];
    const GlTextureBase* tex = textureStores_[stage];
    const bool mips = tex && tex->store.levels > 1;
    // Everything a sampler object holds, packed into one key.
    uint64_t key = 0;
    key |= static_cast<uint64_t>(s[D3DSAMP_ADDRESSU] & 7);
    key |= static_cast<uint64_t>(s[D3DSAMP_ADDRESSV] & 7) << 3;
    key |= static_cast<uint64_t>(s[D3DSAMP_ADDRESSW] & 7) << 6;
    key |= static_cast<uint64_t>(s[D3DSAMP_MAGFILTER] & 7) << 9;
    key |= static_cast<uint64_t>(s[D3DSAMP_MINFILTER] & 7) << 12;
    key |= static_cast<uint64_t>(mips ? (s[D3DSAMP_MIPFILTER] & 7) : 0) << 15;
    key |= static_cast<uint64_t>(std::min<DWORD>(s[D3DSAMP_MAXANISOTROPY], 16) & 31) << 18;
    key |= static_cast<uint64_t>(s[D3DSAMP_MAXMIPLEVEL] & 15) << 23;
    key |= static_cast<uint64_t>(s[D3DSAMP_MIPMAPLODBIAS]) << 27;  // float bits, only used as identity
    const uint64_t border = s[D3DSAMP_BORDERCOLOR];
    key ^= border * 0x9E3779B97F4A7C15ull;
    auto it = samplerObjects_.find(key);
    if (it != samplerObjects_.end()) return it->second;
    GLuint so = 0;
    glGenSamplers(1, &so);
    glSamplerParameteri(so, GL_TEXTURE_WRAP_S, addressMode(s[D3DSAMP_ADDRESSU]));
    glSamplerParameteri(so, GL_TEXTURE_WRAP_T, addressMode(s[D3DSAMP_ADDRESSV]));
    glSamplerParameteri(so, GL_TEXTURE_WRAP_R, addressMode(s[D3DSAMP_ADDRESSW]));
    const bool magLinear = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
    const bool minLinear = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
    const DWORD mip = mips ? s[D3DSAMP_MIPFILTER] : D3DTEXF_NONE;
    GLint minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    if (mip == D3DTEXF_POINT) minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (mip >= D3DTEXF_LINEAR) minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(so, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(so, GL_TEXTURE_MIN_FILTER, minFilter);
    if (caps().anisotropic) {
        const bool aniso = s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
        const float a = aniso ? std::clamp(static_cast<float>(s[D3DSAMP_MAXANISOTROPY]), 1.0f, caps().maxAnisotropy) : 1.0f;
        glSamplerParameterf(so, GL_TEXTURE_MAX_ANISOTROPY_EXT, a);
    }
    glSamplerParameterf(so, GL_TEXTURE_LOD_BIAS, asFloat(s[D3DSAMP_MIPMAPLODBIAS]));
    glSamplerParameterf(so, GL_TEXTURE_MIN_LOD, static_cast<float>(s[D3DSAMP_MAXMIPLEVEL]));
    float bc[4];
    colorToFloats(s[D3DSAMP_BORDERCOLOR], bc);
    glSamplerParameterfv(so, GL_TEXTURE_BORDER_COLOR, bc);
    otherGlCalls_ += 10;
    samplerObjects_.emplace(key, so);
    return so;
}

void GlDevice::bindTextures() {
    const int units = (vs_ && ps_) ? 16 : key_.stageCount;
    for (int s = 0; s < units; ++s) {
        GlTextureBase* t = textureStores_[s];
        if (!t || !t->store.texture) continue;
        if (t->store.mipsDirty) t->generateMips();
        cache_.bindTexture(s, t->store.target, t->store.texture);
        cache_.bindSampler(s, samplerFor(static_cast<DWORD>(s)));
    }
}

// --- vertex input -----------------------------------------------------------------------------------

std::vector<GlDevice::AttribFormat> GlDevice::attribFormats(DWORD fvf, const GlVertexDeclaration* decl) {
    std::vector<AttribFormat> out;
    if (decl) {
        for (const auto& e : decl->elements) {
            if (e.Stream == 0xFF) break;
            const int loc = declLocation(e);
            if (loc < 0 || e.Stream >= 4) continue;
            AttribFormat a;
            a.loc = static_cast<GLuint>(loc);
            declFormat(e.Type, a.size, a.type, a.norm);
            a.offset = e.Offset;
            a.stream = e.Stream;
            out.push_back(a);
        }
        return out;
    }
    const FvfLayout l = fvfLayout(fvf);
    auto add = [&](GLuint loc, GLint size, GLenum type, GLboolean norm, int offset) {
        out.push_back({loc, size, type, norm, static_cast<GLuint>(offset), 0});
    };
    if (l.position >= 0) add(kAttribPosition, l.positionFloats, GL_FLOAT, GL_FALSE, l.position);
    if (l.blendWeightCount > 0) {
        const bool idx = l.lastBetaUByte4 || l.lastBetaColor;
        const int weights = l.blendWeightCount - (idx ? 1 : 0);
        if (weights > 0) add(kAttribBlendWeight, std::min(weights, 4), GL_FLOAT, GL_FALSE, l.blendWeights);
        if (idx) {
            const int at = l.blendWeights + weights * 4;
            if (l.lastBetaColor) add(kAttribBlendIndices, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, at);
            else add(kAttribBlendIndices, 4, GL_UNSIGNED_BYTE, GL_FALSE, at);
        }
    }
    if (l.normal >= 0) add(kAttribNormal, 3, GL_FLOAT, GL_FALSE, l.normal);
    if (l.pointSize >= 0) add(kAttribPointSize, 1, GL_FLOAT, GL_FALSE, l.pointSize);
    if (l.diffuse >= 0) add(kAttribDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, l.diffuse);
    if (l.specular >= 0) add(kAttribSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, l.specular);
    for (int i = 0; i < l.texCoordCount && i < 8; ++i)
        add(static_cast<GLuint>(kAttribTexCoord0 + i), l.texCoordSize[i], GL_FLOAT, GL_FALSE, l.texCoord[i]);
    return out;
}

GLuint GlDevice::vaoFor(const VertexInput& input, DWORD fvf, const GlVertexDeclaration* decl) {
    auto it = vaos_.find(input);
    if (it != vaos_.end()) return it->second;
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    cache_.bindVertexArray(vao);
    for (const AttribFormat& a : attribFormats(fvf, decl)) {
        if (!input.buffers[a.stream]) continue;
        glBindBuffer(GL_ARRAY_BUFFER, input.buffers[a.stream]);
        glVertexAttribPointer(a.loc, a.size, a.type, a.norm, static_cast<GLsizei>(input.strides[a.stream]),
                              reinterpret_cast<const void*>(static_cast<size_t>(input.offsets[a.stream]) + a.offset));
        glEnableVertexAttribArray(a.loc);
        otherGlCalls_ += 3;
    }
    if (input.indexBuffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, input.indexBuffer);
    vaos_.emplace(input, vao);
    return vao;
}

// Draws from memory: where the driver has separate vertex formats and
// buffer bindings, one vertex array per layout, and each draw binds the ring
// at the block's offset. Drivers that process vertices on the CPU then
// touch only the block, not the ring up to it.
void GlDevice::bindUserPointerInput(UINT stride, size_t offset, bool indexed) {
    const uint64_t layout = decl_ ? decl_->id : (kFvfLayoutTagValue | fvf_);
    if (!attribBinding_) {
        VertexInput in;
        in.layoutId = layout;
        in.buffers[0] = stream_.buffer();
        in.strides[0] = stride;
        in.indexBuffer = indexed ? stream_.buffer() : 0;
        cache_.bindVertexArray(vaoFor(in, fvf_, decl_));
        return;
    }
    const uint64_t key = layout * 2 + (indexed ? 1 : 0);
    if (upVaoBuffer_ != stream_.buffer()) {
        // The ring grew: its element binding is stale in every layout.
        for (auto& [k, v] : upVaos_) {
            cache_.forgetVertexArray(v);
            glDeleteVertexArrays(1, &v);
        }
        upVaos_.clear();
        upVaoBuffer_ = stream_.buffer();
    }
    auto it = upVaos_.find(key);
    GLuint vao = 0;
    if (it != upVaos_.end()) {
        vao = it->second;
        cache_.bindVertexArray(vao);
    } else {
        glGenVertexArrays(1, &vao);
        cache_.bindVertexArray(vao);
        for (const AttribFormat& a : attribFormats(fvf_, decl_)) {
            if (a.stream != 0) continue;
            glVertexAttribFormat(a.loc, a.size, a.type, a.norm, a.offset);
            glVertexAttribBinding(a.loc, 0);
            glEnableVertexAttribArray(a.loc);
            otherGlCalls_ += 3;
        }
        if (indexed) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, stream_.buffer());
        upVaos_.emplace(key, vao);
    }
    glBindVertexBuffer(0, stream_.buffer(), static_cast<GLintptr>(offset), static_cast<GLsizei>(stride));
    ++otherGlCalls_;
}

bool GlDevice::prepareDraw(bool& usedUserProgram) {
    if (targetDirty_) updateTargetFramebuffer();
    else if (cache_.framebuffer() == ~0u) updateTargetFramebuffer();
    if (rasterDirty_) applyRasterState();
    usedUserProgram = vs_ && ps_;
    if (usedUserProgram) {
        UserProgram* p = userProgram();
        if (!p->program) return false;
        cache_.enable(GL_CLIP_DISTANCE0, false);
        cache_.useProgram(p->program);
        uploadUserUniforms(*p);
        if (ffDirty_) buildFfKey();
    } else {
        FfProgram* p = ffProgram();
        if (!p->program) return false;
        cache_.enable(GL_CLIP_DISTANCE0, key_.clipPlane0 != 0);
        cache_.useProgram(p->program);
        uploadFfUniforms(*p);
    }
    bindTextures();
    return true;
}

void GlDevice::drawArrays(D3DPRIMITIVETYPE type, UINT, GLint first, GLsizei vertices) {
    glDrawArrays(primitiveMode(type), first, vertices);
    ++otherGlCalls_;
}

// --- draw calls --------------------------------------------------------------------------------------

namespace {
bool validPrimitive(D3DPRIMITIVETYPE t) { return t >= D3DPT_POINTLIST && t <= D3DPT_TRIANGLEFAN; }
}  // namespace

HRESULT GlDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
    if (!validPrimitive(type) || !data || stride == 0) return D3DERR_INVALIDCALL;
    const UINT vertices = primitiveVertexCount(type, count);
    if (count == 0 || vertices == 0) return D3D_OK;
    const size_t bytes = static_cast<size_t>(vertices) * stride;
    if (bytes > (256u << 20)) return D3DERR_INVALIDCALL;
    bool user = false;
    if (!prepareDraw(user)) return D3DERR_INVALIDCALL;
    if (decl_)  // streams other than 0 make no sense for a draw from memory
        for (const auto& e : decl_->elements)
            if (e.Stream != 0 && e.Stream != 0xFF) return D3DERR_INVALIDCALL;
    const size_t offset = stream_.upload(data, bytes, stride);
    bindUserPointerInput(stride, offset, false);
    drawArrays(type, count, attribBinding_ ? 0 : static_cast<GLint>(offset / stride), static_cast<GLsizei>(vertices));
    ++draws_;
    return D3D_OK;
}

HRESULT GlDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count,
                                         const void* indexData, D3DFORMAT indexFormat, const void* vertexData,
                                         UINT stride) {
    if (!validPrimitive(type) || !indexData || !vertexData || stride == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    const UINT indices = primitiveVertexCount(type, count);
    if (count == 0 || indices == 0 || numVertices == 0) return D3D_OK;
    const size_t vbytes = (static_cast<size_t>(minIndex) + numVertices) * stride;
    const size_t isize = indexFormat == D3DFMT_INDEX16 ? 2 : 4;
    const size_t ibytes = static_cast<size_t>(indices) * isize;
    if (vbytes > (256u << 20) || ibytes > (256u << 20)) return D3DERR_INVALIDCALL;
    // Indices past the vertices given would read other draws' data.
    const UINT limit = minIndex + numVertices;
    for (UINT i = 0; i < indices; ++i) {
        const UINT v = isize == 2 ? static_cast<const uint16_t*>(indexData)[i] : static_cast<const uint32_t*>(indexData)[i];
        if (v >= limit) return D3DERR_INVALIDCALL;
    }
    bool user = false;
    if (!prepareDraw(user)) return D3DERR_INVALIDCALL;
    const size_t voffset = stream_.upload(vertexData, vbytes, stride);
    const size_t ioffset = stream_.upload(indexData, ibytes, isize);
    bindUserPointerInput(stride, voffset, true);
    glDrawElementsBaseVertex(primitiveMode(type), static_cast<GLsizei>(indices),
                             isize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, reinterpret_cast<const void*>(ioffset),
                             attribBinding_ ? 0 : static_cast<GLint>(voffset / stride));
    ++otherGlCalls_;
    ++draws_;
    return D3D_OK;
}

bool GlDevice::bindStreams(GLuint indexBuffer, GLint*) {
    VertexInput in;
    in.layoutId = decl_ ? decl_->id : (kFvfLayoutTagValue | fvf_);
    for (int s = 0; s < 4; ++s) {
        if (!streams_[s].buffer) continue;
        in.buffers[s] = streams_[s].buffer->buffer;
        in.offsets[s] = streams_[s].offset;
        in.strides[s] = streams_[s].stride;
    }
    if (!in.buffers[0]) return false;
    in.indexBuffer = indexBuffer;
    cache_.bindVertexArray(vaoFor(in, fvf_, decl_));
    return true;
}

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) {
    if (!validPrimitive(type)) return D3DERR_INVALIDCALL;
    const UINT vertices = primitiveVertexCount(type, count);
    if (count == 0 || vertices == 0) return D3D_OK;
    const Stream& s0 = streams_[0];
    if (!s0.buffer || !s0.buffer->buffer || s0.stride == 0) return D3DERR_INVALIDCALL;
    if ((static_cast<uint64_t>(start) + vertices) * s0.stride + s0.offset > s0.buffer->length) return D3DERR_INVALIDCALL;
    bool user = false;
    if (!prepareDraw(user)) return D3DERR_INVALIDCALL;
    if (!bindStreams(0, nullptr)) return D3DERR_INVALIDCALL;
    drawArrays(type, count, static_cast<GLint>(start), static_cast<GLsizei>(vertices));
    ++draws_;
    return D3D_OK;
}

HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT numVertices, UINT startIndex,
                                       UINT count) {
    if (!validPrimitive(type) || !indices_ || !indices_->buffer) return D3DERR_INVALIDCALL;
    const UINT n = primitiveVertexCount(type, count);
    if (count == 0 || n == 0 || numVertices == 0) return D3D_OK;
    const size_t isize = indices_->format == D3DFMT_INDEX16 ? 2 : 4;
    if ((static_cast<uint64_t>(startIndex) + n) * isize > indices_->length) return D3DERR_INVALIDCALL;
    const Stream& s0 = streams_[0];
    if (!s0.buffer || !s0.buffer->buffer || s0.stride == 0) return D3DERR_INVALIDCALL;
    bool user = false;
    if (!prepareDraw(user)) return D3DERR_INVALIDCALL;
    if (!bindStreams(indices_->buffer, nullptr)) return D3DERR_INVALIDCALL;
    glDrawElementsBaseVertex(primitiveMode(type), static_cast<GLsizei>(n),
                             isize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                             reinterpret_cast<const void*>(startIndex * isize), baseVertex);
    ++otherGlCalls_;
    ++draws_;
    return D3D_OK;
}

}  // namespace dp::gl

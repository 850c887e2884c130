// The draw path of the GL device: render target and raster state, vertex
// layouts and the draw calls themselves.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d9/fvf.h"
#include "platform/d3d9/gl/ff_shader_gen.h"
#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/gl/gl_values.h"

namespace dp::gl {

namespace {

// Any value not listed, including D3DCMP_ALWAYS, maps to GL_ALWAYS.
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

// When building an alpha factor, colour-based factors become their alpha counterparts. For
// example, D3DBLEND_SRCCOLOR gives GL_SRC_ALPHA, and D3DBLEND_BLENDFACTOR gives GL_CONSTANT_ALPHA.
// Unlisted values fall back to GL_ONE.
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

// D3D's saturating increment and decrement map to GL's clamping GL_INCR and GL_DECR. The plain
// D3DSTENCILOP_INCR and D3DSTENCILOP_DECR map to the wrapping variants. Anything unlisted keeps
// the stencil value.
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

// GL_NONE is never reached by the draw calls, because validPrimitive rejects other types first.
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

// Returns the fixed GL attribute location for an element, or -1 to drop it. Position and normal
// accept only usage index 0, colour accepts indices 0 and 1, and texture coordinates accept 0 to
// 7. For example, COLOR index 1 maps to kAttribDiffuse + 1, while COLOR index 2 is dropped.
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
    // A size of GL_BGRA makes GL read the four bytes in B, G, R, A order, as normalised unsigned
    // bytes.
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
    // Any type not listed falls to a four-component packed 2_10_10_10 format, read as normalised.
    default: size = 4; glType = GL_INT_2_10_10_10_REV; norm = GL_TRUE; break;
    }
}

}  // namespace

// Mixes the layout id, each of the four streams' buffer name, offset and stride, and the index
// buffer into one value. It uses the same fields that vaoFor's cache compares as its key.
size_t GlDevice::VertexInputHash::operator()(const VertexInput& v) const {
    uint64_t h = v.layoutId * 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 4; ++i) h ^= (static_cast<uint64_t>(v.buffers[i]) << 32 | v.offsets[i]) + (h << 6) + (h >> 2) + v.strides[i];
    h ^= v.indexBuffer + (h << 6);
    return static_cast<size_t>(h);
}

// --- render target and raster state -----------------------------------------------------------

GLuint GlDevice::framebufferFor(GlSurface* color, GlSurface* depth) {
    // Framebuffers are cached per pair of colour and depth surface. A hit only binds the cached
    // one; a miss creates, binds and attaches before storing.
    auto key = std::make_pair(color, depth);
    auto it = fbos_.find(key);
    if (it != fbos_.end()) {
        cache().bindFramebuffer(it->second);
        return it->second;
    }
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    cache().bindFramebuffer(fbo);
    if (color && color->glName()) {
        if (color->attachTarget() == GL_RENDERBUFFER)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color->glName());
        else
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, color->attachTarget(), color->glName(),
                                   static_cast<GLint>(color->level));
        // With a colour attachment, drawing and reading both use attachment 0. Without one, both
        // are set to GL_NONE, so a depth-only framebuffer has no colour buffer selected.
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    // A depth surface is attached only if it has a renderbuffer. It goes to the combined
    // depth-stencil point when its format carries stencil, and to the depth point otherwise.
    if (depth && depth->renderbuffer)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, depth->gl.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                  GL_RENDERBUFFER, depth->renderbuffer);
    otherGlCalls_ += 5;
    fbos_.emplace(key, fbo);
    return fbo;
}

// Only render target 0 and the depth-stencil surface take part. With no render target, the
// recorded target size is 0 by 0.
void GlDevice::updateTargetFramebuffer() {
    GlSurface* rt = renderTargets_[0];
    GlSurface* ds = depthStencil_;
    framebufferFor(rt, ds);
    targetWidth_ = rt ? static_cast<int>(rt->width) : 0;
    targetHeight_ = rt ? static_cast<int>(rt->height) : 0;
    targetDirty_ = false;
}

// D3DRS_POINTSIZE within POINTSIZE_MIN and POINTSIZE_MAX (which apply with or
// without point scaling), and within what the device reports it can draw.
float GlDevice::pointSize() const {
    // Applies the minimum and then the maximum, and finally clamps to 1 to kMaxPointSize. For
    // example, a size of 0.5 with a minimum of 2 and a maximum of 64 gives 2. A NaN size passes
    // through std::max and std::min unchanged and ends as 1.
    float size = asFloat(st_.renderStates[D3DRS_POINTSIZE]);
    size = std::max(size, asFloat(st_.renderStates[D3DRS_POINTSIZE_MIN]));
    size = std::min(size, asFloat(st_.renderStates[D3DRS_POINTSIZE_MAX]));
    return std::isnan(size) ? 1.0f : std::clamp(size, 1.0f, kMaxPointSize);
}

void GlDevice::applyRasterState() {
    flushBatch();  // the scissor rectangle goes to GL directly
    cache_.viewport(static_cast<GLint>(st_.viewport.X), static_cast<GLint>(st_.viewport.Y),
                    static_cast<GLsizei>(st_.viewport.Width), static_cast<GLsizei>(st_.viewport.Height));
    cache_.depthRange(st_.viewport.MinZ, depthRangeFar());
    // The depth test is on only when D3DRS_ZENABLE is set and a depth-stencil surface is bound.
    // Depth writes are also masked off whenever the test is off.
    const bool depthOn = st_.renderStates[D3DRS_ZENABLE] != D3DZB_FALSE && depthStencil_;
    cache_.enable(GL_DEPTH_TEST, depthOn);
    if (depthOn) {
        cache_.depthFunc(cmpFunc(st_.renderStates[D3DRS_ZFUNC]));
    }
    cache_.depthMask(depthOn && st_.renderStates[D3DRS_ZWRITEENABLE]);
    // D3DCULL_CW culls GL front faces and D3DCULL_CCW culls back faces. Any other value, including
    // D3DCULL_NONE, disables culling.
    switch (st_.renderStates[D3DRS_CULLMODE]) {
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
    cache_.polygonMode(st_.renderStates[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                       : st_.renderStates[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                  : GL_FILL);
    BlendState b;
    b.enable = st_.renderStates[D3DRS_ALPHABLENDENABLE] != 0;
    if (b.enable) {
        DWORD src = st_.renderStates[D3DRS_SRCBLEND], dst = st_.renderStates[D3DRS_DESTBLEND];
        // The BOTH modes override the destination factor. For example, D3DBLEND_BOTHSRCALPHA gives
        // a source of SRCALPHA and a destination of INVSRCALPHA, whatever D3DRS_DESTBLEND holds.
        if (src == D3DBLEND_BOTHSRCALPHA) {
            src = D3DBLEND_SRCALPHA;
            dst = D3DBLEND_INVSRCALPHA;
        } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
            src = D3DBLEND_INVSRCALPHA;
            dst = D3DBLEND_SRCALPHA;
        }
        // Without separate alpha blending, alpha uses the same factors and operation as colour. It
        // still goes through blendFactor's alpha mapping.
        DWORD srcA = src, dstA = dst, opA = st_.renderStates[D3DRS_BLENDOP];
        if (st_.renderStates[D3DRS_SEPARATEALPHABLENDENABLE]) {
            srcA = st_.renderStates[D3DRS_SRCBLENDALPHA];
            dstA = st_.renderStates[D3DRS_DESTBLENDALPHA];
            opA = st_.renderStates[D3DRS_BLENDOPALPHA];
        }
        b.srcRgb = blendFactor(src, false);
        b.dstRgb = blendFactor(dst, false);
        b.srcAlpha = blendFactor(srcA, true);
        b.dstAlpha = blendFactor(dstA, true);
        b.eqRgb = blendOp(st_.renderStates[D3DRS_BLENDOP]);
        b.eqAlpha = blendOp(opA);
        float bf[4];
        colorToFloats(st_.renderStates[D3DRS_BLENDFACTOR], bf);
        cache_.blendColor(bf[0], bf[1], bf[2], bf[3]);
    }
    // When blending is off, the state is passed with only enable cleared. The factors are left at
    // BlendState's defaults, and the blend colour is not updated.
    cache_.blend(b);
    const DWORD mask = st_.renderStates[D3DRS_COLORWRITEENABLE];
    // D3DRS_COLORWRITEENABLE bits 0 to 3 enable red, green, blue and alpha writes.
    cache_.colorMask(mask & 1, mask & 2, mask & 4, mask & 8);
    StencilState st;
    // Stencil stays off unless the bound depth surface actually has stencil bits, even when
    // D3DRS_STENCILENABLE is set. The back-face settings are filled only in two-sided mode.
    st.enable = st_.renderStates[D3DRS_STENCILENABLE] != 0 && depthStencil_ && depthStencil_->gl.stencil;
    if (st.enable) {
        st.func = cmpFunc(st_.renderStates[D3DRS_STENCILFUNC]);
        st.ref = static_cast<GLint>(st_.renderStates[D3DRS_STENCILREF]);
        st.readMask = st_.renderStates[D3DRS_STENCILMASK];
        st.writeMask = st_.renderStates[D3DRS_STENCILWRITEMASK];
        st.fail = stencilOp(st_.renderStates[D3DRS_STENCILFAIL]);
        st.zfail = stencilOp(st_.renderStates[D3DRS_STENCILZFAIL]);
        st.pass = stencilOp(st_.renderStates[D3DRS_STENCILPASS]);
        st.twoSided = st_.renderStates[D3DRS_TWOSIDEDSTENCILMODE] != 0;
        if (st.twoSided) {
            st.backFunc = cmpFunc(st_.renderStates[D3DRS_CCW_STENCILFUNC]);
            st.backFail = stencilOp(st_.renderStates[D3DRS_CCW_STENCILFAIL]);
            st.backZfail = stencilOp(st_.renderStates[D3DRS_CCW_STENCILZFAIL]);
            st.backPass = stencilOp(st_.renderStates[D3DRS_CCW_STENCILPASS]);
        }
    }
    cache_.stencil(st);
    const bool scissor = st_.renderStates[D3DRS_SCISSORTESTENABLE] != 0;
    cache_.enable(GL_SCISSOR_TEST, scissor);
    if (scissor) {
        // Width and height are clamped at 0, so a rectangle with right below left, or bottom above
        // top, clips everything instead of passing a negative size.
        glScissor(st_.scissorRect.left, st_.scissorRect.top, std::max<LONG>(0, st_.scissorRect.right - st_.scissorRect.left),
                  std::max<LONG>(0, st_.scissorRect.bottom - st_.scissorRect.top));
        ++otherGlCalls_;
    }
    const float bias = asFloat(st_.renderStates[D3DRS_DEPTHBIAS]), slope = asFloat(st_.renderStates[D3DRS_SLOPESCALEDEPTHBIAS]);
    const bool offset = bias != 0.0f || slope != 0.0f;
    cache_.enable(GL_POLYGON_OFFSET_FILL, offset);
    if (offset) {
        // D3D gives the depth bias as a fraction of the depth range, and GL offsets in steps of
        // the smallest depth difference. The bias is therefore scaled by 65535 for a 16-bit depth
        // buffer and by 16777215 otherwise. For example, a bias of 0.0001 becomes about 6.6 units
        // on D16 and about 1678 units on 24 bits.
        const float units = depthStencil_ && depthStencil_->gl.internalFormat == GL_DEPTH_COMPONENT16 ? 65535.0f
                                                                                                      : 16777215.0f;
        cache_.polygonOffset(slope, bias * units);
    }
    cache_.pointSize(pointSize());
    // Cleared only after every state above has been handed to the cache, so prepareDraw skips this
    // whole pass until something marks the raster state dirty again.
    rasterDirty_ = false;
}

// --- vertex input -----------------------------------------------------------------------------------

std::vector<GlDevice::AttribFormat> GlDevice::attribFormats(DWORD fvf, const GlVertexDeclaration* decl) {
    // Elements are read up to the end marker. Those with no attribute location or a stream of 4 or
    // more are skipped, and each kept element carries its own stream and offset.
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
    // FVF layouts always come from stream 0, with offsets taken from fvfLayout.
    const FvfLayout l = fvfLayout(fvf);
    auto add = [&](GLuint loc, GLint size, GLenum type, GLboolean norm, int offset) {
        out.push_back({loc, size, type, norm, static_cast<GLuint>(offset), 0});
    };
    if (l.position >= 0) add(kAttribPosition, l.positionFloats, GL_FLOAT, GL_FALSE, l.position);
    if (l.blendWeightCount > 0) {
        // When the last beta is UBYTE4 or D3DCOLOR, that slot holds the blend indices rather than
        // a weight. For example, four betas with the UBYTE4 flag give three float weights at
        // blendWeights and the indices 12 bytes further on.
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

// Vertex arrays are cached by the full VertexInput, so a change of buffer, offset, stride, layout
// or index buffer builds a new one. Attributes whose stream has no buffer are left disabled.
GLuint GlDevice::vaoFor(const VertexInput& input, DWORD fvf, const GlVertexDeclaration* decl) {
    auto it = vaos_.find(input);
    if (it != vaos_.end()) return it->second;
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    cache_.bindVertexArray(vao);
    for (const AttribFormat& a : attribFormats(fvf, decl)) {
        if (!input.buffers[a.stream]) continue;
        glBindBuffer(GL_ARRAY_BUFFER, input.buffers[a.stream]);
        // The attribute pointer is the stream's byte offset plus the element's offset within the
        // vertex.
        glVertexAttribPointer(a.loc, a.size, a.type, a.norm, static_cast<GLsizei>(input.strides[a.stream]),
                              reinterpret_cast<const void*>(static_cast<size_t>(input.offsets[a.stream]) + a.offset));
        glEnableVertexAttribArray(a.loc);
        otherGlCalls_ += 3;
    }
    // Binding the element buffer while the vertex array is bound records it in the array. Draws
    // therefore need no separate index binding.
    if (input.indexBuffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, input.indexBuffer);
    vaos_.emplace(input, vao);
    return vao;
}

// Draws from memory: one vertex array per layout and chunk of the ring.
void GlDevice::bindUserPointerInput(UINT stride, bool indexed) {
    if (ringGeneration_ != stream_.generation()) {
        // The ring's buffers were replaced: vertex arrays naming the old
        // ones go before a new buffer could take an old name.
        for (GLuint b : ringBuffers_) forgetBuffer(b);
        ringBuffers_ = stream_.buffers();
        ringGeneration_ = stream_.generation();
        lastUpVao_ = 0;
    }
    VertexInput in;
    // An FVF layout is keyed by the FVF code ORed with kFvfLayoutTagValue, and a declaration by
    // its id.
    in.layoutId = decl() ? decl()->id : (kFvfLayoutTagValue | st_.fvf);
    in.buffers[0] = stream_.buffer();
    in.strides[0] = stride;
    // Vertex offsets stay 0 and the draw locates its data through first or base vertex. This lets
    // one array serve every upload into the same ring buffer. Indexed draws use the same ring
    // buffer as their element source.
    in.indexBuffer = indexed ? stream_.buffer() : 0;
    // Reuses the last array without a hash lookup when the input is unchanged.
    if (!(lastUpVao_ && in == lastUpInput_)) {
        lastUpVao_ = vaoFor(in, st_.fvf, decl());
        lastUpInput_ = in;
    }
    cache_.bindVertexArray(lastUpVao_);
}

// Steps run in a fixed order. The held batch is flushed unless this draw may join it, then the
// point-draw program key is updated. After that the framebuffer and raster state are applied, then
// the program and its uniforms, and finally the textures. Returns false when the chosen program
// has no GL name, and the caller then fails the draw.
bool GlDevice::prepareDraw(D3DPRIMITIVETYPE type, bool& usedUserProgram, bool mayJoinBatch) {
    if (!mayJoinBatch) flushBatch();
    // Point sprites take their texture coordinates from the point, and
    // points may take their size from the vertex or scale it by distance,
    // so the program depends on whether this draw is a point list.
    if ((type == D3DPT_POINTLIST) != pointDraw_) {
        pointDraw_ = type == D3DPT_POINTLIST;
        markFfDirty();
    }
    // A cached framebuffer binding of ~0u means the binding is unknown, so the target framebuffer
    // is re-applied even when it is not dirty.
    if (targetDirty_) updateTargetFramebuffer();
    else if (cache_.framebuffer() == ~0u) updateTargetFramebuffer();
    if (rasterDirty_) applyRasterState();
    // Any user vertex or pixel shader selects a user program. A missing stage of such a program
    // takes fixed-function parts, whose uniforms are uploaded when p->ff is set.
    usedUserProgram = vs() || ps();
    if (usedUserProgram) {
        UserProgram* p = programForShaders();
        if (!p->program) return false;
        // key_ is read below for clipping, depth clamping and point size, so it is rebuilt first
        // if the fixed-function state changed.
        if (ffDirty_) buildFfKey();
        // An effect's vertex shader clips by plane 0 in clip space; fixed-
        // function vertices as the fixed-function pipeline does.
        cache_.enable(GL_CLIP_DISTANCE0, vs() ? (st_.renderStates[D3DRS_CLIPPLANEENABLE] & 1) != 0 : key_.clipPlane0 != 0);
        cache_.enable(GL_DEPTH_CLAMP, !vs() && key_.pretransformed);
        // Points of effects keep D3DRS_POINTSIZE.
        cache_.enable(GL_PROGRAM_POINT_SIZE, !vs() && (key_.pointSizeIn || key_.pointScale));
        cache_.useProgram(p->program);
        if (p->ff) uploadFfUniforms(*p->ff);
        uploadUserUniforms(*p);
    } else {
        FfProgram* p = ffProgram();
        if (!p->program) return false;
        cache_.enable(GL_CLIP_DISTANCE0, key_.clipPlane0 != 0);
        // Pre-transformed vertices are not clipped by depth (the device does
        // not report D3DPMISCCAPS_CLIPTLVERTS): their depth is clamped to
        // the viewport's range instead.
        cache_.enable(GL_DEPTH_CLAMP, key_.pretransformed != 0);
        cache_.enable(GL_PROGRAM_POINT_SIZE, key_.pointSizeIn || key_.pointScale);
        cache_.useProgram(p->program);
        uploadFfUniforms(*p);
    }
    bindTextures();
    // The check runs only in builds with assertions enabled.
    assert(!samplesCurrentTarget() && "a draw samples the texture it draws into");
    return true;
}

// GL leaves reading a texture attached to the bound framebuffer undefined,
// and lazy state could make it happen: a texture becomes the target while
// still bound to a stage that is about to sample it.
bool GlDevice::samplesCurrentTarget() const {
    const GlSurface* target = renderTargets_[0];
    if (!target || !target->container)
        return false;
    // With a pixel shader, all 16 sampler units are checked; otherwise only the fixed-function
    // key's active stages are checked.
    const int units = ps() ? 16 : key_.stageCount;
    for (int s = 0; s < units; ++s)
        if (textureStores_[s] == target->container)
            return true;
    return false;
}

// Counts one GL draw, plus one more when line ends are added as points.
void GlDevice::drawArrays(D3DPRIMITIVETYPE type, UINT, GLint first, GLsizei vertices) {
    glDrawArrays(primitiveMode(type), first, vertices);
    ++otherGlCalls_;
    ++glDraws_;
    if (drawsLastPixels(type)) drawLineEnds(type, first, vertices);
}

// A line from pixel centre a to pixel centre b covers a's pixel up to the one
// before b's; the point at b (size 1, whatever D3DRS_POINTSIZE says) adds b's
// pixel, once. Each segment of a list ends at its odd vertex; a strip's inner
// vertices start the next segment, so only its last vertex is added. Under
// flat shading that pixel takes the end vertex's colour, not the line's first.
bool GlDevice::drawsLastPixels(D3DPRIMITIVETYPE type) const {
    return (type == D3DPT_LINELIST || type == D3DPT_LINESTRIP) && st_.renderStates[D3DRS_LASTPIXEL] != FALSE;
}

// Draws each end as a size-1 point and then restores the D3D point size. For example, a list of 6
// vertices starting at 10 adds points at vertices 11, 13 and 15, while a strip adds only vertex
// first + vertices - 1.
void GlDevice::drawLineEnds(D3DPRIMITIVETYPE type, GLint first, GLsizei vertices) {
    cache_.pointSize(1.0f);
    if (type == D3DPT_LINESTRIP) {
        glDrawArrays(GL_POINTS, first + vertices - 1, 1);
    } else {
        lineEndFirsts_.clear();
        for (GLsizei i = 1; i < vertices; i += 2) lineEndFirsts_.push_back(first + i);
        lineEndCounts_.assign(lineEndFirsts_.size(), 1);
        glMultiDrawArrays(GL_POINTS, lineEndFirsts_.data(), lineEndCounts_.data(),
                          static_cast<GLsizei>(lineEndFirsts_.size()));
    }
    ++otherGlCalls_;
    ++glDraws_;
    // Back to D3DRS_POINTSIZE: a held batch may be issued in the middle of
    // the next draw's set-up, after its raster state was applied.
    cache_.pointSize(pointSize());
}

void GlDevice::drawLineEndsIndexed(D3DPRIMITIVETYPE type, GLsizei indices, GLenum indexType, size_t offset,
                                   size_t indexSize, GLint baseVertex) {
    cache_.pointSize(1.0f);
    if (type == D3DPT_LINESTRIP) {
        glDrawElementsBaseVertex(GL_POINTS, 1, indexType,
                                 reinterpret_cast<const void*>(offset + static_cast<size_t>(indices - 1) * indexSize),
                                 baseVertex);
    } else {
        lineEndStarts_.clear();
        // The starts are byte offsets into the element buffer. For example, 16-bit indices at
        // offset 64 place the ends for indices 1, 3 and 5 at bytes 66, 70 and 74, all with the
        // same base vertex.
        for (GLsizei i = 1; i < indices; i += 2)
            lineEndStarts_.push_back(reinterpret_cast<const void*>(offset + static_cast<size_t>(i) * indexSize));
        lineEndCounts_.assign(lineEndStarts_.size(), 1);
        lineEndBases_.assign(lineEndStarts_.size(), baseVertex);
        glMultiDrawElementsBaseVertex(GL_POINTS, lineEndCounts_.data(), indexType, lineEndStarts_.data(),
                                      static_cast<GLsizei>(lineEndStarts_.size()), lineEndBases_.data());
    }
    ++otherGlCalls_;
    ++glDraws_;
    cache_.pointSize(pointSize());
}

// Draws the held list batch as one glDrawArrays call from its first vertex.
void GlDevice::issueBatch() {
    const PendingBatch b = batch_;
    batch_.vertices = 0;  // first, so nothing below can issue it twice
    drawArrays(b.type, 0, b.first, b.vertices);
}

// --- draw calls --------------------------------------------------------------------------------------

namespace {
bool validPrimitive(D3DPRIMITIVETYPE t) { return t >= D3DPT_POINTLIST && t <= D3DPT_TRIANGLEFAN; }
}  // namespace

// Draws vertices straight from memory by uploading them into the stream ring. Point, line and
// triangle lists may be held and merged with the next such draw instead of being drawn at once.
HRESULT GlDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
    if (!validPrimitive(type) || !data || stride == 0) return D3DERR_INVALIDCALL;
    const UINT vertices = primitiveVertexCount(type, count);
    // A count of zero, or one too small to make a primitive, succeeds without drawing.
    if (count == 0 || vertices == 0) return D3D_OK;
    const size_t bytes = static_cast<size_t>(vertices) * stride;
    // Uploads larger than 256 MiB are rejected.
    if (bytes > (256u << 20)) return D3DERR_INVALIDCALL;
    if (decl())  // streams other than 0 make no sense for a draw from memory
        for (const auto& e : decl()->elements)
            if (e.Stream != 0 && e.Stream != 0xFF) return D3DERR_INVALIDCALL;
    // Lists join the held batch; strips and fans cannot be joined.
    const bool joinable = type == D3DPT_POINTLIST || type == D3DPT_LINELIST || type == D3DPT_TRIANGLELIST;
    bool user = false;
    // Any state this draw changes issues the held batch on its way to GL.
    if (!prepareDraw(type, user, joinable)) return D3DERR_INVALIDCALL;
    const size_t offset = stream_.upload(data, bytes, stride);  // issues it too before the ring syncs
    const uint64_t layout = decl() ? decl()->id : (kFvfLayoutTagValue | st_.fvf);
    // Counts API draws, including those merged into a batch. glDraws_ counts the GL calls.
    ++draws_;
    // A draw merges only when it matches the batch in type, stride, layout and ring buffer, and
    // its data starts exactly where the batch's data ends. For example, two triangle lists of 3
    // vertices at stride 32, uploaded at offsets 0 and 96, merge into one batch of 6 vertices
    // ending at 192. The 1 << 30 cap keeps the vertex count within GLsizei.
    if (batch_.vertices && joinable && batch_.type == type && batch_.stride == stride && batch_.layout == layout &&
        batch_.buffer == stream_.buffer() && batch_.end == offset &&
        static_cast<size_t>(batch_.vertices) + vertices <= (1u << 30)) {
        batch_.vertices += static_cast<GLsizei>(vertices);
        batch_.end += bytes;
        return D3D_OK;
    }
    flushBatch();
    bindUserPointerInput(stride, false);
    // first is the upload offset counted in vertices of this stride.
    const auto first = static_cast<GLint>(offset / stride);
    if (!joinable) {
        drawArrays(type, count, first, static_cast<GLsizei>(vertices));
        return D3D_OK;
    }
    // A joinable draw is not issued here. It is held as the new batch until a non-matching draw, a
    // state change or an upload flushes it.
    batch_ = {type, stride, layout, stream_.buffer(), first, static_cast<GLsizei>(vertices), offset + bytes};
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
    // Indices address vertexData from its start, so vertices 0 through minIndex + numVertices - 1
    // are uploaded, not just the range from minIndex.
    const size_t vbytes = (static_cast<size_t>(minIndex) + numVertices) * stride;
    const size_t isize = indexFormat == D3DFMT_INDEX16 ? 2 : 4;
    const size_t ibytes = static_cast<size_t>(indices) * isize;
    if (vbytes > (256u << 20) || ibytes > (256u << 20)) return D3DERR_INVALIDCALL;
    // Indices past the vertices given would read other draws' data.
    const UINT limit = minIndex + numVertices;
    // Every index is read on the CPU before drawing, and any index at or above minIndex +
    // numVertices fails the call.
    for (UINT i = 0; i < indices; ++i) {
        const UINT v = isize == 2 ? static_cast<const uint16_t*>(indexData)[i] : static_cast<const uint32_t*>(indexData)[i];
        if (v >= limit) return D3DERR_INVALIDCALL;
    }
    bool user = false;
    if (!prepareDraw(type, user)) return D3DERR_INVALIDCALL;
    // Reserves space for both uploads, plus one stride and one index size of slack, so the
    // vertices and indices land in the same ring buffer that bindUserPointerInput binds as both
    // sources.
    stream_.reserve(vbytes + stride + ibytes + isize);  // both in one chunk
    const size_t voffset = stream_.upload(vertexData, vbytes, stride);
    const size_t ioffset = stream_.upload(indexData, ibytes, isize);
    bindUserPointerInput(stride, true);
    // The base vertex is the vertex upload offset in vertices, so index 0 names the first uploaded
    // vertex. For example, an upload at byte 320 with stride 32 gives a base vertex of 10.
    glDrawElementsBaseVertex(primitiveMode(type), static_cast<GLsizei>(indices),
                             isize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, reinterpret_cast<const void*>(ioffset),
                             static_cast<GLint>(voffset / stride));
    ++otherGlCalls_;
    ++glDraws_;
    if (drawsLastPixels(type))
        drawLineEndsIndexed(type, static_cast<GLsizei>(indices), isize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                            ioffset, isize, static_cast<GLint>(voffset / stride));
    ++draws_;
    return D3D_OK;
}

// Builds the input from the four bound streams, leaving any stream without a vertex buffer zeroed.
// Fails when stream 0 has no buffer. The GLint pointer is unused.
bool GlDevice::bindStreams(GLuint indexBuffer, GLint*) {
    VertexInput in;
    in.layoutId = decl() ? decl()->id : (kFvfLayoutTagValue | st_.fvf);
    for (int s = 0; s < 4; ++s) {
        if (!streamBuffer(s)) continue;
        in.buffers[s] = streamBuffer(s)->buffer;
        in.offsets[s] = st_.streams[s].offset;
        in.strides[s] = st_.streams[s].stride;
    }
    if (!in.buffers[0]) return false;
    in.indexBuffer = indexBuffer;
    cache_.bindVertexArray(vaoFor(in, st_.fvf, decl()));
    return true;
}

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) {
    if (!validPrimitive(type)) return D3DERR_INVALIDCALL;
    const UINT vertices = primitiveVertexCount(type, count);
    if (count == 0 || vertices == 0) return D3D_OK;
    const VertexStream& s0 = st_.streams[0];
    const GlVertexBuffer* b0 = streamBuffer(0);
    if (!b0 || !b0->buffer || s0.stride == 0) return D3DERR_INVALIDCALL;
    // Checks that the draw fits in stream 0's buffer, using 64-bit arithmetic so a large start or
    // count cannot wrap. For example, start 10 with 30 vertices, stride 32 and offset 0 needs 1280
    // bytes. Other streams are not checked.
    if ((static_cast<uint64_t>(start) + vertices) * s0.stride + s0.offset > b0->length) return D3DERR_INVALIDCALL;
    bool user = false;
    if (!prepareDraw(type, user)) return D3DERR_INVALIDCALL;
    if (!bindStreams(0, nullptr)) return D3DERR_INVALIDCALL;
    drawArrays(type, count, static_cast<GLint>(start), static_cast<GLsizei>(vertices));
    ++draws_;
    return D3D_OK;
}

// The fourth argument is ignored. Before drawing, the index range is checked against the index
// buffer's length, and stream 0 must have a buffer and a stride.
HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT numVertices, UINT startIndex,
                                       UINT count) {
    if (!validPrimitive(type) || !indices() || !indices()->buffer) return D3DERR_INVALIDCALL;
    const UINT n = primitiveVertexCount(type, count);
    if (count == 0 || n == 0 || numVertices == 0) return D3D_OK;
    const size_t isize = indices()->format == D3DFMT_INDEX16 ? 2 : 4;
    if ((static_cast<uint64_t>(startIndex) + n) * isize > indices()->length) return D3DERR_INVALIDCALL;
    const VertexStream& s0 = st_.streams[0];
    const GlVertexBuffer* b0 = streamBuffer(0);
    if (!b0 || !b0->buffer || s0.stride == 0) return D3DERR_INVALIDCALL;
    bool user = false;
    if (!prepareDraw(type, user)) return D3DERR_INVALIDCALL;
    if (!bindStreams(indices()->buffer, nullptr)) return D3DERR_INVALIDCALL;
    // The index start is passed as a byte offset into the element buffer recorded in the vertex
    // array. baseVertex is added to each index read.
    glDrawElementsBaseVertex(primitiveMode(type), static_cast<GLsizei>(n),
                             isize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                             reinterpret_cast<const void*>(startIndex * isize), baseVertex);
    ++otherGlCalls_;
    ++glDraws_;
    if (drawsLastPixels(type))
        drawLineEndsIndexed(type, static_cast<GLsizei>(n), isize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                            startIndex * isize, isize, baseVertex);
    ++draws_;
    return D3D_OK;
}

}  // namespace dp::gl

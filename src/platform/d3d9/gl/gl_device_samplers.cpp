// Textures and samplers of the GL device: sampler objects made from the
// Direct3D sampler states, and binding what the stages sample.

#include <algorithm>

#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/gl/gl_values.h"

namespace dp::gl {

namespace {

GLint addressMode(DWORD a) {
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

}  // namespace

GLuint GlDevice::samplerFor(DWORD stage) {
    const DWORD* s = st_.samplerStates[stage].data();
    const GlTextureBase* tex = textureStores_[stage];
    const bool mips = tex && tex->store.levels > 1;
    // GL counts the lowest level from the texture's base level (SetLOD's);
    // Direct3D samples no finer than the larger of the two.
    const DWORD lod = tex ? tex->store.lod : 0;
    const DWORD minLevel = s[D3DSAMP_MAXMIPLEVEL] > lod ? s[D3DSAMP_MAXMIPLEVEL] - lod : 0;
    // Everything a sampler object holds, packed into one key.
    uint64_t key = 0;
    key |= static_cast<uint64_t>(s[D3DSAMP_ADDRESSU] & 7);
    key |= static_cast<uint64_t>(s[D3DSAMP_ADDRESSV] & 7) << 3;
    key |= static_cast<uint64_t>(s[D3DSAMP_ADDRESSW] & 7) << 6;
    key |= static_cast<uint64_t>(s[D3DSAMP_MAGFILTER] & 7) << 9;
    key |= static_cast<uint64_t>(s[D3DSAMP_MINFILTER] & 7) << 12;
    key |= static_cast<uint64_t>(mips ? (s[D3DSAMP_MIPFILTER] & 7) : 0) << 15;
    key |= static_cast<uint64_t>(std::min<DWORD>(s[D3DSAMP_MAXANISOTROPY], 16) & 31) << 18;
    key |= static_cast<uint64_t>(std::min<DWORD>(minLevel, 15)) << 23;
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
    glSamplerParameterf(so, GL_TEXTURE_MIN_LOD, static_cast<float>(std::min<DWORD>(minLevel, 15)));
    float bc[4];
    colorToFloats(s[D3DSAMP_BORDERCOLOR], bc);
    glSamplerParameterfv(so, GL_TEXTURE_BORDER_COLOR, bc);
    otherGlCalls_ += 10;
    samplerObjects_.emplace(key, so);
    return so;
}

// Binds what the stages sample. Runs only when a texture, a sampler state,
// the number of stages or the cache's knowledge of bindings changed.
void GlDevice::bindTextures() {
    const int units = ps() ? 16 : key_.stageCount;
    if (!samplersDirty_ && units == texturesBoundUnits_ && texturesBoundGeneration_ == cache_.bindingGeneration())
        return;
    samplersDirty_ = false;
    texturesBoundUnits_ = units;
    for (int s = 0; s < units; ++s) {
        GlTextureBase* t = textureStores_[s];
        if (!t || !t->store.texture) continue;
        if (t->store.mipsDirty) t->generateMips();
        cache_.bindTexture(s, t->store.target, t->store.texture);
        cache_.bindSampler(s, samplerFor(static_cast<DWORD>(s)));
    }
    texturesBoundGeneration_ = cache_.bindingGeneration();
}

}  // namespace dp::gl

// The fixed-function pipeline of the GL device: the state key built from the
// Direct3D states, the program cache keyed by it, the matrices derived from
// the transforms and the uniform uploads.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/fvf.h"
#include "platform/d3d9/gl/ff_shader_gen.h"
#include "platform/d3d9/gl/ff_values.h"
#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/gl/gl_values.h"

namespace dp::gl {

// Turns the device's Direct3D fixed-function state into a compact key, finds or builds a GLSL
// program for that key, and uploads the uniforms that program reads. ffProgram rebuilds key_
// through buildFfKey whenever ffDirty_ is set, and reuses currentFf_ until that rebuild clears it.
// Otherwise it looks the key up in ffPrograms_, or generates, links and caches a new program whose
// uniform locations findFfUniforms records. uploadFfUniforms then refreshes derived matrices
// through computeDerived and sends each uniform group whose device version differs from the
// version the program last received. The static_asserts tie the generator's ff constants to the
// Direct3D values, so key fields can hold raw render-state values.
static_assert(ff::kTopModulate2x == D3DTOP_MODULATE2X && ff::kTopLerp == D3DTOP_LERP &&
                  ff::kTopDotProduct3 == D3DTOP_DOTPRODUCT3 && ff::kTopBlendCurrentAlpha == D3DTOP_BLENDCURRENTALPHA,
              "texture operation values");
static_assert(ff::kTaTemp == D3DTA_TEMP && ff::kTaComplement == D3DTA_COMPLEMENT &&
                  ff::kTaAlphaReplicate == D3DTA_ALPHAREPLICATE,
              "texture argument values");
static_assert(ff::kFogLinear == D3DFOG_LINEAR && ff::kFogExp2 == D3DFOG_EXP2 && ff::kCmpGreaterEqual == D3DCMP_GREATEREQUAL,
              "fog and compare values");

namespace {

// Inverts a 4x4 matrix of 16 contiguous floats by the adjugate: each inv entry is a signed 3x3
// cofactor, and the result is divided by the determinant. The result is built in a local array
// first, so out may be the same array as m.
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
    // The determinant is expanded along the first row of m using the cofactors already computed;
    // for the identity matrix it is 1 and the inverse is the identity again.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // On failure out is left unwritten, so each caller must supply its own fallback.
    if (det == 0.0f || !std::isfinite(det)) return false;
    for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
    return true;
}

// What a vertex carries, from an FVF code or a declaration.
struct InputDesc {
    bool pretransformed = false;
    bool normal = false, diffuse = false, specular = false, pointSize = false;
    // Counts blend weights only; the value that carries matrix indices is not included.
    int weights = 0;
    bool indices = false;
    int texCount = 0;
    // Components per coordinate set, indexed by set number; only entries below texCount are
    // filled.
    int texSize[8] = {};
};

// fvfLayout reports each element's offset, and a negative offset means the element is absent.
InputDesc describeFvf(DWORD fvf) {
    InputDesc d;
    const FvfLayout l = fvfLayout(fvf);
    d.pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    d.normal = l.normal >= 0;
    d.diffuse = l.diffuse >= 0;
    d.specular = l.specular >= 0;
    d.pointSize = l.pointSize >= 0;
    // With a LASTBETA UBYTE4 or D3DCOLOR flag, the last blend value holds matrix indices, so it is
    // subtracted from the weights; a blendWeightCount of 4 with indices leaves 3 weights.
    d.indices = l.lastBetaUByte4 || l.lastBetaColor;
    d.weights = l.blendWeightCount - (d.indices ? 1 : 0);
    d.texCount = l.texCoordCount;
    for (int i = 0; i < 8; ++i) d.texSize[i] = l.texCoordSize[i];
    return d;
}

// Returns the component count read for a declaration type; every type not listed counts as 4.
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
        // A Stream of 0xFF is the declaration's end marker; elements after it are not read.
        if (e.Stream == 0xFF) break;
        switch (e.Usage) {
        case D3DDECLUSAGE_POSITIONT: d.pretransformed = true; break;
        // Only a normal with UsageIndex 0 sets the flag, and once set it stays set.
        case D3DDECLUSAGE_NORMAL: d.normal = e.UsageIndex == 0 || d.normal; break;
        case D3DDECLUSAGE_COLOR:
            if (e.UsageIndex == 0) d.diffuse = true;
            if (e.UsageIndex == 1) d.specular = true;
            break;
        // The last BLENDWEIGHT element wins, and its component count becomes the weight count.
        case D3DDECLUSAGE_BLENDWEIGHT: d.weights = declComponents(e.Type); break;
        case D3DDECLUSAGE_BLENDINDICES: d.indices = true; break;
        case D3DDECLUSAGE_PSIZE: d.pointSize = true; break;
        case D3DDECLUSAGE_TEXCOORD:
            // Sets above 7 are ignored. texCount is the highest index plus one, so gaps still
            // count: a lone TEXCOORD2 gives texCount 3, with size 0 for sets 0 and 1.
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

// True when the operation actually reads an argument that selects TEXTURE. SELECTARG2 never reads
// arg1, SELECTARG1 never reads arg2, and arg0 is read only by MULTIPLYADD and LERP. For example,
// MODULATE with arg1 = TEXTURE gives true, while SELECTARG2 with arg1 = TEXTURE gives false.
bool readsMissingTexture(int op, int a1, int a2, int a0) {
    if (op == D3DTOP_DISABLE) return false;
    if ((a1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE && op != D3DTOP_SELECTARG2) return true;
    if ((a2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE && op != D3DTOP_SELECTARG1) return true;
    return (a0 & D3DTA_SELECTMASK) == D3DTA_TEXTURE && (op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP);
}

}  // namespace

// --- fixed-function key and program ----------------------------------------------------------------

void GlDevice::buildFfKey() {
    FfKey& k = key_;
    // Every field is reset first, so fields this pass skips (point, fog, lighting) keep cleared
    // values rather than those of the previous key.
    clearKey(k);
    // A bound vertex declaration takes priority over the FVF code.
    const InputDesc in = decl() ? describeDecl(decl()->elements) : describeFvf(st_.fvf);
    k.pretransformed = in.pretransformed;
    k.hasNormal = in.normal;
    k.hasDiffuse = in.diffuse;
    k.hasSpecular = in.specular;
    k.blendWeights = static_cast<uint8_t>(std::clamp(in.weights, 0, 4));
    // One matrix by default: this covers pretransformed vertices and every VERTEXBLEND value
    // outside 1WEIGHTS..3WEIGHTS.
    k.blendMatrices = 1;
    if (!in.pretransformed) {
        const DWORD vb = st_.renderStates[D3DRS_VERTEXBLEND];
        // The matrix count is the number of weights used plus one, capped by the weights the
        // vertex has. VERTEXBLEND 3WEIGHTS on a vertex with 2 weights gives min(3, 2) + 1 = 3
        // matrices.
        if (vb >= D3DVBF_1WEIGHTS && vb <= D3DVBF_3WEIGHTS)
            k.blendMatrices = static_cast<uint8_t>(std::min<int>(static_cast<int>(vb), k.blendWeights) + 1);
    }
    k.lighting = st_.renderStates[D3DRS_LIGHTING] && !in.pretransformed;
    if (k.lighting) {
        // Light kinds follow the order of activeLights_; any type other than point or spot is
        // keyed as directional.
        for (size_t i = 0; i < activeLights_.size(); ++i) {
            switch (activeLights_[i]->light.Type) {
            case D3DLIGHT_POINT: k.lightKinds[i] = static_cast<uint8_t>(LightKind::Point); break;
            case D3DLIGHT_SPOT: k.lightKinds[i] = static_cast<uint8_t>(LightKind::Spot); break;
            default: k.lightKinds[i] = static_cast<uint8_t>(LightKind::Directional); break;
            }
        }
        k.localViewer = st_.renderStates[D3DRS_LOCALVIEWER] != 0;
        k.colorVertex = st_.renderStates[D3DRS_COLORVERTEX] != 0;
        // Maps a material-source state to 0 (material), 1 (vertex diffuse) or 2 (vertex specular).
        // It falls back to 0 when COLORVERTEX is off or the vertex lacks the named colour, so
        // COLOR2 on a vertex without specular uses the material.
        auto source = [&](DWORD rsValue) -> uint8_t {
            if (!k.colorVertex) return 0;
            if (rsValue == D3DMCS_COLOR1 && in.diffuse) return 1;
            if (rsValue == D3DMCS_COLOR2 && in.specular) return 2;
            return 0;
        };
        k.diffuseSource = source(st_.renderStates[D3DRS_DIFFUSEMATERIALSOURCE]);
        k.ambientSource = source(st_.renderStates[D3DRS_AMBIENTMATERIALSOURCE]);
        k.specularSource = source(st_.renderStates[D3DRS_SPECULARMATERIALSOURCE]);
        k.emissiveSource = source(st_.renderStates[D3DRS_EMISSIVEMATERIALSOURCE]);
    }
    k.normalizeNormals = st_.renderStates[D3DRS_NORMALIZENORMALS] != 0;
    k.specularEnable = st_.renderStates[D3DRS_SPECULARENABLE] != 0;
    if (st_.renderStates[D3DRS_FOGENABLE]) {
        // Table fog takes priority over vertex fog. Vertex fog needs untransformed vertices.
        if (st_.renderStates[D3DRS_FOGTABLEMODE] != D3DFOG_NONE) {
            k.fogKind = static_cast<uint8_t>(FogKind::Table);
            k.fogMode = static_cast<uint8_t>(st_.renderStates[D3DRS_FOGTABLEMODE]);
            // Direct3D fogs by eye depth (w) under a perspective projection
            // and by the depth value z under an orthographic one; always by
            // z for pre-transformed vertices, whatever their rhw.
            k.tableFogZ = in.pretransformed ? 1 : (st_.projection._34 == 0.0f ? 1 : 0);
        } else if (st_.renderStates[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE && !in.pretransformed) {
            k.fogKind = static_cast<uint8_t>(FogKind::Vertex);
            k.fogMode = static_cast<uint8_t>(st_.renderStates[D3DRS_FOGVERTEXMODE]);
            k.rangeFog = st_.renderStates[D3DRS_RANGEFOGENABLE] != 0;
        } else {
            // Reached when fog is enabled but neither mode applies: both modes are NONE, or the
            // vertices are pretransformed under vertex fog.
            k.fogKind = static_cast<uint8_t>(FogKind::FromSpecular);
        }
    }
    // Only bit 0 of CLIPPLANEENABLE is used; the shaders test a single plane.
    k.clipPlane0 = (st_.renderStates[D3DRS_CLIPPLANEENABLE] & 1) && !in.pretransformed;
    k.alphaFunc = st_.renderStates[D3DRS_ALPHATESTENABLE] ? static_cast<uint8_t>(st_.renderStates[D3DRS_ALPHAFUNC]) : 0;
    // ALWAYS is folded into 0 (no test), so an always-passing test and a disabled test share one
    // program.
    if (k.alphaFunc == D3DCMP_ALWAYS) k.alphaFunc = 0;
    k.flatShade = st_.renderStates[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    // The point fields are set only for point draws; other draws keep them cleared and so share
    // programs.
    if (pointDraw_) {
        k.pointSprite = st_.renderStates[D3DRS_POINTSPRITEENABLE] != FALSE;
        k.pointSizeIn = in.pointSize;
        k.pointScale = st_.renderStates[D3DRS_POINTSCALEENABLE] != FALSE && !in.pretransformed;
    }
    int n = 0;
    // The cascade ends at the first stage that is disabled, has an op of 0, or has an op above
    // LERP. stageCount is the number of stages before that point.
    for (; n < kMaxStages; ++n) {
        const DWORD* t = st_.stageStates[n].data();
        if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE || t[D3DTSS_COLOROP] > D3DTOP_LERP || t[D3DTSS_COLOROP] == 0) break;
        FfStageKey& s = k.stages[n];
        s.colorOp = static_cast<uint8_t>(t[D3DTSS_COLOROP]);
        // The 0x3F mask keeps the argument selector plus the COMPLEMENT and ALPHAREPLICATE
        // modifier bits.
        s.colorArg0 = static_cast<uint8_t>(t[D3DTSS_COLORARG0] & 0x3F);
        s.colorArg1 = static_cast<uint8_t>(t[D3DTSS_COLORARG1] & 0x3F);
        s.colorArg2 = static_cast<uint8_t>(t[D3DTSS_COLORARG2] & 0x3F);
        // An unknown alpha op becomes DISABLE for this stage only; it does not end the cascade as
        // an unknown colour op does.
        s.alphaOp = static_cast<uint8_t>(t[D3DTSS_ALPHAOP] <= D3DTOP_LERP ? t[D3DTSS_ALPHAOP] : D3DTOP_DISABLE);
        s.alphaArg0 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG0] & 0x3F);
        s.alphaArg1 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG1] & 0x3F);
        s.alphaArg2 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG2] & 0x3F);
        // When true the stage writes its result to TEMP instead of CURRENT.
        s.resultTemp = (t[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
        const GlTextureBase* tex = textureStores_[n];
        // The texture type comes from the bound store's GL target; any target other than cube or
        // 3D is keyed as 2D.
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
                // The unread arguments are set to CURRENT as well, so stale values cannot split
                // otherwise identical keys.
                s.colorArg0 = s.colorArg2 = D3DTA_CURRENT;
            }
            if (readsMissingTexture(s.alphaOp, s.alphaArg1, s.alphaArg2, s.alphaArg0)) {
                s.alphaOp = D3DTOP_SELECTARG1;
                s.alphaArg1 = D3DTA_CURRENT;
                s.alphaArg0 = s.alphaArg2 = D3DTA_CURRENT;
            }
        }
        const DWORD tci = t[D3DTSS_TEXCOORDINDEX];
        // The low 16 bits of TEXCOORDINDEX pick the coordinate set, and the high 16 bits pick the
        // generation mode. A set the vertex lacks becomes 0xFF with size 0: index 2 on a vertex
        // with one set gives 0xFF.
        const DWORD set = tci & 0xFFFF;
        s.texSet = set < static_cast<DWORD>(in.texCount) ? static_cast<uint8_t>(set) : 0xFF;
        s.texSetSize = s.texSet != 0xFF ? static_cast<uint8_t>(in.texSize[set]) : 0;
        const DWORD gen = tci >> 16;
        // Generation modes above 4 are treated as 0, so the stored coordinates are used.
        s.texGen = static_cast<uint8_t>(gen <= 4 ? gen : 0);
        const DWORD ttf = t[D3DTSS_TEXTURETRANSFORMFLAGS];
        // The low byte of TEXTURETRANSFORMFLAGS is the output component count, capped at 4;
        // PROJECTED is a separate flag bit.
        s.texCount = static_cast<uint8_t>(std::min<DWORD>(ttf & 0xFF, 4));
        s.projected = (ttf & D3DTTFF_PROJECTED) ? 1 : 0;
    }
    k.stageCount = static_cast<uint8_t>(n);
    // Clearing currentFf_ makes the next ffProgram call look the new key up in the cache.
    ffDirty_ = false;
    currentFf_ = nullptr;
}

void GlDevice::findFfUniforms(FfProgram& p) {
    const GLuint id = p.program;
    // Locations are -1 for uniforms the program lacks or the compiler removed; each upload checks
    // for >= 0.
    auto loc = [id](const char* n) { return glGetUniformLocation(id, n); };
    p.worldView = loc("uWorldView");
    p.normalMat = loc("uNormalMat");
    p.proj = loc("uProj");
    p.texMat = loc("uTexMat");
    p.viewport = loc("uViewport");
    p.depthRange = loc("uDepthRange");
    p.clipPlane = loc("uClipPlane");
    p.fog = loc("uFog");
    p.point = loc("uPoint");
    p.pointScale = loc("uPointScale");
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
    // The program must be current before glUniform1i; each sampler uTexN is bound once to texture
    // unit N.
    cache_.useProgram(id);
    for (int s = 0; s < kMaxStages; ++s) {
        const std::string name = "uTex" + std::to_string(s);
        GLint l = glGetUniformLocation(id, name.c_str());
        if (l >= 0) glUniform1i(l, s);
    }
}

FfProgram* GlDevice::ffProgram() {
    if (ffDirty_) buildFfKey();
    // Counts every request, including those answered by currentFf_.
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
    // A failed link is cached as well, with program 0, so the same key is not compiled again on
    // every draw. Its uniform locations are not looked up.
    if (!prog->program) {
        std::fprintf(stderr, "OpenGL device: fixed-function program failed:\n%s\n--- vertex ---\n%s\n--- fragment ---\n%s\n",
                     log.c_str(), src.vertex.c_str(), src.fragment.c_str());
    } else {
        findFfUniforms(*prog);
    }
    currentFf_ = prog.get();
    ffPrograms_.emplace(key_, std::move(prog));
    return currentFf_;
}

// Derives what the shaders take from the transforms: world-view and normal
// matrices of the blended world matrices (only those the key uses and whose
// inputs changed) and the clip plane in camera space.
void GlDevice::computeDerived() {
    // Bit i of worldViewDirty_ marks world matrix i as stale; only matrices the key blends are
    // recomputed, and their bits are cleared.
    for (int i = 0; i < key_.blendMatrices && i < 4; ++i) {
        if (!(worldViewDirty_ & (1u << i))) continue;
        worldViewDirty_ = static_cast<uint8_t>(worldViewDirty_ & ~(1u << i));
        float wv[16];
        matrixProduct(&st_.world[static_cast<size_t>(i)].m[0][0], &st_.view.m[0][0], wv);
        std::memcpy(worldView_[i], wv, sizeof wv);
        // Normals go through the inverse transpose of the world-view matrix.
        float inv[16];
        // A singular world-view falls back to itself, so normals take the same transform as
        // positions.
        if (!invert4(wv, inv)) std::memcpy(inv, wv, sizeof inv);
        float* n = normalMat_[i];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) n[r * 4 + c] = (r < 3 && c < 3) ? inv[c * 4 + r] : (r == c ? 1.0f : 0.0f);
    }
    if (!clipPlaneDirty_) return;
    clipPlaneDirty_ = false;
    // The clip plane is given in world space; the shader tests camera-space
    // positions: P_view = inverse(view) * P as a column.
    float invView[16];
    if (invert4(&st_.view.m[0][0], invView)) {
        for (int r = 0; r < 4; ++r) {
            float s = 0;
            for (int c = 0; c < 4; ++c) s += invView[r * 4 + c] * st_.clipPlanes[0][c];
            viewClipPlane_[r] = s;
        }
    } else {
        // With a singular view, the world-space plane is sent unchanged.
        std::memcpy(viewClipPlane_, st_.clipPlanes[0].data(), sizeof viewClipPlane_);
    }
}

void GlDevice::uploadFfUniforms(FfProgram& p) {
    // The mask covers only the matrices the key uses: 2 matrices give 0b11, so a stale third
    // matrix does not trigger computeDerived.
    if ((worldViewDirty_ & ((1u << key_.blendMatrices) - 1)) || clipPlaneDirty_) computeDerived();
    // Each program records the last device version it received per uniform group. A stale group is
    // marked current before its upload, and the held batch is flushed first, even if the program
    // lacks that uniform.
    auto stale = [&](UniformGroup g) {
        if (p.versions[g] == groupVersion_[g]) return false;
        p.versions[g] = groupVersion_[g];
        flushBatch();  // the held draw keeps the values it was made with
        return true;
    };
    if (stale(kGroupTransform)) {
        const GLsizei n = key_.blendMatrices;
        // Uploads n consecutive matrices from the start of worldView_, one per blend matrix.
        if (p.worldView >= 0) glUniformMatrix4fv(p.worldView, n, GL_FALSE, &worldView_[0][0]);
        if (p.normalMat >= 0) glUniformMatrix4fv(p.normalMat, n, GL_FALSE, &normalMat_[0][0]);
        otherGlCalls_ += (p.worldView >= 0 ? 1 : 0) + (p.normalMat >= 0 ? 1 : 0);
    }
    if (stale(kGroupProjection) && p.proj >= 0) {
        glUniformMatrix4fv(p.proj, 1, GL_FALSE, &st_.projection.m[0][0]);
        ++otherGlCalls_;
    }
    if (stale(kGroupTexMatrix) && p.texMat >= 0) {
        // All 8 texture transforms are sent in one call, whatever the stage count.
        glUniformMatrix4fv(p.texMat, 8, GL_FALSE, &st_.textureTransforms[0].m[0][0]);
        ++otherGlCalls_;
    }
    if (stale(kGroupViewport)) {
        if (p.viewport >= 0)
            glUniform4f(p.viewport, static_cast<float>(st_.viewport.X), static_cast<float>(st_.viewport.Y),
                        static_cast<float>(st_.viewport.Width), static_cast<float>(st_.viewport.Height));
        if (p.depthRange >= 0) glUniform2f(p.depthRange, st_.viewport.MinZ, depthRangeFar());
        otherGlCalls_ += 2;
    }
    if (stale(kGroupLights) && !activeLights_.empty() && key_.lighting) {
        // Slots past the active lights stay zero in all 8 entries that are uploaded.
        float dif[8][4] = {}, spe[8][4] = {}, amb[8][4] = {}, pos[8][3] = {}, dir[8][3] = {}, att[8][4] = {},
              spot[8][4] = {};
        const float* v = &st_.view.m[0][0];
        for (size_t i = 0; i < activeLights_.size(); ++i) {
            const D3DLIGHT9& l = activeLights_[i]->light;
            const float c[3][4] = {{l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a},
                                   {l.Specular.r, l.Specular.g, l.Specular.b, l.Specular.a},
                                   {l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a}};
            std::memcpy(dif[i], c[0], 16);
            std::memcpy(spe[i], c[1], 16);
            std::memcpy(amb[i], c[2], 16);
            const float p4[3] = {l.Position.x, l.Position.y, l.Position.z};
            // The light position is transformed by the view matrix as a point: a row vector times
            // the upper 3x3, plus the translation row at indices 12..14.
            for (int k = 0; k < 3; ++k) pos[i][k] = p4[0] * v[0 * 4 + k] + p4[1] * v[1 * 4 + k] + p4[2] * v[2 * 4 + k] + v[12 + k];
            float d[3];
            // The direction skips the translation and is then normalised; a zero-length direction
            // becomes the zero vector.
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
            // Spot cone angles are stored as cosines of half-angles: a Theta of pi/2 gives
            // cos(pi/4), about 0.707.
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
        if (p.matDiffuse >= 0) glUniform4fv(p.matDiffuse, 1, &st_.material.Diffuse.r);
        if (p.matAmbient >= 0) glUniform4fv(p.matAmbient, 1, &st_.material.Ambient.r);
        if (p.matSpecular >= 0) glUniform4fv(p.matSpecular, 1, &st_.material.Specular.r);
        if (p.matEmissive >= 0) glUniform4fv(p.matEmissive, 1, &st_.material.Emissive.r);
        if (p.matPower >= 0) glUniform1f(p.matPower, st_.material.Power);
        float ga[4];
        // The global ambient comes from the packed D3DRS_AMBIENT colour.
        colorToFloats(st_.renderStates[D3DRS_AMBIENT], ga);
        if (p.globalAmbient >= 0) glUniform4fv(p.globalAmbient, 1, ga);
        otherGlCalls_ += 6;
    }
    if (stale(kGroupFog)) {
        const float start = asFloat(st_.renderStates[D3DRS_FOGSTART]), end = asFloat(st_.renderStates[D3DRS_FOGEND]);
        // The scale turns the linear fog factor into (end - depth) * scale. For start 10 and end
        // 110 the scale is 0.01; equal start and end give 1e30 instead of a division by zero.
        const float scale = end != start ? 1.0f / (end - start) : 1e30f;
        if (p.fog >= 0) glUniform4f(p.fog, start, end, asFloat(st_.renderStates[D3DRS_FOGDENSITY]), scale);
        float fc[4];
        colorToFloats(st_.renderStates[D3DRS_FOGCOLOR], fc);
        if (p.fogColor >= 0) glUniform3f(p.fogColor, fc[0], fc[1], fc[2]);
        otherGlCalls_ += 2;
    }
    // The texture factor changes often (every few draws in some scenes):
    // each value of its own, so a change costs one uniform call.
    if (stale(kGroupFactor) && p.tfactor >= 0) {
        float tf[4];
        colorToFloats(st_.renderStates[D3DRS_TEXTUREFACTOR], tf);
        glUniform4fv(p.tfactor, 1, tf);
        ++otherGlCalls_;
    }
    if (stale(kGroupStageConst) && p.stageConst >= 0) {
        float sc[8][4];
        // All 8 stages' CONSTANT colours are sent, whatever the stage count.
        for (int s = 0; s < 8; ++s) colorToFloats(st_.stageStates[s][D3DTSS_CONSTANT], sc[s]);
        glUniform4fv(p.stageConst, 8, &sc[0][0]);
        ++otherGlCalls_;
    }
    if (stale(kGroupAlphaRef) && p.alphaRef >= 0) {
        // Only the low 8 bits of ALPHAREF are used, so the reference lies in the 0..255 range.
        glUniform1f(p.alphaRef, static_cast<float>(st_.renderStates[D3DRS_ALPHAREF] & 0xFF));
        ++otherGlCalls_;
    }
    if (stale(kGroupPoint) && (p.point >= 0 || p.pointScale >= 0)) {
        // Point size bounds are clamped: the minimum to at least 1 and the maximum to at most
        // kMaxPointSize.
        const float lo = std::max(asFloat(st_.renderStates[D3DRS_POINTSIZE_MIN]), 1.0f);
        const float hi = std::min(asFloat(st_.renderStates[D3DRS_POINTSIZE_MAX]), kMaxPointSize);
        if (p.point >= 0) glUniform3f(p.point, asFloat(st_.renderStates[D3DRS_POINTSIZE]), lo, hi);
        if (p.pointScale >= 0)
            glUniform3f(p.pointScale, asFloat(st_.renderStates[D3DRS_POINTSCALE_A]), asFloat(st_.renderStates[D3DRS_POINTSCALE_B]),
                        asFloat(st_.renderStates[D3DRS_POINTSCALE_C]));
        otherGlCalls_ += 2;
    }
    if (stale(kGroupClipPlane) && p.clipPlane >= 0) {
        // Sends the camera-space plane that computeDerived derived from the world-space plane 0.
        glUniform4fv(p.clipPlane, 1, viewClipPlane_);
        ++otherGlCalls_;
    }
}

}  // namespace dp::gl

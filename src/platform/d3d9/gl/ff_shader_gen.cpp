/*
 * Generates the GLSL 3.30 vertex and fragment shader pair that emulates the Direct3D 9
 * fixed-function pipeline for one FfKey. The vertex shader reads either untransformed or
 * pre-transformed positions. It blends world-view matrices, lights the vertex, computes vertex fog
 * or a fog depth, and emits one texture coordinate per active stage. The fragment shader samples
 * each stage's texture and applies the stage's colour and alpha operations in order into cur or
 * temp, then adds specular, fog and the alpha test. Both shaders derive their varying names and
 * the flat and noperspective qualifiers from the same key fields, so the two must stay in step.
 * Only the key and the clipControl option shape the text; every draw-time value is a uniform.
 */
#include "platform/d3d9/gl/ff_shader_gen.h"

#include <cstdio>

#include "platform/d3d9/gl/ff_values.h"

namespace dp::gl {

namespace {

std::string num(int v) { return std::to_string(v); }

void line(std::string& s, const char* text) {
    s += text;
    s += '\n';
}

// --- vertex shader ------------------------------------------------------------

// A texture coordinate set as a 4-vector: the component after the last given
// one is 1, the rest 0, so a 2D set (u, v) reads as (u, v, 1, 0) and a
// texture matrix translates it by its third row, as Direct3D does.
std::string paddedSet(int set, int size) {
    // Any size outside 1..3 uses the attribute exactly as it is read.
    std::string a = "aTex" + num(set);
    switch (size) {
    case 1: return "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
    case 2: return "vec4(" + a + ".xy, 1.0, 0.0)";
    case 3: return "vec4(" + a + ".xyz, 1.0)";
    default: return a;
    }
}

// COLOR1 and COLOR2 select the vertex's diffuse or specular attribute. Any other source selects
// the named material uniform.
std::string materialColor(int source, const char* material) {
    if (source == ff::kMcsColor1) return "aDiffuse";
    if (source == ff::kMcsColor2) return "aSpecular";
    return material;
}

// Emits one light as a braced GLSL block that adds into ambSum, difSum and speSum. vertexShader
// declares those sums, along with P, N and V, before calling this. The braces let the locals L,
// att and d repeat for each light.
void writeLight(std::string& s, const FfKey& k, int i) {
    const std::string n = num(i);
    const auto kind = static_cast<LightKind>(k.lightKinds[i]);
    s += "    {\n";
    if (kind == LightKind::Directional) {
        s += "        vec3 L = uLightDir[" + n + "];\n";  // already the normalised direction towards the light
        s += "        float att = 1.0;\n";
    } else {
        s += "        vec3 d = uLightPos[" + n + "] - P;\n";
        s += "        float dist = length(d);\n";
        // A light sitting exactly on the vertex uses +z as its direction instead of dividing by
        // zero.
        s += "        vec3 L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);\n";
        s += "        vec4 a = uLightAtt[" + n + "];\n";
        // uLightAtt holds the three attenuation terms in xyz and the range in w, and a vertex
        // beyond the range gets nothing. With a = (1, 0.5, 0, 10) and dist 2, att is 1 / (1 + 1) =
        // 0.5.
        s += "        float att = dist <= a.w ? 1.0 / max(a.x + a.y * dist + a.z * dist * dist, 1e-20) : 0.0;\n";
        if (kind == LightKind::Spot) {
            s += "        vec4 sp = uLightSpot[" + n + "];\n";
            s += "        float rho = dot(-L, uLightDir[" + n + "]);\n";
            // sp.x and sp.y are cosines: rho above sp.x is fully lit, rho at or below sp.y is
            // dark, and between them the factor is ((rho - y) / (x - y)) ^ sp.z. With x 0.9, y
            // 0.7, rho 0.8 and z 1, the factor is 0.5.
            s += "        float spot = rho > sp.x ? 1.0 : (rho <= sp.y ? 0.0 : "
                 "pow(clamp((rho - sp.y) / max(sp.x - sp.y, 1e-20), 0.0, 1.0), sp.z));\n";
            s += "        att *= spot;\n";
        }
    }
    // Ambient is added whatever the normal is; diffuse and specular are added only when the
    // surface faces the light.
    s += "        ambSum += att * uLightAmbient[" + n + "].rgb;\n";
    s += "        float nl = dot(N, L);\n";
    s += "        if (nl > 0.0) {\n";
    s += "            difSum += att * nl * uLightDiffuse[" + n + "].rgb;\n";
    if (k.specularEnable) {
        s += "            vec3 H = normalize(V + L);\n";
        s += "            float nh = max(dot(N, H), 0.0);\n";
        // Uses a half vector with V. A power of 0 or below makes specular full strength wherever
        // nl > 0.
        s += "            speSum += att * (uMatPower > 0.0 ? pow(nh, uMatPower) : 1.0) * uLightSpecular[" + n + "].rgb;\n";
    }
    s += "        }\n";
    s += "    }\n";
}

// Attribute locations are fixed per component: 0 position, 1 weights, 3 normal, 4 point size, 5
// diffuse, 6 specular, and 7 + n for texture set n. Key fields only decide which of them are
// declared.
std::string vertexShader(const FfKey& k, const FfShaderOptions& o) {
    std::string s;
    line(s, "#version 330 core");
    // Flat shading becomes the flat qualifier on both colour varyings. fragmentShader adds the
    // same qualifier, as GLSL requires matching interpolation.
    const char* flat = k.flatShade ? "flat " : "";
    line(s, "layout(location = 0) in vec4 aPos;");
    // Weights are read only when more than one matrix is blended. Pre-transformed vertices never
    // blend.
    if (!k.pretransformed && k.blendMatrices > 1) line(s, "layout(location = 1) in vec4 aWeights;");
    if (k.hasNormal) line(s, "layout(location = 3) in vec3 aNormal;");
    if (k.hasDiffuse) line(s, "layout(location = 5) in vec4 aDiffuse;");
    if (k.hasSpecular) line(s, "layout(location = 6) in vec4 aSpecular;");
    if (k.pointSizeIn) line(s, "layout(location = 4) in float aPointSize;");
    if (k.pointSizeIn || k.pointScale) {
        line(s, "uniform vec3 uPoint;");       // D3DRS_POINTSIZE, the lower and upper limits
        line(s, "uniform vec3 uPointScale;");  // D3DRS_POINTSCALE_A, _B, _C
    }
    // Declares only the sets that a stage reads directly, without texgen. A set index of 8 or
    // more, including 0xFF, declares nothing and gets a constant coordinate later.
    bool setUsed[kMaxStages] = {};
    for (int st = 0; st < k.stageCount; ++st) {
        const FfStageKey& sk = k.stages[st];
        if (sk.texGen == static_cast<uint8_t>(TexGen::None) && sk.texSet < kMaxStages) setUsed[sk.texSet] = true;
    }
    for (int set = 0; set < kMaxStages; ++set)
        if (setUsed[set]) s += "layout(location = " + num(7 + set) + ") in vec4 aTex" + num(set) + ";\n";

    // Four world-view and normal matrix slots, indexed by blend matrix.
    line(s, "uniform mat4 uWorldView[4];");
    line(s, "uniform mat4 uNormalMat[4];");
    line(s, "uniform mat4 uProj;");
    line(s, "uniform mat4 uTexMat[8];");
    line(s, "uniform vec4 uViewport;");  // x, y, width, height of the viewport in pixels
    line(s, "uniform vec2 uDepthRange;");
    line(s, "uniform vec4 uClipPlane;");  // in camera space
    line(s, "uniform vec4 uFog;");        // start, end, density, 1 / (end - start)
    if (k.lighting) {
        line(s, "uniform vec4 uLightDiffuse[8];");
        line(s, "uniform vec4 uLightSpecular[8];");
        line(s, "uniform vec4 uLightAmbient[8];");
        line(s, "uniform vec3 uLightPos[8];");
        line(s, "uniform vec3 uLightDir[8];");
        line(s, "uniform vec4 uLightAtt[8];");
        line(s, "uniform vec4 uLightSpot[8];");
        line(s, "uniform vec4 uMatDiffuse;");
        line(s, "uniform vec4 uMatAmbient;");
        line(s, "uniform vec4 uMatSpecular;");
        line(s, "uniform vec4 uMatEmissive;");
        line(s, "uniform float uMatPower;");
        line(s, "uniform vec4 uGlobalAmbient;");
    }
    s += std::string(flat) + "out vec4 vDiffuse;\n";
    s += std::string(flat) + "out vec4 vSpecular;\n";
    for (int st = 0; st < k.stageCount; ++st) s += "out vec4 vTex" + num(st) + ";\n";
    // Vertex and FromSpecular fog hand a finished factor to the fragment shader. Table fog instead
    // passes a depth and evaluates the formula per pixel.
    const bool fogVarying = k.fogKind == static_cast<uint8_t>(FogKind::Vertex) ||
                            k.fogKind == static_cast<uint8_t>(FogKind::FromSpecular);
    if (fogVarying) line(s, "out float vFog;");
    // With tableFogZ the depth is z after the perspective divide, so it is interpolated linearly
    // in screen space. Eye w is interpolated perspective-correctly.
    if (k.fogKind == static_cast<uint8_t>(FogKind::Table))
        s += std::string(k.tableFogZ ? "noperspective " : "") + "out float vFogDepth;\n";

    line(s, "void main() {");
    // Normals are needed for lighting and for the normal, reflection and sphere-map texgens.
    // Otherwise the untransformed path never declares N.
    const bool needNormal = k.lighting || [&] {
        for (int st = 0; st < k.stageCount; ++st) {
            auto g = static_cast<TexGen>(k.stages[st].texGen);
            if (g == TexGen::CameraSpaceNormal || g == TexGen::CameraSpaceReflection || g == TexGen::SphereMap)
                return true;
        }
        return false;
    }();

    if (k.pretransformed) {
        // Screen-space x, y in pixels (Direct3D pixel centres on integers:
        // shifted by half a pixel), z as the depth value, 1/w as given.
        line(s, "    float w = aPos.w > 0.0 ? 1.0 / aPos.w : 1.0;");
        // With viewport (0, 0, 640, 480), x 319.5 maps to NDC 0. y is not flipped, so row 0 lands
        // at -1, GL's first stored row. Multiplying by w undoes the later divide while keeping w
        // for perspective-correct interpolation.
        line(s, "    vec2 ndc = (aPos.xy + 0.5 - uViewport.xy) / uViewport.zw * 2.0 - 1.0;");
        // Maps z from the viewport's depth range to 0..1. A zero-width range passes z through
        // unchanged.
        line(s, "    float z = uDepthRange.y != uDepthRange.x ? (aPos.z - uDepthRange.x) / (uDepthRange.y - uDepthRange.x) : aPos.z;");
        if (!o.clipControl) line(s, "    z = z * 2.0 - 1.0;");
        line(s, "    gl_Position = vec4(ndc * w, z * w, w);");
        // P and N are declared so that later references compile. Pre-transformed vertices skip
        // lighting, and texgen gives them a constant coordinate.
        line(s, "    vec3 P = vec3(aPos.xy, w);");
        line(s, "    vec3 N = vec3(0.0, 0.0, 0.0);");
    } else {
        line(s, "    vec4 pos = vec4(aPos.xyz, 1.0);");
        // Each matrix but the last takes its weight from aWeights, and the last gets 1 minus their
        // sum. With three matrices and weights 0.2 and 0.3, the third gets 0.5.
        if (k.blendMatrices > 1) {
            line(s, "    float wsum = 0.0;");
            line(s, "    vec4 eye = vec4(0.0);");
            if (needNormal) line(s, "    vec3 nrm = vec3(0.0);");
            for (int m = 0; m < k.blendMatrices; ++m) {
                const std::string mi = num(m);
                if (m + 1 < k.blendMatrices) {
                    s += "    float w" + mi + " = aWeights[" + mi + "];\n";
                    s += "    wsum += w" + mi + ";\n";
                } else {
                    s += "    float w" + mi + " = 1.0 - wsum;\n";
                }
                s += "    eye += w" + mi + " * (uWorldView[" + mi + "] * pos);\n";
                // Normals are blended with the upper 3x3 of each normal matrix, by the same
                // weights.
                if (needNormal && k.hasNormal) s += "    nrm += w" + mi + " * (mat3(uNormalMat[" + mi + "]) * aNormal);\n";
            }
            line(s, "    vec3 P = eye.xyz;");
            if (needNormal) s += k.hasNormal ? "    vec3 N = nrm;\n" : "    vec3 N = vec3(0.0);\n";
        } else {
            line(s, "    vec4 eye = uWorldView[0] * pos;");
            line(s, "    vec3 P = eye.xyz;");
            if (needNormal)
                s += k.hasNormal ? "    vec3 N = mat3(uNormalMat[0]) * aNormal;\n" : "    vec3 N = vec3(0.0);\n";
        }
        // A zero-length normal is left as it is instead of being normalised into NaN.
        if (needNormal && k.normalizeNormals && k.hasNormal) line(s, "    if (dot(N, N) > 0.0) N = normalize(N);");
        line(s, "    vec4 clip = uProj * vec4(P, 1.0);");
        // Direct3D's y points down the screen and its pixel centres sit on
        // integers: flip y (the picture is stored top row first) and shift
        // by half a pixel.
        line(s, "    float cz = clip.z;");
        // Without clip control, Direct3D's 0..w clip depth is remapped to GL's -w..w.
        if (!o.clipControl) line(s, "    cz = 2.0 * clip.z - clip.w;");
        // NDC spans 2 units over the viewport's width in pixels, so adding clip.w / width moves
        // the vertex by half a pixel after the divide.
        line(s, "    gl_Position = vec4(clip.x + clip.w / uViewport.z, -clip.y + clip.w / uViewport.w, cz, clip.w);");
        if (k.clipPlane0) line(s, "    gl_ClipDistance[0] = dot(uClipPlane, vec4(P, 1.0));");
    }

    // Point size: the vertex's or D3DRS_POINTSIZE; scaled by distance from
    // the eye, in viewport heights, under D3DRS_POINTSCALEENABLE.
    if (k.pointSizeIn || k.pointScale) {
        // The vertex's own size takes priority over D3DRS_POINTSIZE.
        s += k.pointSizeIn ? "    float psize = aPointSize;\n" : "    float psize = uPoint.x;\n";
        if (k.pointScale) {
            line(s, "    float de = length(P);");
            // Size 1 with scale A = 1 and B = C = 0 at a viewport height of 480 gives 480 pixels.
            // With C = 1 at distance 10 it gives about 48.
            line(s, "    psize *= uViewport.w * inversesqrt(max(uPointScale.x + uPointScale.y * de + "
                    "uPointScale.z * de * de, 1e-20));");
        }
        // Clamped to the minimum and maximum in uPoint.y and uPoint.z after scaling.
        line(s, "    gl_PointSize = min(max(psize, uPoint.y), uPoint.z);");
    }

    // Vertex colours.
    const std::string vd = k.hasDiffuse ? "aDiffuse" : "vec4(1.0)";
    const std::string vs = k.hasSpecular ? "aSpecular" : "vec4(0.0)";
    if (k.lighting && !k.pretransformed) {
        line(s, "    vec3 V = " );
        // line() appends a newline; pop_back removes it so that the viewer direction can finish
        // the same statement.
        s.pop_back();
        s += k.localViewer ? " -normalize(P);\n" : " vec3(0.0, 0.0, -1.0);\n";
        line(s, "    vec3 ambSum = vec3(0.0);");
        line(s, "    vec3 difSum = vec3(0.0);");
        line(s, "    vec3 speSum = vec3(0.0);");
        // Only lights whose kind is not Off get code, so the number of light blocks depends on the
        // key.
        for (int i = 0; i < kMaxLights; ++i)
            if (k.lightKinds[i] != static_cast<uint8_t>(LightKind::Off)) writeLight(s, k, i);
        const std::string cd = materialColor(k.diffuseSource, "uMatDiffuse");
        const std::string ca = materialColor(k.ambientSource, "uMatAmbient");
        const std::string cs = materialColor(k.specularSource, "uMatSpecular");
        const std::string ce = materialColor(k.emissiveSource, "uMatEmissive");
        s += "    vec4 Cd = " + cd + ";\n";
        s += "    vec4 Ca = " + ca + ";\n";
        s += "    vec4 Cs = " + cs + ";\n";
        s += "    vec4 Ce = " + ce + ";\n";
        // Emissive, plus ambient colour times global and light ambient, plus diffuse colour times
        // diffuse light, clamped to 0..1. Alpha comes from the diffuse source alone.
        line(s, "    vDiffuse = vec4(clamp(Ce.rgb + Ca.rgb * (uGlobalAmbient.rgb + ambSum) + Cd.rgb * difSum, 0.0, 1.0), clamp(Cd.a, 0.0, 1.0));");
        // Specular alpha keeps the vertex's own specular alpha, or 0 when the vertex has none.
        if (k.specularEnable)
            s += "    vSpecular = vec4(clamp(Cs.rgb * speSum, 0.0, 1.0), " + vs + ".a);\n";
        else
            s += "    vSpecular = vec4(0.0, 0.0, 0.0, " + vs + ".a);\n";
    } else {
        // Unlit and pre-transformed vertices pass their colours through; diffuse defaults to white
        // and specular to black.
        s += "    vDiffuse = " + vd + ";\n";
        s += "    vSpecular = " + vs + ";\n";
    }

    // Fog.
    if (k.fogKind == static_cast<uint8_t>(FogKind::Vertex)) {
        // Range fog uses the distance from the eye, otherwise camera-space z. For linear fog with
        // start 10, end 110 and uFog.w 0.01, fd 60 gives a factor of 0.5.
        s += k.rangeFog ? "    float fd = length(P);\n" : "    float fd = P.z;\n";
        // Linear vertex fog with FOGSTART == FOGEND fogs everything, whatever
        // the depth (table fog instead switches at that depth).
        if (k.fogMode == ff::kFogLinear)
            line(s, "    vFog = uFog.x == uFog.y ? 0.0 : clamp((uFog.y - fd) * uFog.w, 0.0, 1.0);");
        else if (k.fogMode == ff::kFogExp) line(s, "    vFog = clamp(exp(-fd * uFog.z), 0.0, 1.0);");
        else line(s, "    vFog = clamp(exp(-(fd * uFog.z) * (fd * uFog.z)), 0.0, 1.0);");
    } else if (k.fogKind == static_cast<uint8_t>(FogKind::FromSpecular)) {
        // Without a specular colour there is no fog, because the factor 1 keeps the pixel's
        // colour.
        s += k.hasSpecular ? "    vFog = aSpecular.a;\n" : "    vFog = 1.0;\n";
    } else if (k.fogKind == static_cast<uint8_t>(FogKind::Table)) {
        // Pre-transformed vertices give their z or their w (1/rhw). Transformed ones give NDC z or
        // clip w.
        if (k.pretransformed) s += k.tableFogZ ? "    vFogDepth = aPos.z;\n" : "    vFogDepth = w;\n";
        else s += k.tableFogZ ? "    vFogDepth = clip.z / clip.w;\n" : "    vFogDepth = clip.w;\n";
    }

    // Texture coordinates, one per active stage.
    for (int st = 0; st < k.stageCount; ++st) {
        const FfStageKey& sk = k.stages[st];
        const std::string out = "vTex" + num(st);
        const auto gen = static_cast<TexGen>(sk.texGen);
        std::string tc;
        // Pre-transformed vertices carry no camera-space data, so any texgen yields the constant
        // (0, 0, 0, 1).
        if (k.pretransformed && gen != TexGen::None) {
            tc = "vec4(0.0, 0.0, 0.0, 1.0)";
        } else if (gen == TexGen::None) {
            // A stage that names no set (0xFF) also reads (0, 0, 0, 1).
            tc = sk.texSet < kMaxStages ? paddedSet(sk.texSet, sk.texSetSize) : "vec4(0.0, 0.0, 0.0, 1.0)";
        } else if (gen == TexGen::CameraSpaceNormal) {
            tc = "vec4(N, 1.0)";
        } else if (gen == TexGen::CameraSpacePosition) {
            tc = "vec4(P, 1.0)";
        } else {
            // The eye vector E is the vertex direction under a local viewer, else +z. It is
            // reflected about N to give R.
            s += "    vec3 E" + num(st) + (k.localViewer ? " = normalize(P);\n" : " = vec3(0.0, 0.0, 1.0);\n");
            s += "    vec3 R" + num(st) + " = E" + num(st) + " - 2.0 * dot(N, E" + num(st) + ") * N;\n";
            if (gen == TexGen::CameraSpaceReflection) {
                tc = "vec4(R" + num(st) + ", 1.0)";
            } else {
                const std::string r = "R" + num(st);
                // With R = (0, 0, -1), m = 2 * sqrt(4) = 4 and the coordinate is (0.5, 0.5), the
                // centre of the sphere map.
                s += "    float m" + num(st) + " = 2.0 * sqrt(" + r + ".x * " + r + ".x + " + r + ".y * " + r + ".y + (" + r +
                     ".z - 1.0) * (" + r + ".z - 1.0));\n";
                tc = "vec4(" + r + ".x / max(m" + num(st) + ", 1e-20) + 0.5, -" + r + ".y / max(m" + num(st) +
                     ", 1e-20) + 0.5, 1.0, 0.0)";
            }
        }
        // The texture matrix applies only when a D3DTTFF count is set and the vertex is not
        // pre-transformed. The matrix is picked by stage, not by coordinate set.
        if (sk.texCount > 0 && !k.pretransformed) s += "    " + out + " = uTexMat[" + num(st) + "] * " + tc + ";\n";
        else s += "    " + out + " = " + tc + ";\n";
    }
    line(s, "}");
    return s;
}

// --- fragment shader ----------------------------------------------------------

std::string argValue(int arg, int stage, bool alpha) {
    std::string v;
    // The low bits select the source; an unknown source reads cur. The high bits are modifiers.
    // For colour, complement wraps the swizzled value, so TEXTURE | COMPLEMENT gives (1.0 -
    // texN.rgb).
    switch (arg & ff::kTaSelectMask) {
    case ff::kTaDiffuse: v = "vDiffuse"; break;
    case ff::kTaCurrent: v = "cur"; break;
    case ff::kTaTexture: v = "tex" + num(stage); break;
    case ff::kTaTFactor: v = "uTFactor"; break;
    case ff::kTaSpecular: v = "vSpecular"; break;
    case ff::kTaTemp: v = "temp"; break;
    case ff::kTaConstant: v = "uStageConst[" + num(stage) + "]"; break;
    default: v = "cur"; break;
    }
    if (alpha || (arg & ff::kTaAlphaReplicate)) v += alpha ? ".a" : ".aaa";
    else v += ".rgb";
    if (arg & ff::kTaComplement) v = "(1.0 - " + v + ")";
    return v;
}

// Arguments an operation does not read are replaced by zero constants, so the generated code never
// references them. SELECTARG1 reads only arg1, and most operations read arg1 and arg2.
bool usesArg(int op, int which) {
    // Which arguments an operation reads: 0 -> arg0, 1 -> arg1, 2 -> arg2.
    switch (op) {
    case ff::kTopDisable: return false;
    case ff::kTopSelectArg1: return which == 1;
    case ff::kTopSelectArg2: return which == 2;
    case ff::kTopMultiplyAdd:
    case ff::kTopLerp: return true;
    default: return which != 0;
    }
}

// One operation on three arguments of type T ("vec3" or "float").
std::string opExpr(int op, const std::string& a0, const std::string& a1, const std::string& a2, int stage,
                   const std::string& type) {
    // one and half are typed as vec3 or float to match the arguments. alphaOf widens a scalar
    // alpha so that mix works on vec3.
    const std::string one = type == "float" ? "1.0" : "vec3(1.0)";
    const std::string half = type == "float" ? "0.5" : "vec3(0.5)";
    auto alphaOf = [&](const std::string& x) { return type == "float" ? x : "vec3(" + x + ")"; };
    switch (op) {
    case ff::kTopSelectArg1: return a1;
    case ff::kTopSelectArg2: return a2;
    case ff::kTopModulate: return a1 + " * " + a2;
    case ff::kTopModulate2x: return a1 + " * " + a2 + " * 2.0";
    case ff::kTopModulate4x: return a1 + " * " + a2 + " * 4.0";
    case ff::kTopAdd: return a1 + " + " + a2;
    // ADDSIGNED subtracts 0.5, so 0.6 + 0.3 gives 0.4.
    case ff::kTopAddSigned: return a1 + " + " + a2 + " - " + half;
    case ff::kTopAddSigned2x: return "(" + a1 + " + " + a2 + " - " + half + ") * 2.0";
    case ff::kTopSubtract: return a1 + " - " + a2;
    // ADDSMOOTH of 0.5 and 0.5 gives 0.75.
    case ff::kTopAddSmooth: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // mix(a2, a1, t) weights arg1 by the alpha: t 1 gives arg1, t 0 gives arg2.
    case ff::kTopBlendDiffuseAlpha: return "mix(" + a2 + ", " + a1 + ", " + alphaOf("vDiffuse.a") + ")";
    case ff::kTopBlendTextureAlpha: return "mix(" + a2 + ", " + a1 + ", " + alphaOf("tex" + num(stage) + ".a") + ")";
    case ff::kTopBlendFactorAlpha: return "mix(" + a2 + ", " + a1 + ", " + alphaOf("uTFactor.a") + ")";
    case ff::kTopBlendTextureAlphaPM: return a1 + " + " + a2 + " * (1.0 - tex" + num(stage) + ".a)";
    case ff::kTopBlendCurrentAlpha: return "mix(" + a2 + ", " + a1 + ", " + alphaOf("cur.a") + ")";
    case ff::kTopMultiplyAdd: return a0 + " + " + a1 + " * " + a2;
    // LERP blends arg1 and arg2 by arg0, in the order of Direct3D's arguments.
    case ff::kTopLerp: return a0 + " * " + a1 + " + (" + one + " - " + a0 + ") * " + a2;
    default: return a1;  // PREMODULATE, bump mapping: pass the first argument
    }
}

// Varyings must match vertexShader's names and qualifiers. Samplers are declared only for stages
// with a texture type, and are named by stage index.
std::string fragmentShader(const FfKey& k) {
    std::string s;
    line(s, "#version 330 core");
    const char* flat = k.flatShade ? "flat " : "";
    s += std::string(flat) + "in vec4 vDiffuse;\n";
    s += std::string(flat) + "in vec4 vSpecular;\n";
    for (int st = 0; st < k.stageCount; ++st) s += "in vec4 vTex" + num(st) + ";\n";
    const bool fogVarying = k.fogKind == static_cast<uint8_t>(FogKind::Vertex) ||
                            k.fogKind == static_cast<uint8_t>(FogKind::FromSpecular);
    if (fogVarying) line(s, "in float vFog;");
    if (k.fogKind == static_cast<uint8_t>(FogKind::Table))
        s += std::string(k.tableFogZ ? "noperspective " : "") + "in float vFogDepth;\n";
    for (int st = 0; st < k.stageCount; ++st) {
        auto t = static_cast<TexType>(k.stages[st].texType);
        if (t == TexType::Tex2D) s += "uniform sampler2D uTex" + num(st) + ";\n";
        else if (t == TexType::Cube) s += "uniform samplerCube uTex" + num(st) + ";\n";
        else if (t == TexType::Volume) s += "uniform sampler3D uTex" + num(st) + ";\n";
    }
    line(s, "uniform vec4 uTFactor;");
    line(s, "uniform vec4 uStageConst[8];");
    line(s, "uniform float uAlphaRef;");
    line(s, "uniform vec3 uFogColor;");
    line(s, "uniform vec4 uFog;");
    line(s, "out vec4 fragColor;");
    line(s, "void main() {");
    // cur starts as the diffuse colour and temp as zero. Each stage overwrites cur, or temp under
    // RESULTARG TEMP.
    line(s, "    vec4 cur = vDiffuse;");
    line(s, "    vec4 temp = vec4(0.0);");
    for (int st = 0; st < k.stageCount; ++st) {
        const FfStageKey& sk = k.stages[st];
        const std::string n = num(st);
        const auto t = static_cast<TexType>(sk.texType);
        // Sample the stage's texture; a stage without one reads opaque white.
        if (t == TexType::None) {
            s += "    vec4 tex" + n + " = vec4(1.0);\n";
        } else {
            std::string coord;
            // 2D textures take two coordinate components; cube and volume textures take three.
            const int comps = t == TexType::Tex2D ? 2 : 3;
            const std::string sw = comps == 2 ? ".xy" : ".xyz";
            if (k.pointSprite) {
                // (0, 0) at the sprite's top-left corner, (1, 1) at its
                // bottom-right; rows are stored top first, so GL's point
                // coordinate runs the other way in y.
                coord = comps == 2 ? "vec2(gl_PointCoord.x, 1.0 - gl_PointCoord.y)"
                                   : "vec3(gl_PointCoord.x, 1.0 - gl_PointCoord.y, 0.0)";
            } else if (sk.projected) {
                // Projected coordinates divide by the component at count - 1. COUNT3 divides by
                // .z, no count uses the set size, and a size of 0 gives index 3. The index is
                // never below 1, so COUNT1 still divides by .y.
                int div = (sk.texCount ? sk.texCount : (sk.texSetSize ? sk.texSetSize : 4)) - 1;
                if (div < 1) div = 1;
                coord = "vTex" + n + sw + " / vTex" + n + "[" + num(div) + "]";
            } else {
                coord = "vTex" + n + sw;
            }
            s += "    vec4 tex" + n + " = texture(uTex" + n + ", " + coord + ");\n";
        }
        const int cop = sk.colorOp;
        const int aop = sk.alphaOp;
        const std::string dest = sk.resultTemp ? "temp" : "cur";
        std::string rgb, a;
        // Maps both arguments from 0..1 to -1..1, takes their dot product and writes it to all
        // four channels, so the alpha op is ignored. (1, 0.5, 0.5) with itself gives 1. continue
        // skips the ordinary write.
        if (cop == ff::kTopDotProduct3) {
            const std::string dot = "clamp(dot((" + argValue(sk.colorArg1, st, false) + " - 0.5) * 2.0, (" +
                                    argValue(sk.colorArg2, st, false) + " - 0.5) * 2.0), 0.0, 1.0)";
            s += "    float dp" + n + " = " + dot + ";\n";
            s += "    " + dest + " = vec4(dp" + n + ");\n";
            continue;
        }
        // Unused arguments become zero constants instead of reads.
        auto arg = [&](int op, int which, int value, bool alpha) {
            return usesArg(op, which) ? argValue(value, st, alpha) : std::string(alpha ? "0.0" : "vec3(0.0)");
        };
        switch (cop) {
        // These four operations also read arg1's alpha through the replicate flag, so they build
        // rgb here rather than through opExpr. For MODULATEALPHA_ADDCOLOR, arg1 0.2 with alpha 0.5
        // and arg2 0.4 give 0.2 + 0.5 * 0.4 = 0.4.
        case ff::kTopModulateAlphaAddColor:
            rgb = argValue(sk.colorArg1, st, false) + " + " + argValue(sk.colorArg1 | ff::kTaAlphaReplicate, st, false) +
                  " * " + argValue(sk.colorArg2, st, false);
            break;
        case ff::kTopModulateColorAddAlpha:
            rgb = argValue(sk.colorArg1, st, false) + " * " + argValue(sk.colorArg2, st, false) + " + " +
                  argValue(sk.colorArg1 | ff::kTaAlphaReplicate, st, false);
            break;
        case ff::kTopModulateInvAlphaAddColor:
            rgb = "(1.0 - " + argValue(sk.colorArg1 | ff::kTaAlphaReplicate, st, false) + ") * " +
                  argValue(sk.colorArg2, st, false) + " + " + argValue(sk.colorArg1, st, false);
            break;
        case ff::kTopModulateInvColorAddAlpha:
            rgb = "(1.0 - " + argValue(sk.colorArg1, st, false) + ") * " + argValue(sk.colorArg2, st, false) + " + " +
                  argValue(sk.colorArg1 | ff::kTaAlphaReplicate, st, false);
            break;
        default:
            rgb = opExpr(cop, arg(cop, 0, sk.colorArg0, false), arg(cop, 1, sk.colorArg1, false),
                         arg(cop, 2, sk.colorArg2, false), st, "vec3");
        }
        // A disabled alpha op, or one of the colour-only ops above, keeps cur.a. DOTPRODUCT3 as
        // the alpha op dots the colour parts of the alpha arguments.
        if (aop == ff::kTopDisable || aop == ff::kTopDotProduct3 ||
            (aop >= ff::kTopModulateAlphaAddColor && aop <= ff::kTopModulateInvColorAddAlpha))
            a = aop == ff::kTopDotProduct3 ? "clamp(dot((" + argValue(sk.alphaArg1, st, false) + " - 0.5) * 2.0, (" +
                                                 argValue(sk.alphaArg2, st, false) + " - 0.5) * 2.0), 0.0, 1.0)"
                                           : "cur.a";
        else
            a = opExpr(aop, arg(aop, 0, sk.alphaArg0, true), arg(aop, 1, sk.alphaArg1, true),
                       arg(aop, 2, sk.alphaArg2, true), st, "float");
        // Both halves read the stage's inputs before either is written.
        s += "    vec3 rgb" + n + " = clamp(" + rgb + ", 0.0, 1.0);\n";
        s += "    float a" + n + " = clamp(" + a + ", 0.0, 1.0);\n";
        s += "    " + dest + " = vec4(rgb" + n + ", a" + n + ");\n";
    }
    // The result is cur; a value left in temp never reaches the output.
    line(s, "    vec4 color = cur;");
    // Specular is added after all stages and only when the key enables it.
    if (k.specularEnable) line(s, "    color.rgb = clamp(color.rgb + vSpecular.rgb, 0.0, 1.0);");
    if (fogVarying) {
        // A factor of 1 keeps the pixel's colour, and 0 gives the fog colour.
        line(s, "    color.rgb = mix(uFogColor, color.rgb, clamp(vFog, 0.0, 1.0));");
    } else if (k.fogKind == static_cast<uint8_t>(FogKind::Table)) {
        line(s, "    float fd = vFogDepth;");
        // Table fog uses the same three formulas as vertex fog, evaluated per pixel from the
        // interpolated depth.
        if (k.fogMode == ff::kFogLinear) line(s, "    float f = (uFog.y - fd) * uFog.w;");
        else if (k.fogMode == ff::kFogExp) line(s, "    float f = exp(-fd * uFog.z);");
        else line(s, "    float f = exp(-(fd * uFog.z) * (fd * uFog.z));");
        line(s, "    color.rgb = mix(uFogColor, color.rgb, clamp(f, 0.0, 1.0));");
    }
    // alphaFunc 0 means the test is off; ALWAYS needs no code.
    if (k.alphaFunc && k.alphaFunc != ff::kCmpAlways) {
        // Direct3D compares the 8-bit alpha with the 8-bit reference.
        line(s, "    float a8 = floor(clamp(color.a, 0.0, 1.0) * 255.0 + 0.5);");
        // Alpha 0.5 gives a8 = floor(127.5 + 0.5) = 128. uAlphaRef is compared on the same 0..255
        // scale.
        const char* cmp = "";
        switch (k.alphaFunc) {
        case ff::kCmpNever: cmp = "false"; break;
        case ff::kCmpLess: cmp = "a8 < uAlphaRef"; break;
        case ff::kCmpEqual: cmp = "a8 == uAlphaRef"; break;
        case ff::kCmpLessEqual: cmp = "a8 <= uAlphaRef"; break;
        case ff::kCmpGreater: cmp = "a8 > uAlphaRef"; break;
        case ff::kCmpNotEqual: cmp = "a8 != uAlphaRef"; break;
        case ff::kCmpGreaterEqual: cmp = "a8 >= uAlphaRef"; break;
        // Any other compare value passes every pixel.
        default: cmp = "true"; break;
        }
        // A pixel that fails the comparison is discarded before any colour is written.
        s += std::string("    if (!(") + cmp + ")) discard;\n";
    }
    line(s, "    fragColor = color;");
    line(s, "}");
    return s;
}

}  // namespace

// Returns the vertex and fragment sources together; only the vertex shader reads the options.
FfShaderSource generateFfShaders(const FfKey& key, const FfShaderOptions& options) {
    return {vertexShader(key, options), fragmentShader(key)};
}

}  // namespace dp::gl

// The programmable pipeline of the GL device: linking GLSL programs (shared
// with the fixed-function pipeline), the programs made from an effect's
// vertex and pixel shaders or from one of them and a fixed-function stage,
// and their constant uploads.

#include <cstdio>
#include <string>

#include "platform/d3d9/gl/ff_shader_gen.h"
#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/gl/ff_values.h"
#include "platform/d3d9/gl/gl_values.h"

namespace dp::gl {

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

namespace {

// The effect's vertex shader writes a Direct3D clip-space position; a
// wrapper main tests user clip plane 0 there (Direct3D gives a shader's
// planes in clip space), then flips y, shifts by half a pixel and remaps
// depth. Beside a fixed-function pixel stage or fog it also gives the
// depth table fog reads and the vertex fog factor: the shader's FOG output
// (no fog when it writes none).
std::string wrapVertexShader(std::string vs, bool forFixedFunctionPixels, bool tableFogZ) {
    const bool writesFog = vs.find("// dp_writes_fog") != std::string::npos;
    const size_t at = vs.find("void main(");
    if (at != std::string::npos) vs.replace(at, 10, "void dp_user_main(");
    vs += "\nuniform vec4 dp_PosFixup;\nuniform vec4 dp_ClipPlane0;\n";
    if (forFixedFunctionPixels)
        vs += std::string(tableFogZ ? "noperspective " : "") + "out float vFogDepth;\nout float vFog;\n";
    vs += "void main() {\n    dp_user_main();\n"
          "    gl_ClipDistance[0] = dot(gl_Position, dp_ClipPlane0);\n";
    if (forFixedFunctionPixels) {
        vs += tableFogZ ? "    vFogDepth = gl_Position.z / gl_Position.w;\n" : "    vFogDepth = gl_Position.w;\n";
        vs += writesFog ? "    vFog = vFogCoord.x;\n" : "    vFog = 1.0;\n";
    }
    vs += "    gl_Position.y = -gl_Position.y;\n"
          "    gl_Position.xy += dp_PosFixup.xy * gl_Position.w;\n"
          "    if (dp_PosFixup.z > 0.5) gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n}\n";
    return vs;
}

// Below shader model 3 Direct3D fogs after the pixel shader, with the fog
// the fixed-function vertex stage worked out; then the alpha test, which
// always runs after any pixel shader: a wrapper main compares the shader's
// alpha (in 8 bits) with the reference.
std::string wrapPixelShader(std::string ps, const FfKey* fogKey) {
    const size_t at = ps.find("void main(");
    if (at == std::string::npos) return ps;
    ps.replace(at, 10, "void dp_user_ps_main(");
    std::string fog;
    const bool model3 = ps.find("// dp_shader_model 3") != std::string::npos;
    if (fogKey && !model3) {
        const FfKey& k = *fogKey;
        if (k.fogKind == static_cast<uint8_t>(FogKind::Vertex) ||
            k.fogKind == static_cast<uint8_t>(FogKind::FromSpecular)) {
            ps += "in float vFog;\nuniform vec3 uFogColor;\n";
            fog = "    fragColor.rgb = mix(uFogColor, fragColor.rgb, clamp(vFog, 0.0, 1.0));\n";
        } else if (k.fogKind == static_cast<uint8_t>(FogKind::Table)) {
            ps += std::string(k.tableFogZ ? "noperspective " : "") +
                  "in float vFogDepth;\nuniform vec3 uFogColor;\nuniform vec4 uFog;\n";
            // Names of their own: the alpha test below declares f.
            fog = "    float fogDepth = vFogDepth;\n";
            if (k.fogMode == ff::kFogLinear) fog += "    float fogF = (uFog.y - fogDepth) * uFog.w;\n";
            else if (k.fogMode == ff::kFogExp) fog += "    float fogF = exp(-fogDepth * uFog.z);\n";
            else fog += "    float fogF = exp(-(fogDepth * uFog.z) * (fogDepth * uFog.z));\n";
            fog += "    fragColor.rgb = mix(uFogColor, fragColor.rgb, clamp(fogF, 0.0, 1.0));\n";
        }
    }
    ps += "\nuniform vec2 dp_AlphaTest;\nvoid main() {\n    dp_user_ps_main();\n" + fog +
          "    int f = int(dp_AlphaTest.x);\n"
          "    float a = floor(clamp(fragColor.a, 0.0, 1.0) * 255.0 + 0.5), r = dp_AlphaTest.y;\n"
          "    bool pass = f == 0 || f == 8 || (f == 2 && a < r) || (f == 3 && a == r) || (f == 4 && a <= r) ||\n"
          "                (f == 5 && a > r) || (f == 6 && a != r) || (f == 7 && a >= r);\n"
          "    if (!pass) discard;\n}\n";
    return ps;
}

// A pixel shader reads texture coordinates 0..7 whatever the stage cascade
// uses; the fixed-function vertex stage writes only the cascade's. The
// rest pass the vertex's coordinate set of the same number through (zero
// and one when the vertex has none, as GL's default attribute).
std::string withEveryTexCoord(std::string vs) {
    std::string decl, body;
    for (int n = 0; n < 8; ++n) {
        const std::string v = "vTex" + std::to_string(n), a = "aTex" + std::to_string(n);
        if (vs.find(" " + v + ";") != std::string::npos) continue;
        decl += "out vec4 " + v + ";\n";
        if (vs.find(" " + a + ";") == std::string::npos)
            decl += "layout(location = " + std::to_string(7 + n) + ") in vec4 " + a + ";\n";
        body += "    " + v + " = " + a + ";\n";
    }
    if (body.empty()) return vs;
    const size_t at = vs.find("void main(");
    if (at == std::string::npos) return vs;
    vs.replace(at, 10, "void dp_ff_main(");
    return vs + "\n" + decl + "void main() {\n    dp_ff_main();\n" + body + "}\n";
}

// Marks an effect stage's colour varyings flat (the fixed-function stages
// already write them so when the key says flat).
void flatColours(std::string& glsl, const std::string& direction) {
    for (const char* name : {"vDiffuse", "vSpecular"}) {
        const std::string decl = direction + " vec4 " + std::string(name) + ";";
        for (size_t at = glsl.find(decl); at != std::string::npos; at = glsl.find(decl, at + decl.size() + 5)) {
            const bool lineStart = at == 0 || glsl[at - 1] == '\n';
            if (lineStart) glsl.insert(at, "flat ");
        }
    }
}

}  // namespace

void GlDevice::findUserUniforms(UserProgram& prog) {
    const GLuint id = prog.program;
    prog.vsConst = glGetUniformLocation(id, "dp_VSConst");
    prog.psConst = glGetUniformLocation(id, "dp_PSConst");
    prog.vsConstI = glGetUniformLocation(id, "dp_VSConstI");
    prog.psConstI = glGetUniformLocation(id, "dp_PSConstI");
    prog.vsConstB = glGetUniformLocation(id, "dp_VSConstB");
    prog.psConstB = glGetUniformLocation(id, "dp_PSConstB");
    prog.posFixup = glGetUniformLocation(id, "dp_PosFixup");
    prog.alphaTest = glGetUniformLocation(id, "dp_AlphaTest");
    prog.clipPlane = glGetUniformLocation(id, "dp_ClipPlane0");
    prog.vsConstRanges = prog.vsConst >= 0 && glGetUniformLocation(id, "dp_VSConst[1]") == prog.vsConst + 1;
    prog.psConstRanges = prog.psConst >= 0 && glGetUniformLocation(id, "dp_PSConst[1]") == prog.psConst + 1;
    cache_.useProgram(id);
    for (int s = 0; s < 16; ++s) {
        const std::string name = "dp_Sampler" + std::to_string(s);
        GLint l = glGetUniformLocation(id, name.c_str());
        if (l >= 0) glUniform1i(l, s);
    }
}

UserProgram* GlDevice::userProgram() {
    const uint64_t key = (vs()->id << 32) ^ ps()->id;
    auto it = userPrograms_.find(key);
    if (it != userPrograms_.end()) return it->second.get();
    std::string log;
    auto prog = std::make_unique<UserProgram>();
    prog->program = linkProgram(wrapVertexShader(vs()->source, false, false), wrapPixelShader(ps()->source, nullptr), &log);
    if (!prog->program) std::fprintf(stderr, "OpenGL device: shader program failed:\n%s\n", log.c_str());
    else findUserUniforms(*prog);
    UserProgram* raw = prog.get();
    userPrograms_.emplace(key, std::move(prog));
    return raw;
}

// One stage from an effect, the other fixed function, as Direct3D 9
// allows: the usual post-processing pass sets only a pixel shader.
// Both stages from an effect use this too when fog follows the pixel
// shader, keyed by the fog state alone.
UserProgram* GlDevice::mixedProgram() {
    if (ffDirty_) buildFfKey();
    FfKey k = key_;
    // An effect's vertex shader gives the vertex fog factor itself (its FOG
    // output); table fog still comes from depth.
    if (vs() && k.fogKind != static_cast<uint8_t>(FogKind::Table) && k.fogKind != static_cast<uint8_t>(FogKind::None))
        k.fogKind = static_cast<uint8_t>(FogKind::Vertex);
    if (vs() && ps()) {
        FfKey fogOnly;
        clearKey(fogOnly);  // compared byte for byte
        fogOnly.fogKind = k.fogKind;
        fogOnly.fogMode = k.fogKind == static_cast<uint8_t>(FogKind::Table) ? k.fogMode : 0;
        fogOnly.tableFogZ = k.fogKind == static_cast<uint8_t>(FogKind::Table) ? k.tableFogZ : 0;
        fogOnly.flatShade = k.flatShade;
        k = fogOnly;
    }
    MixedKey key{vs() ? vs()->id : 0, ps() ? ps()->id : 0, k};
    auto it = mixedPrograms_.find(key);
    if (it != mixedPrograms_.end()) return it->second.get();
    ++programCompiles_;
    FfShaderOptions opt;
    opt.clipControl = caps().clipControl;
    const FfShaderSource ff = generateFfShaders(k, opt);
    std::string vsText = vs() ? wrapVertexShader(vs()->source, true, k.tableFogZ != 0) : withEveryTexCoord(ff.vertex);
    std::string psText = ps() ? wrapPixelShader(ps()->source, &k) : ff.fragment;
    if (k.flatShade) {
        // Flat shading takes the colours of the triangle's first vertex (the
        // device's provoking vertex); both stages must say flat.
        flatColours(vsText, "out");
        flatColours(psText, "in");
    }
    std::string log;
    auto prog = std::make_unique<UserProgram>();
    prog->program = linkProgram(vsText, psText, &log);
    if (!prog->program) {
        std::fprintf(stderr, "OpenGL device: shader program with a fixed-function stage failed:\n%s\n", log.c_str());
    } else {
        findUserUniforms(*prog);
        prog->ff = std::make_unique<FfProgram>();
        prog->ff->program = prog->program;
        findFfUniforms(*prog->ff);
    }
    UserProgram* raw = prog.get();
    mixedPrograms_.emplace(key, std::move(prog));
    return raw;
}

void GlDevice::uploadUserUniforms(UserProgram& p) {
    if (p.vsVersion != vsConstVersion_ || p.psVersion != psConstVersion_ ||
        (p.fixupVersion != groupVersion_[kGroupViewport] && p.posFixup >= 0))
        flushBatch();  // the held draw keeps the values it was made with
    // The program that had the last upload gets only the registers changed
    // since (a matrix per draw is four registers, not the whole file).
    auto upload = [&](GLint f, GLint i, GLint b, bool ranges, GLsizei count, const std::vector<float>& floats,
                      const std::vector<int>& ints, const std::vector<int>& bools, DirtyRegisters& dirty) {
        const bool partial = ranges && dirty.program == &p;
        if (f >= 0 && !partial) {
            glUniform4fv(f, count, floats.data());
            ++otherGlCalls_;
        } else if (f >= 0 && dirty.low < dirty.high) {
            glUniform4fv(f + static_cast<GLint>(dirty.low), static_cast<GLsizei>(dirty.high - dirty.low),
                         floats.data() + dirty.low * 4);
            ++otherGlCalls_;
        }
        if (!partial || dirty.others) {
            if (i >= 0) glUniform4iv(i, 16, ints.data());
            if (b >= 0) glUniform1iv(b, 16, bools.data());
            otherGlCalls_ += 2;
        }
        dirty.uploadedTo(&p);
    };
    if (p.vsVersion != vsConstVersion_) {
        upload(p.vsConst, p.vsConstI, p.vsConstB, p.vsConstRanges, 256, st_.vertexConstantsF, st_.vertexConstantsI, st_.vertexConstantsB, vsDirty_);
        p.vsVersion = vsConstVersion_;
    }
    if (p.psVersion != psConstVersion_) {
        upload(p.psConst, p.psConstI, p.psConstB, p.psConstRanges, 224, st_.pixelConstantsF, st_.pixelConstantsI, st_.pixelConstantsB, psDirty_);
        p.psVersion = psConstVersion_;
    }
    const float alphaFunc =
        st_.renderStates[D3DRS_ALPHATESTENABLE] ? static_cast<float>(st_.renderStates[D3DRS_ALPHAFUNC] & 0xF) : 0.0f;
    const float alphaRef = static_cast<float>(st_.renderStates[D3DRS_ALPHAREF] & 0xFF);
    if (p.alphaTest >= 0 && (alphaFunc != p.alphaFunc || alphaRef != p.alphaRef)) {
        flushBatch();
        glUniform2f(p.alphaTest, alphaFunc, alphaRef);
        p.alphaFunc = alphaFunc;
        p.alphaRef = alphaRef;
        ++otherGlCalls_;
    }
    if (p.clipPlane >= 0 && p.clipVersion != groupVersion_[kGroupClipPlane]) {
        flushBatch();
        glUniform4fv(p.clipPlane, 1, st_.clipPlanes[0].data());
        p.clipVersion = groupVersion_[kGroupClipPlane];
        ++otherGlCalls_;
    }
    if (p.fixupVersion != groupVersion_[kGroupViewport] && p.posFixup >= 0) {
        glUniform4f(p.posFixup, 1.0f / static_cast<float>(st_.viewport.Width), 1.0f / static_cast<float>(st_.viewport.Height),
                    caps().clipControl ? 0.0f : 1.0f, 0.0f);
        p.fixupVersion = groupVersion_[kGroupViewport];
        ++otherGlCalls_;
    }
}

}  // namespace dp::gl

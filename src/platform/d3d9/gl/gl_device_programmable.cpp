// The programmable pipeline of the GL device: linking GLSL programs (shared
// with the fixed-function pipeline), the programs made from an effect's
// vertex and pixel shaders, and their constant uploads.

#include <cstdio>
#include <string>

#include "platform/d3d9/gl/gl_device.h"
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
    // Direct3D's alpha test runs after any pixel shader: a wrapper main
    // compares the shader's alpha (in 8 bits) with the reference.
    std::string ps = ps_->source;
    const size_t psAt = ps.find("void main(");
    if (psAt != std::string::npos) {
        ps.replace(psAt, 10, "void dp_user_ps_main(");
        ps += "\nuniform vec2 dp_AlphaTest;\nvoid main() {\n    dp_user_ps_main();\n"
              "    int f = int(dp_AlphaTest.x);\n"
              "    float a = floor(clamp(fragColor.a, 0.0, 1.0) * 255.0 + 0.5), r = dp_AlphaTest.y;\n"
              "    bool pass = f == 0 || f == 8 || (f == 2 && a < r) || (f == 3 && a == r) || (f == 4 && a <= r) ||\n"
              "                (f == 5 && a > r) || (f == 6 && a != r) || (f == 7 && a >= r);\n"
              "    if (!pass) discard;\n}\n";
    }
    std::string log;
    auto prog = std::make_unique<UserProgram>();
    prog->program = linkProgram(vs, ps, &log);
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
        prog->alphaTest = glGetUniformLocation(id, "dp_AlphaTest");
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
    if (p.vsVersion != vsConstVersion_ || p.psVersion != psConstVersion_ ||
        (p.fixupVersion != groupVersion_[kGroupViewport] && p.posFixup >= 0))
        flushBatch();  // the held draw keeps the values it was made with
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
    const float alphaFunc = rs_[D3DRS_ALPHATESTENABLE] ? static_cast<float>(rs_[D3DRS_ALPHAFUNC] & 0xF) : 0.0f;
    const float alphaRef = static_cast<float>(rs_[D3DRS_ALPHAREF] & 0xFF);
    if (p.alphaTest >= 0 && (alphaFunc != p.alphaFunc || alphaRef != p.alphaRef)) {
        flushBatch();
        glUniform2f(p.alphaTest, alphaFunc, alphaRef);
        p.alphaFunc = alphaFunc;
        p.alphaRef = alphaRef;
        ++otherGlCalls_;
    }
    if (p.fixupVersion != groupVersion_[kGroupViewport] && p.posFixup >= 0) {
        glUniform4f(p.posFixup, 1.0f / static_cast<float>(viewport_.Width), 1.0f / static_cast<float>(viewport_.Height),
                    caps().clipControl ? 0.0f : 1.0f, 0.0f);
        p.fixupVersion = groupVersion_[kGroupViewport];
        ++otherGlCalls_;
    }
}

}  // namespace dp::gl

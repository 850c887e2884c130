// HLSL -> SPIR-V (glslang) -> GLSL 330 (SPIRV-Cross), and the bridge to
// the GL device's contract: constants flattened into dp_VSConst/dp_PSConst,
// samplers renamed to their stages, varyings matched by semantic under the
// fixed-function names, vertex inputs at the device's attribute locations.
#include "platform/d3dx9/fx_compiler.h"

#include "platform/d3dx9/fx_glslang.h"
#include "platform/d3dx9/fx_lexer.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_glsl.hpp>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

namespace dp::fx {
namespace {

CompileStats gStats;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// --- semantics --------------------------------------------------------------------------------

struct Semantic {
    std::string name; // upper case, without the index
    unsigned index = 0;
};

Semantic splitSemantic(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (s.rfind("SV_", 0) == 0) {
        s = s.substr(3);
        if (s.rfind("TARGET", 0) == 0)
            s = "COLOR" + s.substr(6);
    }
    size_t digits = s.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1])))
        --digits;
    Semantic out;
    out.name = s.substr(0, digits);
    out.index = digits < s.size() ? unsigned(std::stoul(s.substr(digits, 4))) : 0;
    return out;
}

// Vertex input locations of the device (AttribLocation of the fixed-function generator).
int attributeLocation(const Semantic& s) {
    if (s.name == "POSITION" || s.name == "POSITIONT") return s.index == 0 ? 0 : -1;
    if (s.name == "BLENDWEIGHT") return 1;
    if (s.name == "BLENDINDICES") return 2;
    if (s.name == "NORMAL") return 3;
    if (s.name == "PSIZE" || s.name == "BINORMAL") return 4;
    if (s.name == "COLOR") return s.index < 2 ? 5 + int(s.index) : -1;
    if (s.name == "TEXCOORD") return s.index < 8 ? 7 + int(s.index) : -1;
    if (s.name == "TANGENT") return 15;
    return -1;
}

// The varying a semantic travels in between the stages; empty for none.
std::string varyingName(const Semantic& s) {
    if (s.name == "COLOR" && s.index == 0) return "vDiffuse";
    if (s.name == "COLOR" && s.index == 1) return "vSpecular";
    if (s.name == "TEXCOORD" && s.index < 8) return "vTex" + std::to_string(s.index);
    if (s.name == "FOG") return "vFogCoord";
    return "";
}

const char* const kStandardVaryings[] = {"vDiffuse", "vSpecular", "vTex0", "vTex1", "vTex2", "vTex3",
                                         "vTex4",    "vTex5",     "vTex6", "vTex7", "vFogCoord"};

// --- noise, for the tx_1_0 intrinsic glslang does not have ------------------------------------

std::string noiseSource() {
    // Perlin's improved noise with a fixed permutation (a shuffle by a
    // fixed generator, so every build makes the same pattern).
    int perm[256];
    for (int i = 0; i < 256; ++i)
        perm[i] = i;
    uint32_t state = 0x2545F491u;
    for (int i = 255; i > 0; --i) {
        state = state * 1664525u + 1013904223u;
        std::swap(perm[i], perm[(state >> 8) % uint32_t(i + 1)]);
    }
    std::string s = "static const float dp_perm[256] = {";
    for (int i = 0; i < 256; ++i)
        s += std::to_string(perm[i]) + (i < 255 ? "," : "};\n");
    s += "float dp_p(float i) { return dp_perm[int(fmod(i, 256.0))]; }\n"
         "float dp_fade(float t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }\n"
         "float dp_grad(float hf, float3 d) { int h = int(hf) & 15; float u = h < 8 ? d.x : d.y;"
         " float v = h < 4 ? d.y : ((h == 12 || h == 14) ? d.x : d.z);"
         " return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v); }\n"
         "float dp_noise3(float3 P) {\n"
         "  float3 fl = floor(P); float3 c = fmod(fmod(fl, 256.0) + 256.0, 256.0); float3 f = P - fl;\n"
         "  float3 w = float3(dp_fade(f.x), dp_fade(f.y), dp_fade(f.z));\n"
         "  float A = dp_p(c.x) + c.y, AA = dp_p(A) + c.z, AB = dp_p(A + 1.0) + c.z;\n"
         "  float B = dp_p(c.x + 1.0) + c.y, BA = dp_p(B) + c.z, BB = dp_p(B + 1.0) + c.z;\n"
         "  return lerp(lerp(lerp(dp_grad(dp_p(AA), f), dp_grad(dp_p(BA), f - float3(1, 0, 0)), w.x),\n"
         "                   lerp(dp_grad(dp_p(AB), f - float3(0, 1, 0)), dp_grad(dp_p(BB), f - float3(1, 1, 0)), w.x), w.y),\n"
         "              lerp(lerp(dp_grad(dp_p(AA + 1.0), f - float3(0, 0, 1)), dp_grad(dp_p(BA + 1.0), f - float3(1, 0, 1)), w.x),\n"
         "                   lerp(dp_grad(dp_p(AB + 1.0), f - float3(0, 1, 1)), dp_grad(dp_p(BB + 1.0), f - float3(1, 1, 1)), w.x), w.y), w.z);\n"
         "}\n"
         "float dp_noise(float x) { return dp_noise3(float3(x, 0, 0)); }\n"
         "float dp_noise(float2 x) { return dp_noise3(float3(x, 0)); }\n"
         "float dp_noise(float3 x) { return dp_noise3(x); }\n"
         "float dp_noise(float4 x) { return dp_noise3(x.xyz); }\n";
    return s;
}

// Renames calls of the intrinsic noise( to our dp_noise( (glslang crashes on
// it); tokens only, so names that merely contain "noise" stay.
bool replaceNoise(std::string& hlsl) {
    const std::vector<Token> tokens = tokenize(hlsl);
    bool any = false;
    for (size_t i = tokens.size(); i-- > 0;) {
        if (tokens[i].kind == Token::Identifier && tokens[i].text == "noise" && i + 1 < tokens.size() &&
            tokens[i + 1].is("(")) {
            hlsl.replace(tokens[i].begin, tokens[i].end - tokens[i].begin, "dp_noise");
            any = true;
        }
    }
    return any;
}

// --- the generated entry point -------------------------------------------------------------------

struct ParamDecl {
    std::vector<std::string> qualifiers; // in out inout uniform ...
    std::string type, name, arraySuffix, semantic;
    bool isUniform() const { return std::find(qualifiers.begin(), qualifiers.end(), "uniform") != qualifiers.end(); }
};

bool parseSignature(const std::string& sig, std::string& returnType, std::string& name,
                    std::vector<ParamDecl>& params, std::string& returnSemantic) {
    const std::vector<Token> t = tokenize(sig);
    size_t open = 0;
    while (open < t.size() && !t[open].is("("))
        ++open;
    if (open < 2 || open >= t.size())
        return false;
    name = t[open - 1].text;
    returnType = sig.substr(0, t[open - 1].begin);
    size_t i = open + 1;
    while (i < t.size() && !t[i].is(")")) {
        // One parameter: up to ',' or ')' at depth 0.
        size_t end = i;
        int depth = 0;
        while (end < t.size() && t[end].kind != Token::End && !(depth == 0 && (t[end].is(",") || t[end].is(")")))) {
            if (t[end].is("(") || t[end].is("<") || t[end].is("["))
                ++depth;
            if (t[end].is(")") || t[end].is(">") || t[end].is("]"))
                --depth;
            ++end;
        }
        if (end >= t.size() || t[end].kind == Token::End)
            return false;
        ParamDecl p;
        size_t k = i;
        static const std::set<std::string> quals = {"in", "out", "inout", "uniform", "const", "linear", "centroid",
                                                    "nointerpolation", "noperspective", "sample"};
        while (k < end && quals.count(t[k].text))
            p.qualifiers.push_back(t[k++].text);
        if (k >= end || t[k].kind != Token::Identifier)
            return false;
        size_t typeEnd = k + 1;
        if (typeEnd < end && t[typeEnd].is("<")) {
            while (typeEnd < end && !t[typeEnd].is(">"))
                ++typeEnd;
            ++typeEnd;
        }
        if (typeEnd > end)
            return false;
        p.type = sig.substr(t[k].begin, t[typeEnd - 1].end - t[k].begin);
        k = typeEnd;
        if (k < end && t[k].kind == Token::Identifier)
            p.name = t[k++].text;
        if (k < end && t[k].is("[")) {
            const size_t b = t[k].begin;
            while (k < end && !t[k].is("]"))
                ++k;
            if (k >= end)
                return false;
            p.arraySuffix = sig.substr(b, t[k].end - b);
            ++k;
        }
        if (k < end && t[k].is(":") && k + 1 < end)
            p.semantic = t[k + 1].text;
        params.push_back(std::move(p));
        i = t[end].is(",") ? end + 1 : end;
    }
    if (i >= t.size())
        return false;
    ++i;
    if (i + 1 < t.size() && t[i].is(":") && t[i + 1].kind == Token::Identifier)
        returnSemantic = t[i + 1].text;
    return true;
}

// The wrapper named dp_entry: every varying parameter gets a name, the
// compile's arguments are bound to the uniform parameters in order.
bool generateEntry(const FunctionInfo& f, const std::vector<std::string>& args, std::string& out, std::string& error) {
    std::string returnType, name, returnSemantic;
    std::vector<ParamDecl> params;
    if (!parseSignature(f.signature, returnType, name, params, returnSemantic)) {
        error = "cannot read the parameters of " + f.name;
        return false;
    }
    // Arguments go to the uniform parameters, then to any without a semantic.
    std::vector<int> bound(params.size(), -1);
    size_t next = 0;
    for (size_t i = 0; i < params.size() && next < args.size(); ++i)
        if (params[i].isUniform())
            bound[i] = int(next++);
    for (size_t i = 0; i < params.size() && next < args.size(); ++i)
        if (bound[i] < 0 && params[i].semantic.empty())
            bound[i] = int(next++);
    if (next < args.size()) {
        error = f.name + " takes fewer uniform parameters than the " + std::to_string(args.size()) +
                " arguments given";
        return false;
    }
    std::string decl, call;
    for (size_t i = 0; i < params.size(); ++i) {
        if (!call.empty())
            call += ", ";
        if (bound[i] >= 0) {
            call += "(" + args[size_t(bound[i])] + ")";
            continue;
        }
        const std::string pname = "dp_a" + std::to_string(i);
        if (!decl.empty())
            decl += ", ";
        for (const std::string& q : params[i].qualifiers)
            decl += q + " ";
        decl += params[i].type + " " + pname + params[i].arraySuffix;
        if (!params[i].semantic.empty())
            decl += " : " + params[i].semantic;
        call += pname;
    }
    const bool isVoid = returnType.find("void") != std::string::npos;
    out = "\n#line " + std::to_string(f.line) + "\n" + returnType + " dp_entry(" + decl + ")" +
          (returnSemantic.empty() ? "" : " : " + returnSemantic) + " { " + (isVoid ? "" : "return ") + f.name + "(" +
          call + "); }\n";
    return true;
}

// --- GLSL text surgery -----------------------------------------------------------------------------

// vec4 of any float/int vector: short writes padded with (0, 0, 0, 1).
std::string padded(const std::string& expr, unsigned size) {
    switch (size) {
    case 1: return "vec4(float(" + expr + "), 0.0, 0.0, 1.0)";
    case 2: return "vec4(vec2(" + expr + "), 0.0, 1.0)";
    case 3: return "vec4(vec3(" + expr + "), 1.0)";
    default: return "vec4(" + expr + ")";
    }
}

// Turns the stage-interface declaration of `name` ("out vec2 name;" with
// any layout) into a plain global, so that our main can copy it.
void demoteInterfaceVariable(std::string& glsl, const std::string& name) {
    const std::string tail = " " + name + ";";
    for (size_t pos = glsl.find(tail); pos != std::string::npos; pos = glsl.find(tail, pos + 1)) {
        const size_t lineBegin = glsl.rfind('\n', pos) == std::string::npos ? 0 : glsl.rfind('\n', pos) + 1;
        // The type is the word before the name; "in" or "out" the one before it.
        const size_t typeBegin = glsl.rfind(' ', pos - 1);
        if (typeBegin == std::string::npos || typeBegin < lineBegin)
            continue;
        const std::string head = glsl.substr(lineBegin, typeBegin - lineBegin);
        const bool isInterface = head == "in" || head == "out" || (head.size() > 3 && (head.compare(head.size() - 3, 3, " in") == 0 ||
                                                                                    head.compare(head.size() - 4, 4, " out") == 0));
        if (!isInterface)
            continue;
        glsl.erase(lineBegin, typeBegin + 1 - lineBegin);
        return;
    }
}

// Renames every whole-word occurrence of `from`.
void renameIdentifier(std::string& text, const std::string& from, const std::string& to) {
    auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos)) {
        const bool startOk = pos == 0 || !wordChar(text[pos - 1]);
        const bool endOk = pos + from.size() >= text.size() || !wordChar(text[pos + from.size()]);
        if (startOk && endOk) {
            text.replace(pos, from.size(), to);
            pos += to.size();
        } else {
            pos += from.size();
        }
    }
}

int profileMajor(const std::string& profile) {
    const size_t u = profile.find('_');
    return u != std::string::npos && u + 1 < profile.size() ? profile[u + 1] - '0' : 2;
}

struct Cache {
    std::unordered_map<std::string, CompiledShader> entries;
};
Cache& cache() {
    static Cache c;
    return c;
}

CompiledShader compileGenerated(const std::string& source, const std::string& profile, bool vertex,
                                const std::string& resourceName, const std::map<std::string, int>& samplerRegisters,
                                const std::set<std::string>& rowMajor, bool textureShader) {
    CompiledShader result;
    result.vertex = vertex;
    ensureGlslangInitialised();
    const auto t0 = std::chrono::steady_clock::now();
    const EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(stage);
    const char* text = source.c_str();
    const int length = static_cast<int>(source.size());
    const char* name = resourceName.c_str();
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    shader.setEntryPoint("dp_entry");
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setAutoMapLocations(true);
    shader.setAutoMapBindings(true);
    const auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgSpvRules);
    glslang::TProgram program;
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        result.errors = shader.getInfoLog();
        return result;
    }
    program.addShader(&shader);
    if (!program.link(messages) || !program.mapIO()) {
        result.errors = resourceName + ": " + program.getInfoLog();
        return result;
    }
    std::vector<uint32_t> spirv;
    glslang::SpvOptions options;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &options);
    gStats.glslangSeconds += secondsSince(t0);

    const auto t1 = std::chrono::steady_clock::now();
    try {
        spirv_cross::CompilerGLSL cross(std::move(spirv));
        spirv_cross::ShaderResources res = cross.get_shader_resources();
        const std::string constName = vertex ? "dp_VSConst" : "dp_PSConst";
        const unsigned constCount = vertex ? 256 : 224;
        // Parameters: the $Global block, flattened to vec4 registers.
        for (const auto& ubo : res.uniform_buffers) {
            const spirv_cross::SPIRType& type = cross.get_type(ubo.base_type_id);
            // Only what the shader reads gets registers: glslang puts every
            // global in the block, and sending unread values per draw costs.
            std::set<uint32_t> used;
            for (const spirv_cross::BufferRange& r : cross.get_active_buffer_ranges(ubo.id))
                used.insert(r.index);
            for (uint32_t i = 0; i < type.member_types.size(); ++i) {
                if (!used.count(i))
                    continue;
                ConstantBinding b;
                b.parameter = cross.get_member_name(ubo.base_type_id, i);
                const uint32_t offset = cross.type_struct_member_offset(type, i);
                const size_t size = cross.get_declared_struct_member_size(type, i);
                b.reg = offset / 16;
                b.component = (offset % 16) / 4;
                b.registers = unsigned((size + 15) / 16);
                // HLSL's default column_major shows in SPIR-V as RowMajor.
                b.columnMajor = cross.has_member_decoration(ubo.base_type_id, i, spv::DecorationRowMajor) &&
                                !rowMajor.count(b.parameter);
                if (b.reg + b.registers > constCount) {
                    result.errors = resourceName + ": parameter '" + b.parameter + "' needs registers past c" +
                                    std::to_string(constCount - 1);
                    return result;
                }
                result.constants.push_back(b);
            }
            cross.flatten_buffer_block(ubo.id);
        }
        // Samplers: the stage of register(sN), else the lowest free one.
        std::set<unsigned> used;
        for (const auto& s : res.sampled_images) {
            const auto it = samplerRegisters.find(s.name);
            if (it != samplerRegisters.end() && it->second >= 0)
                used.insert(unsigned(it->second));
        }
        for (const auto& s : res.sampled_images) {
            const auto it = samplerRegisters.find(s.name);
            unsigned stageIndex = 0;
            if (it != samplerRegisters.end() && it->second >= 0) {
                stageIndex = unsigned(it->second);
            } else {
                while (used.count(stageIndex))
                    ++stageIndex;
                used.insert(stageIndex);
            }
            if (stageIndex > 15) {
                result.errors = resourceName + ": sampler '" + s.name + "' needs a stage past 15";
                return result;
            }
            result.samplers.push_back({s.name, stageIndex});
            cross.set_name(s.id, "dp_Sampler" + std::to_string(stageIndex));
        }
        // Stage interface.
        struct Copy {
            std::string var;
            std::string target; // varying or built-in
            unsigned size;
            Semantic sem;
        };
        std::vector<Copy> inputs, outputs;
        int n = 0;
        for (const auto& r : res.stage_inputs) {
            const Semantic sem = splitSemantic(cross.get_decoration_string(r.id, spv::DecorationHlslSemanticGOOGLE));
            const spirv_cross::SPIRType& t = cross.get_type(r.type_id);
            const std::string var = "dp_in" + std::to_string(n++);
            cross.set_name(r.id, var);
            if (vertex) {
                const int loc = attributeLocation(sem);
                if (loc < 0) {
                    result.errors = resourceName + ": vertex input semantic " + sem.name +
                                    std::to_string(sem.index) + " is not supported";
                    return result;
                }
                cross.set_decoration(r.id, spv::DecorationLocation, uint32_t(loc));
            } else {
                cross.unset_decoration(r.id, spv::DecorationLocation);
                inputs.push_back({var, "", t.vecsize, sem});
            }
        }
        n = 0;
        for (const auto& r : res.stage_outputs) {
            const Semantic sem = splitSemantic(cross.get_decoration_string(r.id, spv::DecorationHlslSemanticGOOGLE));
            const spirv_cross::SPIRType& t = cross.get_type(r.type_id);
            const std::string var = "dp_out" + std::to_string(n++);
            cross.set_name(r.id, var);
            cross.unset_decoration(r.id, spv::DecorationLocation);
            outputs.push_back({var, "", t.vecsize, sem});
        }
        spirv_cross::CompilerGLSL::Options glslOptions;
        glslOptions.version = 330;
        glslOptions.es = false;
        glslOptions.enable_420pack_extension = false;
        cross.set_common_options(glslOptions);
        std::string glsl = cross.compile();
        gStats.crossSeconds += secondsSince(t1);

        // SPIRV-Cross names the flattened array after the block's type.
        renameIdentifier(glsl, "_Global", constName);
        // Constant files at their full size, whatever the shader reads.
        const std::string declPrefix = "uniform vec4 " + constName + "[";
        const size_t at = glsl.find(declPrefix);
        if (at != std::string::npos) {
            const size_t close = glsl.find("];", at);
            if (close != std::string::npos)
                glsl.replace(at, close - at + 2, declPrefix + std::to_string(constCount) + "];");
        }
        for (const Copy& c : inputs)
            demoteInterfaceVariable(glsl, c.var);
        for (const Copy& c : outputs)
            demoteInterfaceVariable(glsl, c.var);
        const size_t mainAt = glsl.find("void main()");
        if (mainAt == std::string::npos) {
            result.errors = resourceName + ": no main in the translated shader";
            return result;
        }
        glsl.replace(mainAt, 11, "void dp_stage_main()");
        std::string main;
        const bool clampColours = profileMajor(profile) < 3;
        if (vertex) {
            std::set<std::string> written;
            std::string body;
            for (const Copy& c : outputs) {
                if (c.sem.name == "POSITION" && c.sem.index == 0) {
                    body += "    gl_Position = " + padded(c.var, c.size) + ";\n";
                } else if (c.sem.name == "PSIZE") {
                    body += "    gl_PointSize = float(" + c.var + (c.size > 1 ? ".x" : "") + ");\n";
                } else {
                    std::string v = varyingName(c.sem);
                    if (v.empty())
                        v = "vSem_" + c.sem.name + std::to_string(c.sem.index);
                    if (!written.insert(v).second)
                        continue;
                    std::string value = padded(c.var, c.size);
                    if (clampColours && c.sem.name == "COLOR")
                        value = "clamp(" + value + ", 0.0, 1.0)";
                    body += "    " + v + " = " + value + ";\n";
                    if (std::find(std::begin(kStandardVaryings), std::end(kStandardVaryings), v) ==
                        std::end(kStandardVaryings))
                        main += "out vec4 " + v + ";\n";
                }
            }
            for (const char* v : kStandardVaryings) {
                main += std::string("out vec4 ") + v + ";\n";
                if (!written.count(v))
                    body += std::string("    ") + v + " = vec4(" +
                            (std::string(v) == "vDiffuse" ? "1.0" : "0.0, 0.0, 0.0, 1.0") + ");\n";
            }
            main += "void main()\n{\n    dp_stage_main();\n" + body + "}\n";
        } else {
            std::string before, after;
            std::set<std::string> declared;
            for (const Copy& c : inputs) {
                const std::string type = c.size == 1 ? "float" : "vec" + std::to_string(c.size);
                std::string feed;
                if (textureShader && (c.sem.name == "POSITION" || c.sem.name == "PSIZE")) {
                    // A texture shader's texel centre and texel size, from the fill's quad.
                    feed = c.sem.name == "POSITION" ? "vTex0" : "vTex1";
                    if (declared.insert(feed).second)
                        main += "in vec4 " + feed + ";\n";
                } else if (c.sem.name == "VPOS" || (c.sem.name == "POSITION" && c.sem.index == 0)) {
                    // Direct3D pixel coordinates: integers at pixel centres, top row 0.
                    feed = "vec4(gl_FragCoord.xy - 0.5, 0.0, 0.0)";
                } else if (c.sem.name == "VFACE") {
                    feed = "vec4(gl_FrontFacing ? 1.0 : -1.0)";
                } else {
                    std::string v = varyingName(c.sem);
                    if (v.empty())
                        v = "vSem_" + c.sem.name + std::to_string(c.sem.index);
                    if (declared.insert(v).second)
                        main += "in vec4 " + v + ";\n";
                    feed = v;
                }
                const std::string swizzle = c.size == 1 ? ".x" : c.size == 2 ? ".xy" : c.size == 3 ? ".xyz" : "";
                before += "    " + c.var + " = " + type + "(" + feed + swizzle + ");\n";
            }
            bool colour = false;
            for (const Copy& c : outputs) {
                if (c.sem.name == "COLOR" && c.sem.index == 0) {
                    after += "    fragColor = " + padded(c.var, c.size) + ";\n";
                    colour = true;
                } else if (c.sem.name == "DEPTH") {
                    after += "    gl_FragDepth = float(" + c.var + (c.size > 1 ? ".x" : "") + ");\n";
                }
            }
            if (!colour)
                after += "    fragColor = vec4(0.0);\n";
            main += "out vec4 fragColor;\nvoid main()\n{\n" + before + "    dp_stage_main();\n" + after + "}\n";
        }
        glsl += "\n" + main;
        result.glsl = std::move(glsl);
        result.ok = true;
    } catch (const std::exception& e) {
        result.errors = resourceName + ": cannot translate the shader: " + e.what();
    }
    return result;
}

CompiledShader cachedCompile(const std::string& source, const std::string& profile, bool vertex,
                             const std::string& resourceName, const std::map<std::string, int>& samplerRegisters,
                             const std::set<std::string>& rowMajor, bool textureShader) {
    std::string key = std::string(textureShader ? "tx" : "") + profile + '\n' + resourceName + '\n';
    for (const auto& [n, r] : samplerRegisters)
        key += n + "=" + std::to_string(r) + ";";
    for (const std::string& r : rowMajor)
        key += r + ";";
    key += '\n' + source;
    auto& entries = cache().entries;
    const auto it = entries.find(key);
    if (it != entries.end()) {
        ++gStats.cacheHits;
        return it->second;
    }
    ++gStats.compiles;
    CompiledShader c = compileGenerated(source, profile, vertex, resourceName, samplerRegisters, rowMajor, textureShader);
    entries.emplace(std::move(key), c);
    return c;
}

bool supportedProfile(const std::string& p) {
    static const std::set<std::string> known = {"vs_1_1", "vs_2_0", "vs_2_a", "vs_2_sw", "vs_3_0", "ps_1_1",
                                                "ps_1_2", "ps_1_3", "ps_1_4", "ps_2_0", "ps_2_a", "ps_2_b",
                                                "ps_2_sw", "ps_3_0", "tx_1_0"};
    std::string l = p;
    for (char& c : l)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return known.count(l) != 0;
}

} // namespace

CompiledShader compileShader(const EffectDesc& desc, size_t index, const std::string& resourceName,
                             bool textureShader) {
    CompiledShader result;
    if (index >= desc.shaders.size())
        return result;
    const ShaderRef& ref = desc.shaders[index];
    result.vertex = ref.vertex();
    auto fail = [&](const std::string& what) {
        result.errors = resourceName + "(" + std::to_string(ref.line) + "): " + what;
        return result;
    };
    if (ref.isAsm)
        return fail("asm shaders are not supported");
    if (!supportedProfile(ref.profile))
        return fail("unknown shader profile '" + ref.profile + "'");
    const FunctionInfo* f = nullptr;
    for (const FunctionInfo& fi : desc.functions)
        if (fi.name == ref.function)
            f = &fi;
    if (!f)
        return fail("no function '" + ref.function + "' for " + ref.profile);
    std::string entry, error;
    if (!generateEntry(*f, ref.args, entry, error))
        return fail(error);
    std::string hlsl = desc.hlsl;
    std::string prefix;
    if (replaceNoise(hlsl) || entry.find("noise(") != std::string::npos)
        prefix = noiseSource() + "#line 1\n";
    std::map<std::string, int> samplerRegisters;
    std::set<std::string> rowMajor;
    for (const Parameter& p : desc.parameters) {
        if (p.cls == ParamClass::Sampler)
            samplerRegisters[p.name] = p.reg;
        if (p.rowMajor)
            rowMajor.insert(p.name);
    }
    CompiledShader c = cachedCompile(prefix + hlsl + entry, ref.profile, result.vertex, resourceName,
                                     samplerRegisters, rowMajor, textureShader);
    return c;
}

CompiledShader compileFunction(const std::string& hlsl, const std::string& function, const std::string& profile,
                               const std::string& resourceName) {
    EffectDesc desc;
    std::string error;
    std::string pre;
    CompiledShader result;
    if (!preprocessEffect(hlsl, resourceName, pre, error) || !parseEffect(pre, resourceName, desc, error)) {
        result.errors = error;
        return result;
    }
    desc.shaders.push_back({profile, function, {}, false, 1});
    result = compileShader(desc, desc.shaders.size() - 1, resourceName, true);
    for (const ConstantBinding& b : result.constants) {
        const auto p = std::find_if(desc.parameters.begin(), desc.parameters.end(),
                                    [&](const Parameter& q) { return q.name == b.parameter; });
        if (p == desc.parameters.end() || p->defaults.empty() || p->elements > 0)
            continue;
        std::vector<float>& r = result.defaultRegisters;
        r.resize(std::max(r.size(), size_t(b.reg + b.registers) * 4), 0.0f);
        auto value = [&](unsigned row, unsigned col) {
            const size_t i = size_t(row) * p->columns + col;
            return i < p->defaults.size() ? p->defaults[i] : 0.0f;
        };
        if (p->rows > 1) {
            // One register per column (the default packing) or per row.
            const unsigned count = b.columnMajor ? p->columns : p->rows;
            for (unsigned k = 0; k < count && k < b.registers; ++k)
                for (unsigned j = 0; j < 4; ++j) {
                    const bool inside = b.columnMajor ? j < p->rows : j < p->columns;
                    r[(b.reg + k) * 4 + j] = inside ? (b.columnMajor ? value(j, k) : value(k, j)) : 0.0f;
                }
        } else {
            for (unsigned j = 0; j < p->columns && b.component + j < 4; ++j)
                r[b.reg * 4 + b.component + j] = value(0, j);
        }
    }
    return result;
}

CompileStats compileStats() { return gStats; }

} // namespace dp::fx

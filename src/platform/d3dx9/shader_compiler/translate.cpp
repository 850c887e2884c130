// HLSL -> SPIR-V (glslang) -> GLSL 330 (SPIRV-Cross), and the bridge to
// the GL device's contract: constants flattened into dp_VSConst/dp_PSConst,
// samplers renamed to their stages, varyings matched by semantic under the
// fixed-function names, vertex inputs at the device's attribute locations.
// Runs only inside the compiler process: glslang is not made to survive
// hostile input, and a crash here must not reach the player.
#include "platform/d3dx9/shader_compiler/translate.h"

#include "platform/d3dx9/fx_glslang.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_glsl.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <map>
#include <set>

namespace dp::fx {
namespace {

// CPU time of the whole process rather than wall-clock time, so time spent blocked does not count
// towards the compile times.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// --- semantics --------------------------------------------------------------------------------

struct Semantic {
    std::string name; // upper case, without the index
    unsigned index = 0;
};

// Upper-cases, drops an SV_ prefix, renames TARGETn to COLORn and splits trailing digits off as
// the index: "sv_Target1" becomes COLOR with index 1, "TEXCOORD" gets index 0.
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
    // At most four digits go to stoul, so the index cannot overflow: "TEXCOORD12345" gives index
    // 1234.
    out.index = digits < s.size() ? unsigned(std::stoul(s.substr(digits, 4))) : 0;
    return out;
}

// Vertex input locations of the device (AttribLocation of the fixed-function generator).
int attributeLocation(const Semantic& s) {
    // Only POSITION, COLOR and TEXCOORD look at the index: COLOR1 gives 6, TEXCOORD3 gives 10,
    // POSITION1 or COLOR2 give -1, which translate reports as unsupported.
    if (s.name == "POSITION" || s.name == "POSITIONT") return s.index == 0 ? 0 : -1;
    if (s.name == "BLENDWEIGHT") return 1;
    if (s.name == "BLENDINDICES") return 2;
    if (s.name == "NORMAL") return 3;
    // PSIZE and BINORMAL share location 4.
    if (s.name == "PSIZE" || s.name == "BINORMAL") return 4;
    if (s.name == "COLOR") return s.index < 2 ? 5 + int(s.index) : -1;
    if (s.name == "TEXCOORD") return s.index < 8 ? 7 + int(s.index) : -1;
    if (s.name == "TANGENT") return 15;
    return -1;
}

// The varying a semantic travels in between the stages; empty for none.
std::string varyingName(const Semantic& s) {
    // FOG maps to vFogCoord whatever its index; semantics with no varying here get a vSem_ name in
    // translate.
    if (s.name == "COLOR" && s.index == 0) return "vDiffuse";
    if (s.name == "COLOR" && s.index == 1) return "vSpecular";
    if (s.name == "TEXCOORD" && s.index < 8) return "vTex" + std::to_string(s.index);
    if (s.name == "FOG") return "vFogCoord";
    return "";
}

// Every vertex shader declares all of these and writes defaults to those it leaves unwritten, so
// the fragment side can read any of them.
const char* const kStandardVaryings[] = {"vDiffuse", "vSpecular", "vTex0", "vTex1", "vTex2", "vTex3",
                                         "vTex4",    "vTex5",     "vTex6", "vTex7", "vFogCoord"};

// --- GLSL text surgery -----------------------------------------------------------------------------

// vec4 of any float/int vector: short writes padded with (0, 0, 0, 1).
std::string padded(const std::string& expr, unsigned size) {
    // float2 uv becomes vec4(vec2(uv), 0.0, 1.0); sizes of 4 or more only pass through vec4(...).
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
    // Finds " name;" and checks the words on that line before the type: exactly "in" or "out", or
    // ending in " in" or " out" as after a layout(...). Erasing from the line start up to the type
    // leaves "vec2 dp_out0;". Only the first matching line is changed.
    const std::string tail = " " + name + ";";
    for (size_t pos = glsl.find(tail); pos != std::string::npos; pos = glsl.find(tail, pos + 1)) {
        const size_t lineBegin = glsl.rfind('\n', pos) == std::string::npos ? 0 : glsl.rfind('\n', pos) + 1;
        // The type is the word before the name; "in" or "out" the one before it.
        const size_t typeBegin = glsl.rfind(' ', pos - 1);
        if (typeBegin == std::string::npos || typeBegin < lineBegin)
            continue;
        const std::string head = glsl.substr(lineBegin, typeBegin - lineBegin);
        // A line whose head is something else, such as "uniform", is skipped and the search goes
        // on.
        const bool isInterface = head == "in" || head == "out" || (head.size() > 3 && (head.compare(head.size() - 3, 3, " in") == 0 ||
                                                                                    head.compare(head.size() - 4, 4, " out") == 0));
        if (!isInterface)
            continue;
        // Removes the qualifiers and the space after them, keeping the type and the name.
        glsl.erase(lineBegin, typeBegin + 1 - lineBegin);
        return;
    }
}

// Renames every whole-word occurrence of `from`.
void renameIdentifier(std::string& text, const std::string& from, const std::string& to) {
    auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // A match inside a longer identifier, such as from followed by a letter, digit or underscore,
    // is left alone.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos)) {
        const bool startOk = pos == 0 || !wordChar(text[pos - 1]);
        const bool endOk = pos + from.size() >= text.size() || !wordChar(text[pos + from.size()]);
        if (startOk && endOk) {
            text.replace(pos, from.size(), to);
            // Searching again after the replacement keeps a `to` that contains `from` from being
            // renamed again.
            pos += to.size();
        } else {
            pos += from.size();
        }
    }
}

// The digit after the first underscore: "ps_2_0" gives 2, "vs_3_0" gives 3; a profile with no
// underscore counts as 2.
int profileMajor(const std::string& profile) {
    const size_t u = profile.find('_');
    return u != std::string::npos && u + 1 < profile.size() ? profile[u + 1] - '0' : 2;
}

} // namespace

// Two timed phases: glslang parses, links and emits SPIR-V; SPIRV-Cross then assigns constant
// registers, sampler stages and interface names, and emits GLSL, which is patched as text and
// given a generated main. Every failure returns with ok false and errors set; times accumulate
// across calls.
CompiledShader translate(const ShaderRequest& q, TranslateTimes& times) {
    const std::string& source = q.source;
    const std::string& profile = q.profile;
    const bool vertex = q.vertex;
    const std::string& resourceName = q.resourceName;
    const std::map<std::string, int>& samplerRegisters = q.samplerRegisters;
    const std::set<std::string>& rowMajor = q.rowMajor;
    const bool textureShader = q.textureShader;
    CompiledShader result;
    result.vertex = vertex;
    // glslang needs its process-wide set-up done before any TShader is used.
    ensureGlslangInitialised();
    const double t0 = cpuSeconds();
    const EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(stage);
    const char* text = source.c_str();
    const int length = static_cast<int>(source.size());
    const char* name = resourceName.c_str();
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    // The HLSL source must define dp_entry; it becomes the SPIR-V entry point.
    shader.setEntryPoint("dp_entry");
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setAutoMapLocations(true);
    shader.setAutoMapBindings(true);
    // DX9 compatibility so that sm2/sm3 HLSL, such as sampler2D and tex2D, parses.
    const auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgSpvRules);
    glslang::TProgram program;
    // A parse failure returns the info log as it is; ok stays false.
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        result.errors = shader.getInfoLog();
        return result;
    }
    program.addShader(&shader);
    // mapIO assigns the locations and bindings that setAutoMap asked for; without them the SPIR-V
    // would lack decorations.
    if (!program.link(messages) || !program.mapIO()) {
        result.errors = resourceName + ": " + program.getInfoLog();
        return result;
    }
    std::vector<uint32_t> spirv;
    glslang::SpvOptions options;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &options);
    // Added to, not set: one message's shaders share one TranslateTimes.
    times.glslang += cpuSeconds() - t0;

    const double t1 = cpuSeconds();
    // SPIRV-Cross reports failures by throwing; the catch at the end turns them into errors.
    try {
        spirv_cross::CompilerGLSL cross(std::move(spirv));
        spirv_cross::ShaderResources res = cross.get_shader_resources();
        const std::string constName = vertex ? "dp_VSConst" : "dp_PSConst";
        // The vertex stage gets 256 vec4 registers, the pixel stage 224.
        const unsigned constCount = vertex ? 256 : 224;
        // Parameters: the $Global block, flattened to vec4 registers.
        for (const auto& ubo : res.uniform_buffers) {
            const spirv_cross::SPIRType& type = cross.get_type(ubo.base_type_id);
            // Only what the shader reads gets registers: glslang puts every
            // global in the block, and sending unread values per draw costs.
            std::set<uint32_t> used;
            // The active buffer ranges list the member indices the shader reads.
            for (const spirv_cross::BufferRange& r : cross.get_active_buffer_ranges(ubo.id))
                used.insert(r.index);
            for (uint32_t i = 0; i < type.member_types.size(); ++i) {
                if (!used.count(i))
                    continue;
                ConstantBinding b;
                b.parameter = cross.get_member_name(ubo.base_type_id, i);
                const uint32_t offset = cross.type_struct_member_offset(type, i);
                const size_t size = cross.get_declared_struct_member_size(type, i);
                // Member offset 52 gives register 3, component 1; a 64-byte float4x4 needs 4
                // registers.
                b.reg = offset / 16;
                b.component = (offset % 16) / 4;
                b.registers = unsigned((size + 15) / 16);
                // HLSL's default column_major shows in SPIR-V as RowMajor.
                b.columnMajor = cross.has_member_decoration(ubo.base_type_id, i, spv::DecorationRowMajor) &&
                                !rowMajor.count(b.parameter);
                // With 224 registers, a parameter at c222 needing 4 reaches c225 and fails, naming
                // c223 as the last.
                if (b.reg + b.registers > constCount) {
                    result.errors = resourceName + ": parameter '" + b.parameter + "' needs registers past c" +
                                    std::to_string(constCount - 1);
                    return result;
                }
                result.constants.push_back(b);
            }
            // Flattened after the offsets are read, turning the block into one vec4 array.
            cross.flatten_buffer_block(ubo.id);
        }
        // Samplers: the stage of register(sN), else the lowest free one.
        std::set<unsigned> used;
        // A first pass reserves every explicit register so automatic stages never take one: A at
        // s1, then B and C unassigned get 0 and 2.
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
                // Lowest stage not yet used, reserved at once so the next automatic sampler moves
                // on.
                while (used.count(stageIndex))
                    ++stageIndex;
                used.insert(stageIndex);
            }
            // Sixteen stages, 0 to 15; automatic numbering can pass 15 once all are taken.
            if (stageIndex > 15) {
                result.errors = resourceName + ": sampler '" + s.name + "' needs a stage past 15";
                return result;
            }
            result.samplers.push_back({s.name, stageIndex});
            // The GLSL names the sampler only by its stage, as dp_SamplerN.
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
        // Inputs are renamed dp_in0, dp_in1, ... in reflection order so the text surgery below can
        // find them.
        for (const auto& r : res.stage_inputs) {
            const Semantic sem = splitSemantic(cross.get_decoration_string(r.id, spv::DecorationHlslSemanticGOOGLE));
            const spirv_cross::SPIRType& t = cross.get_type(r.type_id);
            const std::string var = "dp_in" + std::to_string(n++);
            cross.set_name(r.id, var);
            if (vertex) {
                // Vertex inputs are fixed to the device's attribute locations; a semantic without
                // one fails the shader.
                const int loc = attributeLocation(sem);
                if (loc < 0) {
                    result.errors = resourceName + ": vertex input semantic " + sem.name +
                                    std::to_string(sem.index) + " is not supported";
                    return result;
                }
                cross.set_decoration(r.id, spv::DecorationLocation, uint32_t(loc));
            } else {
                // Fragment inputs lose their locations; the generated main fills them from the
                // varyings.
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
            // All outputs are demoted to globals and copied to varyings or built-ins by the
            // generated main.
            cross.unset_decoration(r.id, spv::DecorationLocation);
            outputs.push_back({var, "", t.vecsize, sem});
        }
        spirv_cross::CompilerGLSL::Options glslOptions;
        glslOptions.version = 330;
        glslOptions.es = false;
        // GLSL 330 without the 420pack extension, so no binding layouts appear in the text.
        glslOptions.enable_420pack_extension = false;
        cross.set_common_options(glslOptions);
        std::string glsl = cross.compile();
        times.cross += cpuSeconds() - t1;

        // SPIRV-Cross names the flattened array after the block's type.
        renameIdentifier(glsl, "_Global", constName);
        // Constant files at their full size, whatever the shader reads.
        const std::string declPrefix = "uniform vec4 " + constName + "[";
        // The array is redeclared at full size: "uniform vec4 dp_PSConst[12];" becomes [224].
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
        // The translated main becomes dp_stage_main, which the generated main calls between the
        // copies.
        const size_t mainAt = glsl.find("void main()");
        if (mainAt == std::string::npos) {
            result.errors = resourceName + ": no main in the translated shader";
            return result;
        }
        glsl.replace(mainAt, 11, "void dp_stage_main()");
        std::string main;
        // Below shader model 3 colour outputs are clamped to 0..1; "ps_2_0" clamps, "vs_3_0" does
        // not.
        const bool clampColours = profileMajor(profile) < 3;
        if (vertex) {
            std::set<std::string> written;
            std::string body;
            for (const Copy& c : outputs) {
                // POSITION0 goes to gl_Position and PSIZE to gl_PointSize; the rest go to
                // varyings.
                if (c.sem.name == "POSITION" && c.sem.index == 0) {
                    body += "    gl_Position = " + padded(c.var, c.size) + ";\n";
                } else if (c.sem.name == "PSIZE") {
                    body += "    gl_PointSize = float(" + c.var + (c.size > 1 ? ".x" : "") + ");\n";
                } else {
                    std::string v = varyingName(c.sem);
                    if (v.empty())
                        v = "vSem_" + c.sem.name + std::to_string(c.sem.index);
                    // When two outputs map to one varying, the first written wins and later ones
                    // are dropped.
                    if (!written.insert(v).second)
                        continue;
                    std::string value = padded(c.var, c.size);
                    if (clampColours && c.sem.name == "COLOR")
                        value = "clamp(" + value + ", 0.0, 1.0)";
                    body += "    " + v + " = " + value + ";\n";
                    // Non-standard varyings are declared here; the standard ones are declared once
                    // in the loop below.
                    if (std::find(std::begin(kStandardVaryings), std::end(kStandardVaryings), v) ==
                        std::end(kStandardVaryings))
                        main += "out vec4 " + v + ";\n";
                }
            }
            for (const char* v : kStandardVaryings) {
                main += std::string("out vec4 ") + v + ";\n";
                // Unwritten standard varyings get defaults: vDiffuse opaque white, the others (0,
                // 0, 0, 1).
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
                // In a texture shader POSITION and PSIZE come from vTex0 and vTex1. Otherwise VPOS
                // and POSITION0 read gl_FragCoord shifted by half a pixel, so the centre of pixel
                // (0, 0) at (0.5, 0.5) reads (0, 0).
                if (textureShader && (c.sem.name == "POSITION" || c.sem.name == "PSIZE")) {
                    // A texture shader's texel centre and texel size, from the fill's quad.
                    feed = c.sem.name == "POSITION" ? "vTex0" : "vTex1";
                    if (declared.insert(feed).second)
                        main += "in vec4 " + feed + ";\n";
                } else if (c.sem.name == "VPOS" || (c.sem.name == "POSITION" && c.sem.index == 0)) {
                    // Direct3D pixel coordinates: integers at pixel centres, top row 0.
                    feed = "vec4(gl_FragCoord.xy - 0.5, 0.0, 0.0)";
                } else if (c.sem.name == "VFACE") {
                    // VFACE is 1 for front faces and -1 for back faces.
                    feed = "vec4(gl_FrontFacing ? 1.0 : -1.0)";
                } else {
                    std::string v = varyingName(c.sem);
                    if (v.empty())
                        v = "vSem_" + c.sem.name + std::to_string(c.sem.index);
                    if (declared.insert(v).second)
                        main += "in vec4 " + v + ";\n";
                    feed = v;
                }
                // The swizzle narrows the vec4 source to the input's size, so a float2 reads .xy.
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
            // Without a COLOR0 output the fragment is written as transparent black.
            if (!colour)
                after += "    fragColor = vec4(0.0);\n";
            // Inputs are copied before dp_stage_main runs, outputs after it returns.
            main += "out vec4 fragColor;\nvoid main()\n{\n" + before + "    dp_stage_main();\n" + after + "}\n";
        }
        glsl += "\n" + main;
        // The device fogs after pixel shaders below model 3, by the vertex
        // shader's FOG output when it writes one.
        const size_t firstLine = glsl.find('\n');
        // Marker comments go after the first line, which holds the version directive: the model
        // for pixel shaders, dp_writes_fog for vertex shaders with a FOG output.
        if (!vertex && firstLine != std::string::npos)
            glsl.insert(firstLine + 1, "// dp_shader_model " + std::to_string(profileMajor(profile)) + "\n");
        if (vertex && firstLine != std::string::npos &&
            std::any_of(outputs.begin(), outputs.end(), [](const Copy& c) { return c.sem.name == "FOG"; }))
            glsl.insert(firstLine + 1, "// dp_writes_fog\n");
        // ok becomes true only here, after every step succeeded.
        result.glsl = std::move(glsl);
        result.ok = true;
    } catch (const std::exception& e) {
        // The exception text is kept after the resource name.
        result.errors = resourceName + ": cannot translate the shader: " + e.what();
    }
    return result;
}

} // namespace dp::fx

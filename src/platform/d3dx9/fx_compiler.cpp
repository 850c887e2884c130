// The effect side of shader compiles: a generated entry point per
// `compile profile function(args)`, our noise for the tx_1_0 intrinsic, the
// cache, and the compiler process that does the translation
// (shader_compiler/translate.cpp).
#include "platform/d3dx9/fx_compiler.h"

#include "platform/d3dx9/fx_compiler_process.h"
#include "platform/d3dx9/fx_shader_cache.h"
#include "platform/d3dx9/fx_lexer.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>

namespace dp::fx {
namespace {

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
    if (hlsl.find("noise") == std::string::npos)
        return false;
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

// --- functions a shader needs ------------------------------------------------------------------

// Which functions each compile of an effect reaches: its entry function,
// what its arguments name, what any text outside function bodies names
// (initialisers), and what reached bodies call. Worked out once per effect.
class FunctionReach {
public:
    explicit FunctionReach(const EffectDesc& desc) : desc_(desc), reachers_(desc.functions.size(), 0) {
        for (size_t i = 0; i < desc.functions.size(); ++i)
            if (desc.functions[i].end > desc.functions[i].begin && desc.functions[i].end <= desc.hlsl.size())
                byName_.emplace(desc.functions[i].name, i);
        pruning_ = byName_.size() >= 2 && desc.shaders.size() >= 2;
        if (!pruning_)
            return;
        reached_.resize(desc.shaders.size());
        for (size_t s = 0; s < desc.shaders.size(); ++s) {
            if (desc.shaders[s].isAsm)
                continue;
            reached_[s] = reachedFrom(desc.shaders[s].function, desc.shaders[s].args);
            for (size_t f = 0; f < reachers_.size(); ++f)
                reachers_[f] += reached_[s][f] ? 1 : 0;
        }
    }

    // The effect's HLSL with the definitions blanked (spaces, lines kept)
    // that this compile does not reach but another compile of the effect
    // does: glslang then parses only what the shader uses (most of its time
    // on a file of several shaders), and every definition is still checked
    // by some compile, so an error in a function no shader calls is reported
    // as before.
    std::string sourceFor(size_t shader) const {
        std::string out = desc_.hlsl;
        if (!pruning_ || shader >= reached_.size() || reached_[shader].empty())
            return out;
        const std::vector<bool>& mine = reached_[shader];
        for (const auto& [name, i] : byName_) {
            if (mine[i] || reachers_[i] == 0)
                continue;
            for (size_t k = desc_.functions[i].begin; k < desc_.functions[i].end; ++k)
                if (out[k] != '\n')
                    out[k] = ' ';
        }
        return out;
    }

private:
    std::vector<bool> reachedFrom(const std::string& entry, const std::vector<std::string>& args) const {
        std::vector<std::string> pending = desc_.globalIdentifiers;
        pending.push_back(entry);
        for (const std::string& a : args)
            for (const Token& t : tokenize(a))
                if (t.kind == Token::Identifier)
                    pending.push_back(t.text);
        std::vector<bool> reached(desc_.functions.size(), false);
        while (!pending.empty()) {
            const std::string name = std::move(pending.back());
            pending.pop_back();
            const auto [first, last] = byName_.equal_range(name);
            for (auto it = first; it != last; ++it) {
                if (reached[it->second])
                    continue;
                reached[it->second] = true;
                const std::vector<std::string>& called = desc_.functions[it->second].identifiers;
                pending.insert(pending.end(), called.begin(), called.end());
            }
        }
        return reached;
    }

    const EffectDesc& desc_;
    std::multimap<std::string, size_t> byName_;
    bool pruning_ = false;
    std::vector<std::vector<bool>> reached_; // per shader; empty for asm ones
    std::vector<unsigned> reachers_;         // per function: how many compiles reach it
};

// The source as glslang needs it: each run of white space becomes the line
// breaks it holds, or one space, outside string literals. Lines stay where
// they were (messages name them); the compiler scans far less of what the
// front end blanked.
std::string compactWhitespace(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (i < n) {
        const char c = text[i];
        if (space(c)) {
            size_t breaks = 0;
            while (i < n && space(text[i]))
                breaks += text[i++] == '\n' ? 1 : 0;
            if (breaks > 0)
                out.append(breaks, '\n');
            else
                out += ' ';
            continue;
        }
        if (c == '"') {
            // Up to the closing quote or the end of the line, escapes kept.
            out += text[i++];
            while (i < n && text[i] != '"' && text[i] != '\n') {
                if (text[i] == '\\' && i + 1 < n && text[i + 1] != '\n')
                    out += text[i++];
                out += text[i++];
            }
            if (i < n && text[i] == '"')
                out += text[i++];
            continue;
        }
        out += c;
        ++i;
    }
    return out;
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



bool supportedProfile(const std::string& p) {
    static const std::set<std::string> known = {"vs_1_1", "vs_2_0", "vs_2_a", "vs_2_sw", "vs_3_0", "ps_1_1",
                                                "ps_1_2", "ps_1_3", "ps_1_4", "ps_2_0", "ps_2_a", "ps_2_b",
                                                "ps_2_sw", "ps_3_0", "tx_1_0"};
    std::string l = p;
    for (char& c : l)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return known.count(l) != 0;
}

// The compiler process's request for desc.shaders[index], or false with
// the front end's message in `failure`.
bool prepareRequest(const EffectDesc& desc, const FunctionReach& reach, size_t index, const std::string& resourceName,
                    bool textureShader, ShaderRequest& q, CompiledShader& failure) {
    const ShaderRef& ref = desc.shaders[index];
    failure.vertex = ref.vertex();
    auto fail = [&](const std::string& what) {
        failure.errors = resourceName + "(" + std::to_string(ref.line) + "): " + what;
        return false;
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
    std::string hlsl = reach.sourceFor(index);
    std::string prefix;
    if (replaceNoise(hlsl) || entry.find("noise(") != std::string::npos)
        prefix = noiseSource() + "#line 1\n";
    q.source = compactWhitespace(prefix + hlsl + entry);
    q.profile = ref.profile;
    q.vertex = ref.vertex();
    q.textureShader = textureShader;
    q.resourceName = resourceName;
    for (const Parameter& p : desc.parameters) {
        if (p.cls == ParamClass::Sampler)
            q.samplerRegisters[p.name] = p.reg;
        if (p.rowMajor)
            q.rowMajor.insert(p.name);
    }
    return true;
}

} // namespace

std::vector<CompiledShader> compileShaders(const EffectDesc& desc, const std::vector<size_t>& indices,
                                           const std::string& resourceName, Deadline deadline, ShaderCache* cache,
                                           bool textureShader) {
    const FunctionReach reach(desc);
    std::vector<ShaderRequest> requests;
    CompiledShader frontEndFailure;
    bool failed = false;
    for (size_t index : indices) {
        if (index >= desc.shaders.size()) {
            failed = true; // nothing to compile: an empty failure, as for any unknown shader
            break;
        }
        ShaderRequest q;
        if (!prepareRequest(desc, reach, index, resourceName, textureShader, q, frontEndFailure)) {
            failed = true;
            break;
        }
        requests.push_back(std::move(q));
    }
    std::vector<CompiledShader> results =
        cache ? cache->compileAll(requests, deadline) : CompilerProcess::shared().compileAll(requests, deadline);
    // The front end's failure counts only when every shader before it compiled.
    if (failed && results.size() == requests.size() && (results.empty() || results.back().ok))
        results.push_back(std::move(frontEndFailure));
    return results;
}

CompiledShader compileShader(const EffectDesc& desc, size_t index, const std::string& resourceName,
                             Deadline deadline, ShaderCache* cache, bool textureShader) {
    std::vector<CompiledShader> results = compileShaders(desc, {index}, resourceName, deadline, cache, textureShader);
    return results.empty() ? CompiledShader{} : std::move(results.front());
}

CompiledShader compileFunction(const std::string& hlsl, const std::string& function, const std::string& profile,
                               const std::string& resourceName, ShaderCache* cache, bool textureShader) {
    EffectDesc desc;
    std::string error;
    std::string pre;
    CompiledShader result;
    if (!preprocessEffect(hlsl, resourceName, pre, error) || !parseEffect(pre, resourceName, desc, error)) {
        result.errors = error;
        return result;
    }
    desc.shaders.push_back({profile, function, {}, false, 1});
    result = compileShader(desc, desc.shaders.size() - 1, resourceName, deadlineForOneFile(), cache, textureShader);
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

} // namespace dp::fx

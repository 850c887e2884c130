/*
 * Serialises every field of an EffectDesc into one string: parameters, then techniques with their
 * passes and state assignments, then shader references, functions, global identifiers and the HLSL
 * text. Text fields are split by '|' and numbers go through one fixed format ending in a comma, so
 * float values compare as text. Stripping white space last makes spacing inside names and the HLSL
 * invisible too.
 */
#pragma once
// Everything the effect front end read, as one text without white space:
// two reads of the same effect that differ only in spacing and comments
// give the same text.

#include "platform/d3dx9/fx_effect_desc.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace dp::fx::testing {

inline std::string effectDescText(const EffectDesc& d) {
    std::string s;
    auto num = [&](double v) {
        char text[32];
        // %.9g keeps nine significant digits, enough to tell any two distinct floats apart.
        std::snprintf(text, sizeof text, "%.9g,", v);
        s += text;
    };
    auto annotations = [&](const std::vector<Annotation>& list) {
        for (const Annotation& a : list)
            s += "<" + a.type + "|" + a.name + "|" + a.value + ">";
    };
    auto state = [&](const StateAssignment& a) {
        s += "[" + a.name + "|";
        // Packs the render flag and the code into one number: code 7 gives 15 as a render state
        // and 14 otherwise, so the two never collide.
        num(double(a.info.kind == StateKind::Render) + 2 * double(a.info.code));
        num(a.index);
        num(a.line);
        num(int(a.form));
        for (float v : a.numbers)
            num(v);
        num(a.integral);
        num(a.exact);
        s += a.reference + "|";
        num(a.shader);
        s += "]";
    };
    for (const Parameter& p : d.parameters) {
        s += "param " + p.typeName + "|" + p.name + "|" + p.semantic + "|" + p.stringValue + "|";
        for (double v : {double(p.cls), double(p.base), double(p.dim), double(p.rows), double(p.columns),
                         double(p.elements), double(p.rowMajor), double(p.reg), double(p.shader), double(p.line)})
            num(v);
        for (float v : p.defaults)
            num(v);
        annotations(p.annotations);
        for (const StateAssignment& a : p.samplerStates)
            state(a);
        // The newline is removed at the end with the rest of the white space; the keyword prefixes
        // still mark where each record starts.
        s += "\n";
    }
    for (const Technique& t : d.techniques) {
        s += "technique " + t.name + "|";
        num(t.line);
        annotations(t.annotations);
        for (const Pass& p : t.passes) {
            s += "pass " + p.name + "|";
            num(p.line);
            annotations(p.annotations);
            for (const StateAssignment& a : p.states)
                state(a);
        }
        s += "\n";
    }
    for (const ShaderRef& r : d.shaders) {
        s += "shader " + r.profile + "|" + r.function + "|";
        for (const std::string& a : r.args)
            s += a + "|";
        num(r.isAsm);
        num(r.line);
        s += "\n";
    }
    for (const FunctionInfo& f : d.functions) {
        s += "function " + f.name + "|" + f.signature + "|";
        num(f.line);
        for (const std::string& id : f.identifiers)
            s += id + ",";
        s += "\n";
    }
    for (const std::string& id : d.globalIdentifiers)
        s += id + ",";
    s += "\nhlsl " + d.hlsl;
    std::string out;
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += c;
    return out;
}

} // namespace dp::fx::testing

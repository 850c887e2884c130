// The effect front end on small effect files: what it reads (parameters,
// techniques, passes, states) and the error line it gives for what it cannot.
#include "platform/d3dx9/fx_effect_desc.h"

#include <gtest/gtest.h>

using namespace dp::fx;

namespace {

// Preprocesses, then parses, under the file name t.fx. A preprocessing failure always counts as a
// test failure. A parse failure is either returned through errorOut, which is emptied on success,
// or recorded as a failure when errorOut is null.
EffectDesc parse(const std::string& text, std::string* errorOut = nullptr) {
    std::string pre, error;
    EffectDesc desc;
    EXPECT_TRUE(preprocessEffect(text, "t.fx", pre, error)) << error;
    const bool ok = parseEffect(pre, "t.fx", desc, error);
    if (errorOut)
        *errorOut = ok ? "" : error;
    else
        EXPECT_TRUE(ok) << error;
    return desc;
}

// Linear search by name; returns null when absent, as for a static variable.
const Parameter* find(const EffectDesc& d, const std::string& name) {
    for (const Parameter& p : d.parameters)
        if (p.name == name)
            return &p;
    return nullptr;
}

} // namespace

// Ten declarations covering semantics, explicit registers, annotations, defaults of each base
// type, a texture, a sampler with states, and a row_major matrix.
TEST(EffectFrontEnd, ParametersWithSemanticsRegistersAnnotationsAndDefaults) {
    const EffectDesc d = parse("float4x4 WorldViewProjection : WORLDVIEWPROJECTION;\n"
                               "float4 tint : register(c5) <string UIName = \"a > b\"; float UIMin = 0;> = {1, 0.5, -2, 1};\n"
                               "static float hidden = 3;\n"
                               "int count = 3;\n"
                               "bool flag = true;\n"
                               "float weights[3] = {1, 2, 3};\n"
                               "string name = \"hello\";\n"
                               "texture tex <string ResourceName = \"x.png\";>;\n"
                               "sampler2D smp : register(s3) = sampler_state { Texture = <tex>; MinFilter = Linear; AddressU = clamp; };\n"
                               "row_major float3x4 bones;\n");
    // Nine and not ten, because the static float is not an effect parameter.
    ASSERT_EQ(d.parameters.size(), 9u);
    const Parameter* wvp = find(d, "WorldViewProjection");
    ASSERT_TRUE(wvp);
    EXPECT_EQ(wvp->semantic, "WORLDVIEWPROJECTION");
    EXPECT_EQ(wvp->rows, 4u);
    EXPECT_EQ(wvp->columns, 4u);
    const Parameter* tint = find(d, "tint");
    ASSERT_TRUE(tint);
    // register(c5) becomes reg 5.
    EXPECT_EQ(tint->reg, 5);
    EXPECT_EQ(tint->defaults, (std::vector<float>{1, 0.5f, -2, 1}));
    ASSERT_EQ(tint->annotations.size(), 2u);
    // The quoted "a > b" does not end the annotation block, and the block yields two annotations.
    EXPECT_EQ(tint->annotations[0].value, "a > b");
    EXPECT_FALSE(find(d, "hidden"));
    EXPECT_EQ(find(d, "count")->base, BaseType::Int);
    // A bool default of true is stored as the float 1.
    EXPECT_EQ(find(d, "flag")->defaults, std::vector<float>{1});
    EXPECT_EQ(find(d, "weights")->elements, 3u);
    EXPECT_EQ(find(d, "name")->stringValue, "hello");
    EXPECT_EQ(find(d, "tex")->cls, ParamClass::Texture);
    const Parameter* smp = find(d, "smp");
    EXPECT_EQ(smp->cls, ParamClass::Sampler);
    EXPECT_EQ(smp->reg, 3);
    // Sampler state values become D3D enum numbers, and the lowercase clamp still matches. The
    // Texture = <tex> entry is kept as a reference to the parameter name.
    ASSERT_EQ(smp->samplerStates.size(), 3u);
    EXPECT_EQ(smp->samplerStates[0].reference, "tex");
    EXPECT_EQ(smp->samplerStates[1].numbers, std::vector<float>{float(D3DTEXF_LINEAR)});
    EXPECT_EQ(smp->samplerStates[2].numbers, std::vector<float>{float(D3DTADDRESS_CLAMP)});
    EXPECT_TRUE(find(d, "bones")->rowMajor);
    // row_major float3x4 keeps 3 rows.
    EXPECT_EQ(find(d, "bones")->rows, 3u);
    // What the shader compiler sees: no effect syntax, same lines, int as float.
    EXPECT_EQ(d.hlsl.find("sampler_state"), std::string::npos);
    EXPECT_EQ(d.hlsl.find("texture"), std::string::npos);
    EXPECT_EQ(d.hlsl.find("UIName"), std::string::npos);
    EXPECT_NE(d.hlsl.find("float count"), std::string::npos);
    // Ten newlines, one per input line, so compiler errors in hlsl point at the right line of the
    // effect file.
    EXPECT_EQ(std::count(d.hlsl.begin(), d.hlsl.end(), '\n'), 10);
}

// The TECH macro expands into two techniques after the preprocessor, ahead of a third hand-written
// fixed-function technique whose single pass sets thirteen states.
TEST(EffectFrontEnd, TechniquesFromMacrosPassesAndStates) {
    const EffectDesc d = parse("float4 vs(float4 p : POSITION) : POSITION { return p; }\n"
                               "float4 ps(uniform float k) : COLOR { return k; }\n"
                               "texture t;\n"
                               "#define TECH(n, k) technique n { pass p0 { VertexShader = compile vs_2_0 vs(); "
                               "PixelShader = compile ps_2_0 ps(k); } }\n"
                               "TECH(one, 1)\n"
                               "TECH(two, 0.5)\n"
                               "technique ff < string note = \"fixed\"; > {\n"
                               "  pass { ZENABLE = TRUE; srcblend = SrcAlpha; DestBlend = INVSRCALPHA; CullMode = ccw;\n"
                               "         ColorOp[1] = Modulate2x; Texture[1] = <t>; MinFilter[1] = Point;\n"
                               "         FogColor = 0xff102030; FogStart = 2.5; ColorWriteEnable = 7;\n"
                               "         VertexShader = NULL; LightEnable[2] = true; MaterialDiffuse = {1, 0, 0, 1}; }\n"
                               "}\n");
    ASSERT_EQ(d.techniques.size(), 3u);
    EXPECT_EQ(d.techniques[0].name, "one");
    EXPECT_EQ(d.techniques[1].name, "two");
    // vs() is shared; ps(1) and ps(0.5) are distinct compiles.
    ASSERT_EQ(d.shaders.size(), 3u);
    EXPECT_EQ(d.shaders[1].args, std::vector<std::string>{"1"});
    EXPECT_EQ(d.shaders[2].args, std::vector<std::string>{"0.5"});
    // Technique two's first state refers to shader 0, which shows vs() was reused rather than
    // compiled again.
    EXPECT_EQ(d.techniques[1].passes[0].states[0].shader, 0);
    const auto& s = d.techniques[2].passes[0].states;
    // Thirteen assignments in source order: indices 5 and 6 are Texture[1] and MinFilter[1], 7 is
    // FogColor, 10 is VertexShader = NULL, 11 is LightEnable[2] and 12 is MaterialDiffuse.
    ASSERT_EQ(s.size(), 13u);
    struct Row {
        StateKind kind;
        DWORD code;
        unsigned index;
        float value;
    } rows[] = {
        {StateKind::Render, D3DRS_ZENABLE, 0, 1},
        {StateKind::Render, D3DRS_SRCBLEND, 0, float(D3DBLEND_SRCALPHA)},
        {StateKind::Render, D3DRS_DESTBLEND, 0, float(D3DBLEND_INVSRCALPHA)},
        {StateKind::Render, D3DRS_CULLMODE, 0, float(D3DCULL_CCW)},
        {StateKind::Stage, D3DTSS_COLOROP, 1, float(D3DTOP_MODULATE2X)},
    };
    // The first five cover mixed-case state and value names, TRUE becoming 1, and the stage index
    // taken from ColorOp[1].
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(s[i].info.kind, rows[i].kind) << i;
        EXPECT_EQ(s[i].info.code, rows[i].code) << i;
        EXPECT_EQ(s[i].index, rows[i].index) << i;
        EXPECT_EQ(s[i].numbers, std::vector<float>{rows[i].value}) << i;
    }
    EXPECT_EQ(s[5].form, StateAssignment::Form::Reference);
    EXPECT_EQ(s[6].info.kind, StateKind::Sampler);
    // The hex color is kept as one float of the whole 32-bit value, so it is compared against the
    // same conversion.
    EXPECT_EQ(s[7].numbers, std::vector<float>{float(0xff102030u)});
    EXPECT_EQ(s[10].form, StateAssignment::Form::Null);
    EXPECT_EQ(s[11].info.kind, StateKind::LightEnable);
    EXPECT_EQ(s[12].numbers, (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(d.hlsl.find("technique"), std::string::npos);
}

TEST(EffectFrontEnd, ErrorsNameTheFileAndLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"technique t {\n pass p {\n  Bogus = 1;\n }\n}\n", "t.fx(3): unknown state 'Bogus'"},
        {"technique t { pass p {\n CullMode = sideways; } }\n", "t.fx(2): unknown value 'sideways' for state 'CullMode'"},
        {"technique t { pass p {\n VertexShader = <nothing>; } }\n", "t.fx(2): 'nothing' is not a parameter"},
        {"float a;\nfloat a;\n", "t.fx(2): parameter 'a' is declared twice"},
        {"technique t { pass p { ZEnable = true; }\n", "t.fx(1): technique 't' is not closed"},
        {"float4 f(float4 p) { return p;\n", "t.fx(1): '{' is not closed"},
        {"float x = 1\n", "t.fx(1): expected ';' after 'x' at the end of the file"},
    };
    for (const auto& c : cases) {
        std::string error;
        parse(c.text, &error);
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// An #include with no handler to resolve it fails preprocessing, and the error names the including
// file.
TEST(EffectFrontEnd, IncludeFailsWithoutAHandler) {
    std::string pre, error;
    EXPECT_FALSE(preprocessEffect("#include \"other.fx\"\nfloat a;\n", "t.fx", pre, error));
    EXPECT_NE(error.find("t.fx"), std::string::npos) << error;
}

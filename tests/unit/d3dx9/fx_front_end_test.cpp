// The effect front end on small effect files: what it reads (parameters,
// techniques, passes, states) and the error line it gives for what it cannot.
#include "effect_desc_text.h"
#include "platform/d3dx9/fx_effect_desc.h"
#include "platform/d3dx9/fx_plain_text.h"

#include <gtest/gtest.h>

using namespace dp::fx;

namespace {

// Preprocesses and then parses the text. Preprocessing must succeed for every input in this file,
// so the error cases below are all parser errors. A parse failure fails the test only when no
// errorOut is given. The description is returned even when parsing failed.
EffectDesc parse(const std::string& text, std::string* errorOut = nullptr) {
    std::string pre, error;
    EffectDesc desc;
    // Every case in this file, including the error cases, must get through the preprocessor.
    EXPECT_TRUE(preprocessEffect(text, "t.fx", pre, error)) << error;
    const bool ok = parseEffect(pre, "t.fx", desc, error);
    // On success errorOut is set to empty, so a case that was expected to fail but parsed shows up
    // as a mismatch against "".
    if (errorOut)
        *errorOut = ok ? "" : error;
    else
        EXPECT_TRUE(ok) << error;
    return desc;
}

// Linear search that returns the first parameter with that name, or null if there is none. The
// pointer points into d.parameters, so it is valid only while d lives unchanged.
const Parameter* find(const EffectDesc& d, const std::string& name) {
    for (const Parameter& p : d.parameters)
        if (p.name == name)
            return &p;
    return nullptr;
}

} // namespace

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
    // Ten declarations give nine parameters, because the static one is not a parameter.
    ASSERT_EQ(d.parameters.size(), 9u);
    const Parameter* wvp = find(d, "WorldViewProjection");
    ASSERT_TRUE(wvp);
    EXPECT_EQ(wvp->semantic, "WORLDVIEWPROJECTION");
    EXPECT_EQ(wvp->rows, 4u);
    EXPECT_EQ(wvp->columns, 4u);
    const Parameter* tint = find(d, "tint");
    ASSERT_TRUE(tint);
    EXPECT_EQ(tint->reg, 5);
    // The braced list becomes floats in source order.
    EXPECT_EQ(tint->defaults, (std::vector<float>{1, 0.5f, -2, 1}));
    ASSERT_EQ(tint->annotations.size(), 2u);
    // The '>' inside the quoted string does not end the annotation block, and annotations keep
    // source order, so UIName comes first.
    EXPECT_EQ(tint->annotations[0].value, "a > b");
    EXPECT_FALSE(find(d, "hidden"));
    EXPECT_EQ(find(d, "count")->base, BaseType::Int);
    // true is stored as the number 1.
    EXPECT_EQ(find(d, "flag")->defaults, std::vector<float>{1});
    EXPECT_EQ(find(d, "weights")->elements, 3u);
    EXPECT_EQ(find(d, "name")->stringValue, "hello");
    EXPECT_EQ(find(d, "tex")->cls, ParamClass::Texture);
    const Parameter* smp = find(d, "smp");
    EXPECT_EQ(smp->cls, ParamClass::Sampler);
    EXPECT_EQ(smp->reg, 3);
    ASSERT_EQ(smp->samplerStates.size(), 3u);
    EXPECT_EQ(smp->samplerStates[0].reference, "tex");
    // Enumerant names become their D3D constants stored as floats; the lowercase "clamp" shows
    // that case does not matter here.
    EXPECT_EQ(smp->samplerStates[1].numbers, std::vector<float>{float(D3DTEXF_LINEAR)});
    EXPECT_EQ(smp->samplerStates[2].numbers, std::vector<float>{float(D3DTADDRESS_CLAMP)});
    EXPECT_TRUE(find(d, "bones")->rowMajor);
    // row_major float3x4 still takes its row count from the first dimension as written, 3.
    EXPECT_EQ(find(d, "bones")->rows, 3u);
    // What the shader compiler sees: no effect syntax, same lines, int as float.
    EXPECT_EQ(d.hlsl.find("sampler_state"), std::string::npos);
    EXPECT_EQ(d.hlsl.find("texture"), std::string::npos);
    EXPECT_EQ(d.hlsl.find("UIName"), std::string::npos);
    // int parameters are handed to the shader compiler as float.
    EXPECT_NE(d.hlsl.find("float count"), std::string::npos);
    // The ten source lines keep their ten newlines, so compiler line numbers match the effect
    // file.
    EXPECT_EQ(std::count(d.hlsl.begin(), d.hlsl.end(), '\n'), 10);
}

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
    // The macro expands into techniques one and two, and ff is the third.
    ASSERT_EQ(d.techniques.size(), 3u);
    EXPECT_EQ(d.techniques[0].name, "one");
    EXPECT_EQ(d.techniques[1].name, "two");
    // vs() is shared; ps(1) and ps(0.5) are distinct compiles.
    ASSERT_EQ(d.shaders.size(), 3u);
    // Shaders are listed in order of first use: vs() at 0, ps(1) at 1 and ps(0.5) at 2.
    EXPECT_EQ(d.shaders[1].args, std::vector<std::string>{"1"});
    EXPECT_EQ(d.shaders[2].args, std::vector<std::string>{"0.5"});
    // Technique two's VertexShader points back at shader 0, the same compile technique one made.
    EXPECT_EQ(d.techniques[1].passes[0].states[0].shader, 0);
    const auto& s = d.techniques[2].passes[0].states;
    // All thirteen assignments of the ff pass are kept in source order.
    ASSERT_EQ(s.size(), 13u);
    // Expected kind, code, bracket index and value for the first five assignments.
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
    // Any mixed-case spelling such as srcblend or ccw must map to the same code and value as the
    // upper-case names.
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(s[i].info.kind, rows[i].kind) << i;
        EXPECT_EQ(s[i].info.code, rows[i].code) << i;
        EXPECT_EQ(s[i].index, rows[i].index) << i;
        EXPECT_EQ(s[i].numbers, std::vector<float>{rows[i].value}) << i;
    }
    // Texture[1] = <t> is stored as a reference to parameter t rather than as numbers.
    EXPECT_EQ(s[5].form, StateAssignment::Form::Reference);
    // MinFilter[1] inside a pass is classified as a sampler state.
    EXPECT_EQ(s[6].info.kind, StateKind::Sampler);
    // The hex colour is converted to float as an unsigned value, so 0xff102030 is rounded to float
    // precision rather than kept as bits.
    EXPECT_EQ(s[7].numbers, std::vector<float>{float(0xff102030u)});
    // VertexShader = NULL has its own form with no numbers.
    EXPECT_EQ(s[10].form, StateAssignment::Form::Null);
    EXPECT_EQ(s[11].info.kind, StateKind::LightEnable);
    // A braced value gives all four numbers.
    EXPECT_EQ(s[12].numbers, (std::vector<float>{1, 0, 0, 1}));
    // Technique blocks are stripped from the text the shader compiler sees.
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
    // Passing &error lets a parse fail without failing the test.
    for (const auto& c : cases) {
        std::string error;
        parse(c.text, &error);
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Without an include handler the #include fails in preprocessing, and the error names the
// including file.
TEST(EffectFrontEnd, IncludeFailsWithoutAHandler) {
    std::string pre, error;
    EXPECT_FALSE(preprocessEffect("#include \"other.fx\"\nfloat a;\n", "t.fx", pre, error));
    EXPECT_NE(error.find("t.fx"), std::string::npos) << error;
}

// Text without preprocessor features skips glslang's preprocessor; the
// front end must read it exactly as it reads the preprocessor's output.
TEST(EffectFrontEnd, PlainTextReadsAsThePreprocessorWouldGiveIt) {
    // Comments hide inside strings and strings hide inside comments. Numbers use exponents, the h
    // suffix, a trailing dot and hex, and a shader call carries a comment in its argument list.
    const std::string effect =
        "/* A lit effect.\n   Two techniques. */\n"
        "float4x4 WorldViewProjection : WORLDVIEWPROJECTION; // the product\n"
        "float3 lightDirection <string UIName = \"light // direction\"; float UIMax = 1.5e+2f;> = {0.3, -0.8, .5};\n"
        "float4 tint : register(c5) = {1, 0.5h, 2., 0x10};\n"
        "int count = 0; bool flag = false; string label = \"a /* not a comment */ b\";\n"
        "texture diffuseMap;\n"
        "sampler2D diffuseSampler = sampler_state { Texture = <diffuseMap>; /* inside */ MinFilter = Linear; };\n"
        "struct VSOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };\n"
        "VSOut vs(float4 p : POSITION, float2 uv : TEXCOORD0, uniform float scale) {\n"
        "    VSOut o; // a comment with an apostrophe's in it\n"
        "    o.pos = mul(p * scale, WorldViewProjection); o.uv = uv;\n"
        "    return o;\n}\n"
        "float4 ps(VSOut i, uniform float k) : COLOR0 { return tex2D(diffuseSampler, i.uv) * k * 1e-3; }\n"
        "technique Lit < string Name = \"lit\"; > {\n"
        "    pass Base { VertexShader = compile vs_2_0 vs(1.0 /* scale */); PixelShader = compile ps_2_0 ps(0.75);\n"
        "        ZEnable = true; CullMode = CCW; // state comment\n"
        "        FogColor = 0xFF0000FF; }\n"
        "    pass Glow\n    {\n        VertexShader = compile vs_2_0 vs(2);\n"
        "        PixelShader = compile ps_2_0 ps(1.5); AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = One;\n"
        "    }\n}\n";
    // Turns every \n into \r\n, so the same effect is also tested with CRLF line ends.
    std::string crlf;
    for (char c : effect)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The other cases cover a comment spanning lines with no final newline, UTF-8 only inside a
    // comment, an unclosed brace, a trailing name after a comment, and trailing blank lines.
    const std::string cases[] = {
        effect,
        crlf,
        "float a = 1;/* a comment\nover lines */float b = 2;// no line break at the end",
        "// caf\xC3\xA9 in a comment only\nfloat4 c = {0, 1, 2, 3};\n",
        "float4 broken(float4 p : POSITION) : POSITION { return p;\n", // the parser's error is the same
        "/* a comment, then a name at the end of the file */ t",
        "float x = 1\n\n\n// trailing lines\n\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        std::string plain, pre, error;
        // The plain-text path must accept every case here.
        ASSERT_TRUE(blankCommentsOfPlainText(text, plain));
        ASSERT_TRUE(preprocessEffectWithGlslang(text, "t.fx", pre, error)) << error;
        // Equal newline counts keep the line numbers in error messages the same on both paths.
        EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), std::count(pre.begin(), pre.end(), '\n'));
        EffectDesc fromPlain, fromPreprocessor;
        std::string plainError, preprocessorError;
        const bool plainOk = parseEffect(plain, "t.fx", fromPlain, plainError);
        // Success, error text and the full description text must all match between the two paths.
        EXPECT_EQ(plainOk, parseEffect(pre, "t.fx", fromPreprocessor, preprocessorError));
        EXPECT_EQ(plainError, preprocessorError);
        EXPECT_EQ(dp::fx::testing::effectDescText(fromPlain), dp::fx::testing::effectDescText(fromPreprocessor));
    }
}

// Anything the preprocessor would act on, respell or refuse goes through it,
// with its result and its error.
TEST(EffectFrontEnd, TextThePreprocessorWouldChangeGoesThroughIt) {
    using namespace std::string_literals;
    // Each case needs the real preprocessor: macros, predefined names, line continuations,
    // character literals, odd numeric spellings, unclosed comments or strings, stray characters
    // and non-ASCII names. The "s" suffix keeps the embedded NUL in the string; without it the
    // literal would end there.
    const std::string cases[] = {
        "#define K 2\nfloat k = K;\n",
        "float line = __LINE__;\n",
        "float profile = GL_core_profile;\n",
        "float a = 1 + \\\n2;\n",
        "float a = 1; // a comment that goes on \\\nfloat b;\n",
        "float c = 'a';\n",
        "float v = 1.5.2;\n",
        "int octal = 08;\n",
        "int big = 4294967296;\n",
        "int hex = 0x1FFFFFFFF;\n",
        "float lf = 1.0lf;\n",
        "float h = 1h;\n",
        "float e = 1e;\n",
        "float a; /* not closed\n",
        "string s = \"not closed\nfloat b;\n",
        "float a;\rfloat b;\n",
        "float $a;\n",
        "float caf\xC3\xA9 = 1;\n",
        "float a;\0float b;\n"s,
        "float a = VULKAN;\n",
    };
    for (const std::string& source : cases) {
        SCOPED_TRACE(source);
        std::string plain, pre, error, expectedPre, expectedError;
        // The plain reader must refuse each case. preprocessEffect must then give exactly
        // glslang's result, output and error.
        EXPECT_FALSE(blankCommentsOfPlainText(source, plain));
        const bool expectedOk = preprocessEffectWithGlslang(source, "t.fx", expectedPre, expectedError);
        EXPECT_EQ(preprocessEffect(source, "t.fx", pre, error), expectedOk);
        EXPECT_EQ(pre, expectedPre);
        EXPECT_EQ(error, expectedError);
    }
}

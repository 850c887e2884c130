// The effect script type through a real script host on the trace device:
// loading through the database, the automatic matrices after begin, texture
// bookkeeping, the edge cases of the setters and every method on an empty
// handle.
#include "core/runtime.h"
#include "graphics/effect_api.h"
#include "graphics/effects.h"
#include "graphics/texture_api.h"
#include "resources/rz_database.h"
#include "script/script_host.h"
#include "scriptapi/global_functions_api.h"
#include "scriptapi/math_api.h"
#include "scriptapi/script_log.h"
#include "scriptapi/string_api.h"
#include "support/trace_device_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

// A fresh trace device for each test, with the player's default 800 x 600 back buffer.
using TraceDeviceTest = dp::test::TraceDeviceFixture;

namespace {

// An effect source shared by three of the tests. The vertex shader adds every matrix, tint and
// both list entries into its result, so each one is used and keeps a register. The twelve float4x4
// parameters are expected at c0 onward in declaration order, four registers each, which puts world
// at c4..c7. The texture and sampler give setParamTexture a real target, and the two passes give
// begin a count of 2.
const char* const kMatrices = R"(
float4x4 WorldViewProjection;
float4x4 world;
float4x4 worldInverseTranspose;
float4x4 wv : WorldView;
float4x4 wvpSemantic : WORLDVIEWPROJECTION;
float4x4 wvInverse : WorldViewInverse;
float4x4 worldSemantic : WORLD;
float4x4 ViewInverse;
float4x4 viewSemantic : VIEW;
float4x4 viewProjection : ViewProjection;
float4x4 viewInverseSemantic : VIEWINVERSE;
float4x4 projection : Projection;
float4 tint;
float4 list[2];
float4 vs(float4 p : POSITION) : POSITION {
    float4 r = mul(p, WorldViewProjection) + mul(p, world) + mul(p, worldInverseTranspose) + mul(p, wv);
    r += mul(p, wvpSemantic) + mul(p, wvInverse) + mul(p, worldSemantic) + mul(p, ViewInverse) + mul(p, viewSemantic);
    return r + mul(p, viewProjection) + mul(p, viewInverseSemantic) + mul(p, projection) + tint + list[0] + list[1];
}
texture tex;
sampler2D smp = sampler_state { Texture = <tex>; };
float4 ps(float2 uv : TEXCOORD0) : COLOR { return tex2D(smp, uv); }
technique t { pass p0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); }
              pass p1 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }
)";

// Each test gets its own temporary directory, a Runtime wired to the fixture's trace device and a
// filesystem database, and a script host with the string, math, texture, effect and
// global-function APIs registered.
class EffectScriptTest : public TraceDeviceTest {
protected:
    void SetUp() override {
        TraceDeviceTest::SetUp();
        // The directory name joins the process id and the test name, so concurrent runs and
        // separate tests never write the same m.fx.
        dir = std::filesystem::temp_directory_path() /
              ("dp-effects-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        rt = std::make_unique<dp::Runtime>();
        rt->device = device;
        database = std::make_unique<RZDatabaseFilesystem>();
        // The runtime only points at the database; the fixture owns it through the unique_ptr.
        rt->database = database.get();
        dp::ScriptLog& log = rt->get<dp::ScriptLog>();
        // Log lines are kept in memory for log() and not echoed, so logPrint output stays out of
        // the stderr that EmptyHandlesAndBrokenFiles captures.
        log.toStderr = false;
        log.keepLines = true;
        host = std::make_unique<dp::ScriptHost>(*rt, [](asIScriptEngine* engine, dp::ScriptHost& h) {
            dp::registerStringApi(engine, h);
            dp::registerMathApi(engine, h);
            dp::registerTextureApi(engine, h);
            dp::registerEffectApi(engine, h);
            dp::registerGlobalFunctionsApi(engine, h);
        });
    }
    void TearDown() override {
        // Teardown runs in reverse order of SetUp: the host built on *rt, then the runtime, then
        // the database it points at, then the files. The device fixture's own teardown comes last.
        host.reset();
        rt.reset();
        database.reset();
        std::filesystem::remove_all(dir);
        TraceDeviceTest::TearDown();
    }
    // Returns the full path so tests can splice it into a script string literal.
    std::string write(const std::string& name, const std::string& text) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Appends an empty render(float t) to the source and compiles it under the given scriplet
    // name. A failure is recorded as a non-fatal expectation carrying the compiler errors, and
    // also returned so callers can wrap it in ASSERT_TRUE and stop.
    bool compile(const std::string& name, const std::string& source) {
        std::string errors;
        const std::string full = source + "\nvoid render(float t) {}\n";
        const bool ok = dp::compileScriplet(errors, full.c_str(), *host, name);
        EXPECT_TRUE(ok) << errors;
        return ok;
    }
    // The function name comes before the scriplet name here, the reverse of this helper's own
    // parameters.
    void call(const std::string& scriplet, const std::string& function) {
        dp::callScripletFunction(*host, function, scriplet);
    }
    std::vector<std::string>& log() { return rt->get<dp::ScriptLog>().lines; }
    // Reads count float4 vertex-shader constants starting at start, four floats each; registers(4,
    // 4) gives the 16 floats of c4..c7.
    std::vector<float> registers(UINT start, UINT count) {
        std::vector<float> r(count * 4);
        device->GetVertexShaderConstantF(start, r.data(), count);
        return r;
    }

    std::filesystem::path dir;
    std::unique_ptr<dp::Runtime> rt;
    std::unique_ptr<RZDatabaseFilesystem> database;
    std::unique_ptr<dp::ScriptHost> host;
};

// Column-major packing: register k of a matrix holds its column k.
std::vector<float> columns(const D3DXMATRIX& m) {
    // For W below, whose rows are (1,2,0,0), (0,1,3,0), (0,0,1,0) and (4,5,6,1), the first four
    // outputs are column 0: 1, 0, 0, 4.
    std::vector<float> r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r.push_back(m.m[row][c]);
    return r;
}

} // namespace

// Sets world, view and projection on the device, then has a script load the effect, begin it and
// begin pass 0. Every matrix parameter is then compared with the product or inverse computed from
// those three transforms.
TEST_F(EffectScriptTest, BeginFeedsTheAutomaticMatrices) {
    const std::string file = write("m.fx", kMatrices);
    // Non-symmetric matrices, so a transpose or a swapped product shows.
    const D3DXMATRIX W(1, 2, 0, 0, 0, 1, 3, 0, 0, 0, 1, 0, 4, 5, 6, 1);
    const D3DXMATRIX V(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1);
    const D3DXMATRIX P(2, 0, 0, 0, 0, 3, 0, 0, 0.5f, 0.25f, 1, 1, 0, 0, -1, 0);
    device->SetTransform(D3DTS_WORLD, &W);
    device->SetTransform(D3DTS_VIEW, &V);
    device->SetTransform(D3DTS_PROJECTION, &P);
    // n starts at 7, so a logged 2 shows that begin wrote the technique's pass count through its
    // out parameter.
    ASSERT_TRUE(compile("s", "effect e; void run() { e = createEffectFromFile(\"" + file +
                                 "\"); uint n = 7; logPrint(\"valid \" + e.isValid() + \" begin \" + e.begin(n, 0) + "
                                 "\" passes \" + n + \" pass \" + e.beginPass(0)); }"));
    call("s", "run");
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0], "[] valid 1 begin 0 passes 2 pass 0");

    // Expected values use row-vector order, so WorldView is W times V and WorldViewProjection is W
    // times V times P. Bare names such as world and ViewInverse are expected to be filled exactly
    // like the ones carrying semantics.
    D3DXMATRIX WV, WVP, VP, Vi, WVi, Wi, WiT;
    D3DXMatrixMultiply(&WV, &W, &V);
    D3DXMatrixMultiply(&WVP, &WV, &P);
    D3DXMatrixMultiply(&VP, &V, &P);
    D3DXMatrixInverse(&Vi, nullptr, &V);
    D3DXMatrixInverse(&WVi, nullptr, &WV);
    D3DXMatrixInverse(&Wi, nullptr, &W);
    D3DXMatrixTranspose(&WiT, &Wi);
    const struct {
        const char* parameter;
        const D3DXMATRIX* value;
    } rows[] = {{"WorldViewProjection", &WVP}, {"world", &W},           {"worldInverseTranspose", &WiT},
                {"wv", &WV},                   {"wvpSemantic", &WVP},   {"wvInverse", &WVi},
                {"worldSemantic", &W},         {"ViewInverse", &Vi},    {"viewSemantic", &V},
                {"viewProjection", &VP},       {"viewInverseSemantic", &Vi}, {"projection", &P}};
    // Parameters are laid out in declaration order, four registers each.
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Row i covers registers i*4 to i*4+3; worldInverseTranspose, for example, is at c8..c11.
        // The tolerance absorbs rounding in the inverses.
        const std::vector<float> got = registers(UINT(i * 4), 4), want = columns(*rows[i].value);
        for (size_t k = 0; k < 16; ++k)
            EXPECT_NEAR(got[k], want[k], 1e-4f) << rows[i].parameter << " [" << k << "]";
    }
}

// The script binds the same texture twice, then an empty texture handle, then a name the effect
// lacks. It sets list from ten values, tint through the array setter with three values, an empty
// vector and finally a color, and runs a pass ending with endNoCleanup. The effect is then
// inspected from C++, before and after the script's cleanup.
TEST_F(EffectScriptTest, SettersTexturesAndTheirCleanup) {
    const std::string file = write("m.fx", kMatrices);
    ASSERT_TRUE(compile("s", "effect e; texture t; texture none;\n"
                             "void run() {\n"
                             "  e = createEffectFromFile(\"" + file + "\"); t = createTexture(2, 2);\n"
                             "  e.setParamTexture(\"tex\", t); e.setParamTexture(\"tex\", t); e.setParamTexture(\"tex\", none);\n"
                             "  e.setParamTexture(\"missing\", t);\n"
                             "  vectorN ten(10); for (int i = 0; i < 10; i++) ten.set(i, i + 1);\n"
                             "  e.setParamVector4Array(\"list\", ten);\n"
                             "  vectorN three(3); three.set(0, 9); e.setParamVector4Array(\"tint\", three);\n"
                             "  vectorN empty(0); e.setParamVectorN(\"tint\", empty);\n"
                             "  e.setParamColor(\"tint\", color(0.25, 0.5, 0.75, 1));\n"
                             "  uint n; e.begin(n, 0); e.beginPass(0); e.endPass(); e.endNoCleanup();\n"
                             "}\n"
                             "void clean() { e.cleanup(); }\n"));
    call("s", "run");
    auto& data = *rt->database; // keep the effect alive through the cache
    (void)data;
    // Loading the same path from C++ must yield the object the script filled. The bound-texture
    // list checked next was written only by the script's calls.
    dp::EffectHandle e = dp::createEffectFromFile(*rt, file);
    ASSERT_TRUE(e.object);
    // One entry despite two binds of tex. The empty-handle bind left it in place, and the missing
    // name added nothing.
    EXPECT_EQ(e.object->boundTextures, std::vector<std::string>{"tex"});
    float list[8], tint[4];
    e.object->effect->GetFloatArray("list", list, 8);
    // list holds two float4s, so only the first 8 of the 10 values land.
    EXPECT_EQ(std::vector<float>(list, list + 8), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    e.object->effect->GetFloatArray("tint", tint, 4);
    // Only the final color is checked; the three-element and empty writes before it must merely
    // not abort the script.
    EXPECT_EQ(std::vector<float>(tint, tint + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
    // ID3DXEffect::GetTexture adds a reference, which the Release below returns.
    IDirect3DBaseTexture9* bound = nullptr;
    e.object->effect->GetTexture("tex", &bound);
    EXPECT_NE(bound, nullptr);
    if (bound)
        bound->Release();
    // Cleanup must both empty the bookkeeping list and unbind the texture in the effect itself.
    call("s", "clean");
    EXPECT_TRUE(e.object->boundTextures.empty());
    e.object->effect->GetTexture("tex", &bound);
    EXPECT_EQ(bound, nullptr);
}

TEST_F(EffectScriptTest, EmptyHandlesAndBrokenFiles) {
    const std::string broken = write("broken.fx", "float4 ps() : COLOR {\n  return nothingHere;\n}\n"
                                                  "technique t { pass { PixelShader = compile ps_2_0 ps(); } }\n");
    ASSERT_TRUE(compile("s", "void run() {\n"
                             "  effect e = createEffectFromFile(\"" + broken + "\");\n"
                             "  effect m = createEffectFromFile(\"no-such.fx\");\n"
                             "  uint n = 5; texture t; vectorN v(4); vector3 p; color c; matrix4 x; float f = 1; int i = 1;\n"
                             "  int r = e.isValid() + e.validateTechnique(\"t\") + e.setTechnique(\"t\") + e.begin(n, 0)\n"
                             "        + e.beginPass(0) + e.commitChanges() + e.endPass() + e.end() + e.endNoCleanup();\n"
                             "  e.setParamTexture(\"a\", t); e.setParamCubeTexture(\"a\", cubeTexture());\n"
                             "  e.setParamVolumeTexture(\"a\", volumeTexture()); e.setParamFloat(\"a\", f); e.setParamInt(\"a\", i);\n"
                             "  e.setParamVectorN(\"a\", v); e.setParamVector(\"a\", p); e.setParamVector4Array(\"a\", v);\n"
                             "  e.setParamColor(\"a\", c); e.setParamMatrix(\"a\", x); e.cleanup();\n"
                             "  logPrint(\"sum \" + r + \" passes \" + n + \" missing \" + m.isValid());\n"
                             "}\n"));
    // The script runs twice so that the single "does not compile" check below proves a failed file
    // is reported once, not once per load.
    testing::internal::CaptureStderr();
    call("s", "run");
    call("s", "run");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(log().size(), 2u);
    // Only the first run's line is compared; the second run produces the same log line again,
    // making two.
    EXPECT_EQ(log()[0], "[] sum 0 passes 0 missing 0");
    // One report per file, naming it, with the compiler's line.
    EXPECT_NE(err.find("effect \"" + broken + "\": does not compile"), std::string::npos) << err;
    EXPECT_NE(err.find("Effect compilation error\n--------------\n"), std::string::npos) << err;
    EXPECT_NE(err.find(broken + ":2"), std::string::npos) << err;
    EXPECT_NE(err.find("effect \"no-such.fx\": missing"), std::string::npos) << err;
    EXPECT_EQ(err.find("does not compile"), err.rfind("does not compile")) << err;
}

// Constructing the pass scope with an effect must set up pass 0: a vertex shader is bound and the
// device's world transform is in the constants. Leaving the scope unbinds the shader, and a null
// effect gives an inactive scope.
TEST_F(EffectScriptTest, EffectPassScopeDrawsThroughPassZero) {
    const std::string file = write("m.fx", kMatrices);
    dp::EffectHandle e = dp::createEffectFromFile(*rt, file);
    ASSERT_TRUE(e.object);
    const D3DXMATRIX W(1, 2, 0, 0, 0, 1, 3, 0, 0, 0, 1, 0, 4, 5, 6, 1);
    device->SetTransform(D3DTS_WORLD, &W);
    {
        dp::EffectPassScope pass(device, e.object);
        EXPECT_TRUE(pass.active());
        IDirect3DVertexShader9* vs = nullptr;
        device->GetVertexShader(&vs);
        EXPECT_NE(vs, nullptr);
        if (vs)
            vs->Release();
        // "world" sits at c4..c7, column by column.
        const std::vector<float> got = registers(4, 4), want = columns(W);
        // The check is exact here, because world is copied and not computed.
        EXPECT_EQ(got, want);
    }
    IDirect3DVertexShader9* vs = nullptr;
    device->GetVertexShader(&vs);
    EXPECT_EQ(vs, nullptr);
    dp::EffectPassScope none(device, nullptr);
    EXPECT_FALSE(none.active());
}

// Effects through the real player: a scriplet loads, validates and runs an
// effect's passes and bakes a texture from a texture shader; a broken effect
// is reported with its file and line and the demo plays on; every effect
// declaration compiles under --check.
#include "fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

namespace {

using e2e::DataSetDir;

// One technique, "glow", with two passes: pass a sets both shaders, pass b only blend states. This
// is why begin is expected to report 2 passes, and why `strength` is the parameter the scriplet
// sets in each pass.
const char* const kGlow = "float4x4 WorldViewProjection : WORLDVIEWPROJECTION;\n"
                          "float strength = 1;\n"
                          "float4 vs(float4 p : POSITION) : POSITION { return mul(p, WorldViewProjection); }\n"
                          "float4 ps() : COLOR { return float4(strength, 0, 0, 1); }\n"
                          "technique glow {\n"
                          "  pass a { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); }\n"
                          "  pass b { AlphaBlendEnable = true; SrcBlend = One; DestBlend = One; }\n"
                          "}\n";

// init loads a good and a broken effect and bakes an 8x4 texture from grad.tx's function "grad",
// then logs the results. Booleans print as 1 or 0, as in "valid 1 0". render starts the pass
// counts at 9, so the logged values show begin overwrote them: 2 for glow, 0 for the broken
// effect.
const char* const kUser = "effect e; effect broken; texture baked;\n"
                          "void init() {\n"
                          "  e = createEffectFromFile(\"glow.fx\");\n"
                          "  broken = createEffectFromFile(\"broken.fx\");\n"
                          "  baked = generateProceduralTextureFromFile(\"grad.tx\", \"grad\", \"\", 8, 4);\n"
                          "  int w = 0; int h = 0; baked.getSize(w, h);\n"
                          "  logPrint(\"valid \" + e.isValid() + \" \" + broken.isValid() + \" validate \" +\n"
                          "           e.validateTechnique(\"glow\") + \" set \" + e.setTechnique(\"glow\") + \" baked \" + w + \"x\" + h);\n"
                          "}\n"
                          "void render(float t) {\n"
                          "  uint passes = 9;\n"
                          "  int r = e.begin(passes, 0);\n"
                          "  for (uint p = 0; p < passes; p++) {\n"
                          "    e.beginPass(p); float s = t; e.setParamFloat(\"strength\", s); e.commitChanges(); e.endPass();\n"
                          "  }\n"
                          "  logPrint(\"t \" + t + \" begin \" + r + \" passes \" + passes + \" end \" + e.end());\n"
                          "  uint none = 9; broken.begin(none, 0);\n"
                          "  logPrint(\"broken passes \" + none);\n"
                          "}\n";

TEST(Effects, AScripletRunsPassesAndABrokenEffectIsReportedOnce) {
    DataSetDir dir("effects-play");
    dir.writePicture("splash.jpg");
    // One scene, "fx", running the scriplet below.
    dir.write("main.demo", "3\n1\n1\nfx fx.as 0 -1 0 0 0\n0\n");
    dir.write("fx.as", kUser);
    dir.write("glow.fx", kGlow);
    dir.write("broken.fx", "float4 ps() : COLOR {\n  return missingValue;\n}\n"
                           "technique t { pass { PixelShader = compile ps_2_0 ps(); } }\n");
    dir.write("grad.tx", "float4 grad(float2 p : POSITION) : COLOR { return float4(p, 0, 1); }\n");
    // The second run reads every shader (the broken one's messages too)
    // from the first run's disk cache and must behave the same.
    const std::string cache = dir.file("shader-cache");
    size_t records = 0;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "compiled" : "from the disk cache");
        // Headless at 10 fps for 3 frames in a 64x48 mode, with the data set's directory as
        // working directory.
        e2e::ProcessResult r = e2e::runPlayer({"--headless", "--fps", "10", "--frames", "3", "--mode", "64x48",
                                               "--shader-cache", cache, "main.demo"},
                                              dir.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("[fx] valid 1 0 validate 1 set 1 baked 8x4"), std::string::npos) << r.err;
        // At 10 frames per second one of the three frames renders at t = 0.1.
        EXPECT_NE(r.err.find("[fx] t 0.1 begin 0 passes 2 end 0"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("[fx] broken passes 0"), std::string::npos) << r.err;
        // The compile error: once, naming the file and its line.
        const std::string report = "effect \"broken.fx\": does not compile";
        ASSERT_NE(r.err.find(report), std::string::npos) << r.err;
        // begin is called on the broken effect in every frame, yet the first and last occurrences
        // of the report coincide, so it is printed only once.
        EXPECT_EQ(r.err.find(report), r.err.rfind(report)) << r.err;
        EXPECT_NE(r.err.find("broken.fx:2"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("missingValue"), std::string::npos) << r.err;
        // Counts the entries in the cache directory; each compiled shader is expected to add at
        // least one.
        const size_t now = size_t(std::distance(std::filesystem::directory_iterator(cache), {}));
        if (run == 0)
            EXPECT_GE(now, 4u); // glow's two shaders, the broken one, the texture shader
        else
            EXPECT_EQ(now, records); // nothing compiled again
        // Carries run 0's count into run 1's comparison.
        records = now;
    }
}

// The script names every effect method and every parameter type. x.fx and x.tx are never written,
// so the test rests only on the script compiling under --check and the exit code being 0.
TEST(Effects, EveryDeclarationCompilesUnderCheck) {
    DataSetDir dir("effects-check");
    dir.writePicture("splash.jpg");
    dir.write("main.demo", "3\n1\n1\nall all.as 0 -1 0 0 0\n0\n");
    dir.write("all.as", "void render(float t) {\n"
                        "  effect e = createEffectFromFile(\"x.fx\");\n"
                        "  texture p = generateProceduralTextureFromFile(\"x.tx\", \"f\", \"\", 4, 4);\n"
                        "  uint n = 0; texture tx; cubeTexture c; volumeTexture v; vectorN vn(4); vector3 v3;\n"
                        "  color col; matrix4 m; float f = 1; int i = 2;\n"
                        "  int r = e.isValid() + e.validateTechnique(\"t\") + e.setTechnique(\"t\") + e.begin(n, 0)\n"
                        "        + e.beginPass(0) + e.commitChanges() + e.endPass() + e.end() + e.endNoCleanup();\n"
                        "  e.setParamTexture(\"a\", tx); e.setParamCubeTexture(\"a\", c); e.setParamVolumeTexture(\"a\", v);\n"
                        "  e.setParamFloat(\"a\", f); e.setParamInt(\"a\", i); e.setParamVectorN(\"a\", vn);\n"
                        "  e.setParamVector(\"a\", v3); e.setParamVector4Array(\"a\", vn); e.setParamColor(\"a\", col);\n"
                        "  e.setParamMatrix(\"a\", m); e.cleanup();\n"
                        "}\n");
    e2e::ProcessResult r = e2e::runPlayer({"--check", "main.demo"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

} // namespace

// Scriplets compiled against the registered declarations, logging values
// that are compared with the expected log lines: this checks the
// declarations, the calling conventions and the behaviour together.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/camera_state.h"
#include "scriptapi/script_random.h"
#include "scene/scene_context.h"
#include "script_runner.h"

namespace dp::test {
namespace {

// One scriptlet: a name for failure messages, the statements run as the body of main, and the
// exact log lines expected, in order.
struct ScriptCase {
    const char* name;
    const char* body;
    std::vector<std::string> log;
};

// Each case runs in its own runner, so registrations, script globals and device state start fresh.
// A compile or run failure prints the engine errors, and the ASSERT leaves runCases, skipping the
// remaining cases.
void runCases(const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptRunner runner;
        ASSERT_TRUE(runner.runMain(c.body)) << runner.errors();
        // The log functions print a "[test]" prefix, the label, then values with six decimals, so
        // expected strings must match that format exactly.
        EXPECT_EQ(runner.logLines(), c.log);
    }
}

// The angle to (0, 1, 0) is pi/2, printed as 1.570796, and the angle to a zero vector is 0.
// Dividing by 0 gives a signed infinity per component. v * m treats v as (1, 2, 3, 1): x = 1 + 5 =
// 6, y = 2 + 6 = 8, z = 3 + 7 = 10. w = 1 + 2 = 3 is neither returned nor divided out.
TEST(ScriptValueTypes, Vector3) {
    runCases({
        {"construct and fields", "vector3 v(1, 2, 3); v.y = 5; logPrint1v(\"v\", v);", {"[test] v 1.000000 5.000000 3.000000"}},
        {"default is zero", "vector3 v; logPrint1v(\"v\", v);", {"[test] v 0.000000 0.000000 0.000000"}},
        {"length", "vector3 v(3, 4, 0); logPrint1f(\"l\", v.length()); logPrint1f(\"l2\", v.lengthsq());",
         {"[test] l 5.000000", "[test] l2 25.000000"}},
        {"normalize", "vector3 v(0, 0, 2); v.normalize(); logPrint1v(\"n\", v);", {"[test] n 0.000000 0.000000 1.000000"}},
        {"angle", "vector3 a(1, 0, 0); logPrint1f(\"a\", a.getAngleTo(vector3(0, 1, 0))); "
                  "logPrint1f(\"z\", a.getAngleTo(vector3(0, 0, 0))); logPrint1f(\"p\", a.getAngleTo(a));",
         {"[test] a 1.570796", "[test] z 0.000000", "[test] p 0.000000"}},
        {"projectOn", "vector3 a(2, 0, 0); logPrint1v(\"p\", a.projectOn(vector3(1, 1, 0)));",
         {"[test] p 1.000000 0.000000 0.000000"}},
        {"operators", "vector3 a(1, 2, 3); vector3 b(4, 5, 6); logPrint1v(\"+\", a + b); logPrint1v(\"-\", a - b); "
                      "logPrint1v(\"*\", a * 2.0f); logPrint1v(\"/\", b / 2.0f);",
         {"[test] + 5.000000 7.000000 9.000000", "[test] - -3.000000 -3.000000 -3.000000",
          "[test] * 2.000000 4.000000 6.000000", "[test] / 2.000000 2.500000 3.000000"}},
        {"divide by zero", "vector3 a(1, -1, 2); logPrint1v(\"d\", a / 0.0f);", {"[test] d inf -inf inf"}},
        {"dot and cross", "vector3 a(1, 0, 0); vector3 b(0, 1, 0); logPrint1f(\"d\", dot(a, b)); "
                          "logPrint1v(\"c\", cross(a, b));",
         {"[test] d 0.000000", "[test] c 0.000000 0.000000 1.000000"}},
        {"times matrix drops w", "matrix4 m(1,0,0,1, 0,1,0,0, 0,0,1,0, 5,6,7,2); vector3 v(1, 2, 3); "
                                 "logPrint1v(\"t\", v * m);",
         {"[test] t 6.000000 8.000000 10.000000"}},
    });
}

// A default quaternion is the identity (w 1). rotateAxisAngle replaces the rotation rather than
// composing it, so two 1-radian calls still give angle 1, not 2. rotateYawPitchRoll(0, 0, 0)
// overwrites (1, 2, 3, 4) with the identity. A default color has alpha 0.
TEST(ScriptValueTypes, QuaternionColorMatrix) {
    // inverse returns the determinant, 2 * 4 * 0.5 = 4, and _22 becomes 1/4; with a zero scale it
    // returns 0 and leaves the matrix as it was (_22 still 1). Row vectors meet the left matrix
    // first: the origin times t * s moves to (1, 0, 0), then scales to (2, 0, 0). translation2DTex
    // puts the offset in _31 and _32 and ignores z. Zero field of view and aspect each take a
    // default, and _22 / _11 = 1.333333 is a 4:3 aspect.
    runCases({
        {"quaternion identity", "quaternion q; logPrint1f(\"w\", q.w); logPrint1f(\"x\", q.x);",
         {"[test] w 1.000000", "[test] x 0.000000"}},
        {"rotateAxisAngle replaces", "quaternion q; q.rotateAxisAngle(vector3(0, 0, 1), 1.0f); "
                                     "q.rotateAxisAngle(vector3(0, 0, 1), 1.0f); vector3 axis; float angle; "
                                     "q.toAxisAngle(axis, angle); logPrint1f(\"angle\", angle);",
         {"[test] angle 1.000000"}},
        {"yaw pitch roll", "quaternion q(1, 2, 3, 4); q.rotateYawPitchRoll(0, 0, 0); logPrint1f(\"w\", q.w);",
         {"[test] w 1.000000"}},
        {"color", "color c(0.5, 0.25, 1, 0); logPrint1f(\"g\", c.g); color d; logPrint1f(\"a\", d.a);",
         {"[test] g 0.250000", "[test] a 0.000000"}},
        {"matrix fields", "matrix4 m; m.identity(); m._43 = 7; logPrint1m(\"m\", m);",
         {"[test] m\n1.000000 0.000000 0.000000 0.000000\n0.000000 1.000000 0.000000 0.000000\n"
          "0.000000 0.000000 1.000000 0.000000\n0.000000 0.000000 7.000000 1.000000"}},
        {"inverse returns determinant", "matrix4 m; m.scaling(vector3(2, 4, 0.5)); logPrint1f(\"det\", m.inverse()); "
                                        "logPrint1f(\"_22\", m._22);",
         {"[test] det 4.000000", "[test] _22 0.250000"}},
        {"singular inverse", "matrix4 m; m.scaling(vector3(0, 1, 1)); logPrint1f(\"det\", m.inverse()); "
                             "logPrint1f(\"_22\", m._22);",
         {"[test] det 0.000000", "[test] _22 1.000000"}},
        {"product order", "matrix4 t; t.translation(vector3(1, 0, 0)); matrix4 s; s.scaling(vector3(2, 2, 2)); "
                          "logPrint1v(\"ts\", vector3(0, 0, 0) * (t * s)); logPrint1v(\"st\", vector3(0, 0, 0) * (s * t));",
         {"[test] ts 2.000000 0.000000 0.000000", "[test] st 1.000000 0.000000 0.000000"}},
        {"translation2DTex", "matrix4 m; m.translation2DTex(vector3(0.5, 0.25, 9)); logPrint1f(\"31\", m._31); "
                             "logPrint1f(\"32\", m._32); logPrint1f(\"43\", m._43); logPrint1f(\"33\", m._33);",
         {"[test] 31 0.500000", "[test] 32 0.250000", "[test] 43 0.000000", "[test] 33 1.000000"}},
        {"perspective defaults per argument", "matrix4 m; m.perspective(0, 0, 1, 1000); logPrint1f(\"34\", m._34); "
                                              "logPrint1f(\"ratio\", m._22 / m._11); logPrint1f(\"22\", m._22);",
         {"[test] 34 1.000000", "[test] ratio 1.333333", "[test] 22 1.792591"}},
    });
}

// Each new operation is multiplied on the right, so it acts after the earlier ones: (1, 1, 1) is
// moved to (2, 1, 1), then scaled to (4, 2, 2), and the pop brings back (2, 1, 1). After three
// pushes, popAll leaves _41 = 2, undoing one level. getTop returns a reference, so assigning its
// fields changes the stack. After b = a, both variables share one stack.
TEST(ScriptValueTypes, MatrixStack) {
    // rotateAxisLocal acts before the earlier translate: (1, 0, 0) turns to (0, 1, 0), then moves
    // to (5, 1, 0). pushWM loads the world matrix (x 7) as the top, so after translate(1, 1, 1)
    // and updateWorldMatrix the world x is 8. popWM restores the world x to 7 and the top's x to
    // 0. loadWorldMatrix copies the world into the top.
    runCases({
        {"push pop", "matrixStack s; s.translate(1, 0, 0); s.push(); s.scale(2, 2, 2); "
                     "logPrint1v(\"a\", vector3(1, 1, 1) * s.getTop()); s.pop(); "
                     "logPrint1v(\"b\", vector3(1, 1, 1) * s.getTop());",
         {"[test] a 4.000000 2.000000 2.000000", "[test] b 2.000000 1.000000 1.000000"}},
        {"popAll pops one level", "matrixStack s; s.push(); s.translate(1, 0, 0); s.push(); s.translate(1, 0, 0); "
                                  "s.push(); s.translate(1, 0, 0); s.popAll(); "
                                  "logPrint1f(\"x\", s.getTop()._41);",
         {"[test] x 2.000000"}},
        {"getTop writes through", "matrixStack s; s.getTop()._42 = 3; logPrint1f(\"y\", s.getTop()._42);",
         {"[test] y 3.000000"}},
        {"assignment shares", "matrixStack a; matrixStack b; b = a; a.translate(0, 0, 5); "
                              "logPrint1f(\"z\", b.getTop()._43);",
         {"[test] z 5.000000"}},
        {"local operations", "matrixStack s; s.translate(5, 0, 0); s.rotateAxisLocal(vector3(0, 0, 1), 1.5707964); "
                             "logPrint1v(\"p\", vector3(1, 0, 0) * s.getTop());",
         {"[test] p 5.000000 1.000000 0.000000"}},
        {"pushWM popWM restore world",
         "matrix4 w; w.translation(vector3(7, 8, 9)); setWorldMatrix(w); matrixStack s; s.pushWM(); "
         "s.translate(1, 1, 1); s.updateWorldMatrix(); matrix4 mid; getWorldMatrix(mid); logPrint1f(\"mid\", mid._41); "
         "s.popWM(); matrix4 after; getWorldMatrix(after); logPrint1f(\"after\", after._41); "
         "logPrint1f(\"top\", s.getTop()._41);",
         {"[test] mid 8.000000", "[test] after 7.000000", "[test] top 0.000000"}},
        {"loadWorldMatrix", "matrix4 w; w.translation(vector3(0, 2, 0)); setWorldMatrix(w); matrixStack s; "
                            "s.loadWorldMatrix(); logPrint1f(\"y\", s.getTop()._42);",
         {"[test] y 2.000000"}},
    });
}

// An index outside 0 to size-1 reads 0, and a write there is dropped: get(3) on three items gives
// 0, and set(3) and set(-1) leave the size at 3. push_back then grows it to 4. Triple index 1
// covers items 3 to 5, so on six items index 2 is out of range. After the overlapping copyN, items
// 1 and 4 read 1 and 4. vectorN assignment copies the items, unlike matrixStack.
TEST(ScriptValueTypes, VectorN) {
    runCases({
        {"own items bounds", "vectorN v(3); logPrint1f(\"get3\", v.get(3)); v.set(3, 5); v.set(-1, 5); "
                             "logPrint1f(\"size\", v.size()); v.push_back(2); logPrint1f(\"size\", v.size()); "
                             "logPrint1f(\"last\", v.get(3));",
         {"[test] get3 0.000000", "[test] size 3.000000", "[test] size 4.000000", "[test] last 2.000000"}},
        // An out-of-range getVector3 writes nothing, but the engine passes
        // output parameters through a default-constructed (zero) temporary.
        {"triples", "vectorN v(6); v.setVector3(1, vector3(1, 2, 3)); v.set3(2, 9, 9, 9); vector3 o(7, 7, 7); "
                    "v.getVector3(2, o); logPrint1v(\"skipped\", o); v.getVector3(1, o); logPrint1v(\"o\", o); "
                    "v.getVector3(-1, o); logPrint1v(\"negative\", o);",
         {"[test] skipped 0.000000 0.000000 0.000000", "[test] o 1.000000 2.000000 3.000000",
          "[test] negative 0.000000 0.000000 0.000000"}},
        {"set4 and copyN overlap", "vectorN v(8); v.set4(0, 1, 2, 3, 4); v.set4(2, 9, 9, 9, 9); v.copyN(0, 1, 4); "
                                   "logPrint1f(\"1\", v.get(1)); logPrint1f(\"4\", v.get(4));",
         {"[test] 1 1.000000", "[test] 4 4.000000"}},
        {"assignment copies", "vectorN a(2); a.set(1, 3); vectorN b; b = a; a.set(1, 4); logPrint1f(\"b\", b.get(1));",
         {"[test] b 3.000000"}},
    });
}

// fract(-0.25) = 0.75 (x minus floor x). mod(-1, 3) = -1 keeps the sign of the dividend. clamp(5,
// 10, 0) returns 10, so with reversed bounds the lower one wins. step(0.5, 0.5) = 0, so equality
// counts as below the edge. mix(2, 4, 0.25) = 2 + 0.25 * 2 = 2.5. floatToInt(-1.7) truncates
// toward zero to -1. Hex prints -1 as eight digits, and binary pads to 32.
TEST(ScriptGlobalFunctions, MathAndText) {
    // substr takes a start and a length, and a negative length runs to the end ("cdef"). A start
    // past the end leaves r empty, which shows as the double space after "[test]". Under the
    // runner's settings, quality settings 1 and 3 read 1, while 0 and 9 read 0. rand(0) returns 0.
    runCases({
        {"scalar", "logPrint1f(\"fract\", fract(-0.25)); logPrint1f(\"mod\", mod(-1, 3)); "
                   "logPrint1f(\"clamp\", clamp(5, 10, 0)); logPrint1f(\"step\", step(0.5, 0.5)); "
                   "logPrint1f(\"smooth\", smoothstep(0, 1, 0.5)); logPrint1f(\"deg\", degrees(3.14159265)); "
                   "logPrint1f(\"mix\", mix(2, 4, 0.25)); logPrint1f(\"pow\", pow(2, 10));",
         {"[test] fract 0.750000", "[test] mod -1.000000", "[test] clamp 10.000000", "[test] step 0.000000",
          "[test] smooth 0.500000", "[test] deg 180.000000", "[test] mix 2.500000", "[test] pow 1024.000000"}},
        {"conversions", "string s; intToStringAsHex(-1, s); logPrint(s); intToStringAsBinary(5, s); logPrint(s); "
                        "floatToString(2, s); logPrint(s); intToString(-42, s); logPrint(s); intToChar(65, s); "
                        "logPrint(s); logPrint1f(\"i\", floatToInt(-1.7)); logPrint1f(\"f\", intToFloat(3));",
         {"[test] FFFFFFFF", "[test] 00000000000000000000000000000101", "[test] 2.000000", "[test] -42", "[test] A",
          "[test] i -1.000000", "[test] f 3.000000"}},
        {"substr and strlen", "string r; substr(\"abcdef\", 2, 3, r); logPrint(r); "
                              "substr(\"abcdef\", 2, -1, r); logPrint(r); substr(\"abcdef\", 10, 1, r); "
                              "logPrint1f(r, strlen(\"abc\"));",
         {"[test] cde", "[test] cdef", "[test]  3.000000"}},
        {"quality settings", "logPrint1f(\"0\", engineGetQualitySettings(0)); logPrint1f(\"1\", engineGetQualitySettings(1)); "
                             "logPrint1f(\"3\", engineGetQualitySettings(3)); logPrint1f(\"9\", engineGetQualitySettings(9)); "
                             "logPrint1f(\"p\", engineGetQualitySettings_PixShaders());",
         {"[test] 0 0.000000", "[test] 1 1.000000", "[test] 3 1.000000", "[test] 9 0.000000", "[test] p 1.000000"}},
        {"rand(0) is harmless", "logPrint1f(\"r\", rand(0));", {"[test] r 0.000000"}},
    });
}

TEST(ScriptGlobalFunctions, RandomSequenceFollowsTheSeed) {
    ScriptRunner runner;
    // Seeds the script generator through the runtime, so the two script calls must give the first
    // two values of that sequence, in order.
    runner.rt.get<ScriptRandom>().srand(1);
    ASSERT_TRUE(runner.runMain("logPrint1f(\"a\", rand(32768)); logPrint1f(\"b\", rand(32768));")) << runner.errors();
    // The first values of the generator from seed 1.
    EXPECT_EQ(runner.logLines(), (std::vector<std::string>{"[test] a 41.000000", "[test] b 18467.000000"}));
}

// The SceneContext fields set before the run are what the script queries return. An unknown tag
// gives -1, and an unknown curve or path gives zeros. execSceneFunc on an unknown scene logs
// nothing and does not fail the run. endDemo writes no log line; it only sets endRequested, which
// is checked after the run.
TEST(ScriptGlobalFunctions, SceneQueriesReadTheTimeline) {
    ScriptRunner runner;
    SceneContext& scene = runner.rt.get<SceneContext>();
    scene.sceneStart = 2;
    scene.sceneEnd = 6;
    scene.sceneProgress = 0.25f;
    scene.scenePos = {1, 2, 3};
    scene.globalTimeTags["drop"] = 12.5f;
    // Read back by engineGetQualitySettings_ReduceLOD, which is logged as 1.
    runner.rt.quality.reduceLOD = true;
    ASSERT_TRUE(runner.runMain(
        "logPrint1f(\"start\", getSceneStart()); logPrint1f(\"end\", getSceneEnd()); "
        "logPrint1f(\"progress\", getSceneProgress()); logPrint1v(\"pos\", getScenePos()); "
        "logPrint1f(\"tag\", getTimeTag(\"drop\")); logPrint1f(\"none\", getTimeTag(\"nothing\")); "
        "logPrint1f(\"curve\", getCurveData(\"unknown\")); logPrint1v(\"path\", getPathDataValue(\"unknown\", 0.5)); "
        "logPrint1f(\"lod\", engineGetQualitySettings_ReduceLOD()); "
        "execSceneFunc(\"nowhere\", \"f\"); setClearColor(color(1, 0, 0, 1)); endDemo();"))
        << runner.errors();
    EXPECT_EQ(runner.logLines(),
              (std::vector<std::string>{"[test] start 2.000000", "[test] end 6.000000", "[test] progress 0.250000",
                                        "[test] pos 1.000000 2.000000 3.000000", "[test] tag 12.500000",
                                        "[test] none -1.000000", "[test] curve 0.000000",
                                        "[test] path 0.000000 0.000000 0.000000", "[test] lod 1.000000"}));
    EXPECT_TRUE(runner.rt.endRequested);
}

// A camera at z -5 gives a view matrix _43 of 5. Changes made between startCameraOverride and
// endCameraOverride are discarded, so the position reads back as (0, 0, -5). A default light has
// type 1. After bind, attenuation0 reads 1 for that type but 0 for type 3. The width of 800 comes
// from the runner's device.
TEST(ScriptRenderState, CameraAndLights) {
    ScriptRunner runner;
    ASSERT_TRUE(runner.runMain(
        "setCameraPos(vector3(0, 0, -5)); logPrint1v(\"eye\", getCameraPos()); "
        "matrix4 v = getCameraViewMatrix(); logPrint1f(\"v43\", v._43); "
        "startCameraOverride(); setCameraPos(vector3(1, 2, 3)); endCameraOverride(); "
        "logPrint1v(\"back\", getCameraPos()); "
        "light l; logPrint1f(\"type\", l.type); l.diffuse = color(1, 1, 1, 1); l.bind(2); "
        "logPrint1f(\"att0\", l.attenuation0); light d; d.type = 3; d.bind(3); logPrint1f(\"datt0\", d.attenuation0); "
        "material m; m.power = 8; m.setCurrent(1); logPrint1f(\"w\", getScreenWidth()); "
        "logPrint1f(\"interactive\", isInteractiveCamera());"))
        << runner.errors();
    EXPECT_EQ(runner.logLines(), (std::vector<std::string>{
                                     "[test] eye 0.000000 0.000000 -5.000000", "[test] v43 5.000000",
                                     "[test] back 0.000000 0.000000 -5.000000", "[test] type 1.000000",
                                     "[test] att0 1.000000", "[test] datt0 0.000000", "[test] w 800.000000",
                                     "[test] interactive 0.000000"}));
    // The newest SetLight record has index 3, from the later d.bind(3), which shows that bind
    // reaches the device.
    const TraceRecord* setLight = runner.device->log().last(TraceCall::SetLight);
    ASSERT_NE(setLight, nullptr);
    EXPECT_EQ(setLight->u(0), 3u);
    // The power set in script, 8, arrives in the material the device received.
    const TraceRecord* material = runner.device->log().last(TraceCall::SetMaterial);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->get<D3DMATERIAL9>(0).Power, 8.0f);
}

} // namespace
} // namespace dp::test

// The registered declarations: every group registers without an engine
// error, and the global functions exist with the declarations scripts were
// written against, in the registration order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_runner.h"

namespace dp::test {
namespace {

// Constructing the runner registers every group, and errors() collects the engine's messages, so
// an empty string means no registration call reported a problem.
TEST(ScriptRegistration, GroupsRegisterWithoutErrors) {
    ScriptRunner runner;
    EXPECT_EQ(runner.errors(), "");
}

// Resolves each declaration and requires the function ids to rise strictly in list order, relying
// on the engine giving out ids as functions are registered. A list may skip functions, since only
// the relative order of the named ones is checked. Starting previous at -1 lets any non-negative
// first id pass.
void expectInOrder(asIScriptEngine* engine, const std::vector<const char*>& decls) {
    int previous = -1;
    for (const char* decl : decls) {
        asIScriptFunction* f = engine->GetGlobalFunctionByDecl(decl);
        // A fatal assertion in a helper leaves only the helper, not the calling test, so later
        // checks in the test still run. Streaming decl names the declaration that failed to
        // resolve.
        ASSERT_NE(f, nullptr) << decl;
        // The comparison is with the previous entry of this list, not with the previously
        // registered function. For example, ids 10, 14, 12 fail at the third entry.
        EXPECT_GT(f->GetId(), previous) << decl << " registered out of order";
        previous = f->GetId();
    }
}

TEST(ScriptRegistration, GlobalFunctionsInOrder) {
    ScriptRunner runner;
    // Declarations must match exactly, down to parameter modifiers such as &in and &inout. A
    // declaration that differs only in a modifier fails to resolve and stops the helper at the
    // null check.
    expectInOrder(runner.engine,
                  {"void logPrint(string)", "void logPrint1f(string &in,float &in)",
                   "void logPrint1v(string &in,vector3 &in)", "void logPrint1m(string &in,matrix4 &in)",
                   "int engineGetQualitySettings(int)", "int engineGetQualitySettings_ReduceLOD()",
                   "int engineGetQualitySettings_PixShaders()", "float randf()", "int rand(int)",
                   "float sin(float &in)", "float cos(float &in)", "float tan(float &in)", "float asin(float &in)",
                   "float acos(float &in)", "float atan(float &in)", "float degrees(float &in)",
                   "float radians(float &in)", "float pow(float &in,float &in)", "float sqrt(float &in)",
                   "float abs(float &in)", "float floor(float &in)", "float ceil(float &in)",
                   "float mod(float &in,float &in)", "float fract(float &in)", "float min(float &in,float &in)",
                   "float max(float &in,float &in)", "float clamp(float &in,float &in,float &in)",
                   "float mix(float &in,float &in,float &in)", "float step(float &in,float &in)",
                   "float smoothstep(float &in,float &in,float &in)", "int floatToInt(float &in)",
                   "float intToFloat(int &in)", "void intToChar(int,string &inout)",
                   "void intToString(int,string &inout)", "void intToStringAsHex(int,string &inout)",
                   "void intToStringAsBinary(int,string &inout)", "void floatToString(float,string &inout)",
                   "int strlen(string &in)", "void substr(string &in,int,int,string &inout)",
                   "void loadStringFromFile(string &in,string &inout)"});
}

// The timeline's group: scene queries, curves, paths and requests.
TEST(ScriptRegistration, TimelineFunctionsInOrder) {
    ScriptRunner runner;
    // Each test builds its own runner, so these ids come from a fresh engine and do not depend on
    // what other tests registered.
    expectInOrder(runner.engine,
                  {"float getSceneStart()", "float getSceneEnd()", "float getSceneProgress()",
                   "float getAbsoluteTime()", "vector3 getScenePos()", "vector3 getSceneScale()",
                   "vector3 getSceneRot()", "vector3 getSceneDir()", "vector3 getSceneUp()",
                   "float getTimeTag(string)", "void endDemo()", "void execSceneFunc(string,string)",
                   "float getCurveData(string)", "float getCurveDataValue(string,float)",
                   "vector3 getPathData(string)", "vector3 getPathDataValue(string,float)",
                   "void setClearColor(color &in)"});
}

// The two lists share "void getWorldMatrix(matrix4 &out)": it leads the first list and ends the
// second, so every listed math global must come before every listed render-state function. The
// value-returning getViewMatrix and getProjectionMatrix are separate overloads from the &out
// versions and are resolved on their own.
TEST(ScriptRegistration, RenderStateFunctionsInOrder) {
    ScriptRunner runner;
    expectInOrder(runner.engine,
                  {"void getWorldMatrix(matrix4 &out)", "void getViewMatrix(matrix4 &out)",
                   "void getProjectionMatrix(matrix4 &out)", "void setWorldMatrix(matrix4 &in)",
                   "void clearZBuffer()", "void DXbeginScene()",
                   "void DXendScene()", "void clearColorBuffer(color &in)", "void clearAllBuffers(color &in)",
                   "void setTextureMatrix(int,matrix4 &in)", "void enableTextureMatrix(int,int)",
                   "void enableLight(int,int)", "void setGlobalAmbient(color &in)", "void setSpecularEnabled(int)",
                   "void textureOp_null()", "void textureOp_stdLighting()", "void textureOp_modulate(int,float)",
                   "void textureOp_customColorStage(int,int,int,int,int)",
                   "void textureOp_customAlphaStage(int,int,int,int)", "void blendOp_colorBurn()",
                   "void blendOp_2stageModulateAlpha()", "void blendOp_null()", "void blendOp_additiveBlending()",
                   "void blendOp_additiveBlendingNoSaturate()", "void blendOp_additiveBlendingFactor(float)",
                   "void blendOp_blend(float)", "void blendOp_alphaDecal(float)", "void drawOp_enableZ(int)",
                   "void drawOp_enableZwrite(int)", "void drawOp_CCWCull()", "void drawOp_CWCull()",
                   "void drawOp_noCull()", "void drawOp_setWireframe(int)",
                   "void drawOp_clipPlane(int,int,float,float,float,float)",
                   "void enableFog(color &in,float &in,float &in)", "void disableFog()", "vector3 getCameraPos()",
                   "vector3 getCameraTarget()", "vector3 getCameraUp()", "matrix4 getCameraViewMatrix()",
                   "matrix4 getCameraProjMatrix()", "int getScreenWidth()", "int getScreenHeight()",
                   "void setCameraPerspective(float,float,float,float)", "void setCameraPos(vector3 &in)",
                   "void setCameraTarget(vector3 &in)", "void setCameraUp(vector3 &in)",
                   "void startCameraOverride()", "void endCameraOverride()", "int isInteractiveCamera()",
                   "void pushRenderState()", "void popRenderState()", "void pushTextureStageState(int)",
                   "void popTextureStageState(int)"});
    // The math group's globals come first.
    expectInOrder(runner.engine, {"float dot(vector3 &in v1,vector3 &in v2)", "vector3 cross(vector3 &in v1,vector3 &in v2)",
                                  "matrix4 getViewMatrix()", "matrix4 getProjectionMatrix()",
                                  "void setViewMatrix(matrix4 &in)", "void setProjectionMatrix(matrix4 &in)",
                                  "void getWorldMatrix(matrix4 &out)"});
}

// Checks that each registered value type has the byte size and field offsets of its native layout,
// so that scripts read and write the right bytes of values passed by reference.
TEST(ScriptRegistration, ValueTypeSizesAndFieldOffsets) {
    ScriptRunner runner;
    // One row per type: the registered name, its total size in bytes and a sample of (field,
    // offset) pairs. Fields that are not listed are not checked.
    struct Expect {
        const char* type;
        int size;
        std::vector<std::pair<std::string, int>> fields;
    };
    // Float fields step by 4 bytes and color fields take 16, as in light, where diffuse is at 4,
    // specular at 20 and ambient at 36. The matrix4 samples, _14 at 12 and _21 at 16, pin a
    // row-major layout.
    const Expect expects[] = {
        {"vector3", 12, {{"x", 0}, {"y", 4}, {"z", 8}}},
        {"quaternion", 16, {{"x", 0}, {"y", 4}, {"z", 8}, {"w", 12}}},
        {"color", 16, {{"r", 0}, {"g", 4}, {"b", 8}, {"a", 12}}},
        {"matrix4", 64, {{"_11", 0}, {"_14", 12}, {"_21", 16}, {"_34", 44}, {"_44", 60}}},
        {"light", 112, {{"type", 0}, {"diffuse", 4}, {"specular", 20}, {"ambient", 36}, {"position", 52},
                        {"direction", 64}, {"range", 76}, {"falloff", 80}, {"attenuation0", 84},
                        {"attenuation1", 88}, {"attenuation2", 92}, {"theta", 96}, {"phi", 100}}},
        {"material", 68, {{"diffuse", 0}, {"ambient", 16}, {"specular", 32}, {"emissive", 48}, {"power", 64}}},
    };
    for (const Expect& e : expects) {
        // Tags every failure below with the type name, since the size and field messages alone do
        // not say which row failed.
        SCOPED_TRACE(e.type);
        asITypeInfo* t = runner.engine->GetTypeInfoByName(e.type);
        // An unregistered type ends the whole test here, and the rows after it are skipped.
        ASSERT_NE(t, nullptr);
        // GetSize returns an unsigned value, and the cast keeps the comparison between two ints.
        EXPECT_EQ(static_cast<int>(t->GetSize()), e.size);
        for (const auto& [name, offset] : e.fields) {
            bool found = false;
            // Scans all properties for each expected name. If a name matched twice, both offsets
            // would be checked.
            for (asUINT i = 0; i < t->GetPropertyCount(); ++i) {
                const char* propName = nullptr;
                int propOffset = -1;
                // Only the name and the offset are wanted, so the other outputs are passed as
                // null.
                t->GetProperty(i, &propName, nullptr, nullptr, nullptr, &propOffset);
                if (name == propName) {
                    found = true;
                    EXPECT_EQ(propOffset, offset) << name;
                }
            }
            // Catches an expected field that the type does not register at all, which the offset
            // check inside the loop would never reach.
            EXPECT_TRUE(found) << name;
        }
    }
}

} // namespace
} // namespace dp::test

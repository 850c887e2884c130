// Scriplets compiled and called by the real script host, with the string,
// math, render-state and global-function groups registered: what a data
// set's scene sees, end to end, compared with the expected log.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scriptapi/global_functions_api.h"
#include "scriptapi/math_api.h"
#include "scriptapi/render_state_api.h"
#include "scriptapi/string_api.h"
#include "timeline/timeline_script_api.h"
#include "core/runtime.h"
#include "platform/d3d9/trace/trace_device.h"
#include "script/script_host.h"
#include "scriptapi/script_log.h"
#include "scriptapi/script_random.h"
#include "scene/scene_context.h"

namespace dp::test {
namespace {

void registerCoreGroups(asIScriptEngine* engine, dp::ScriptHost& host) {
    dp::registerStringApi(engine, host);
    dp::registerMathApi(engine, host);
    dp::registerRenderStateApi(engine, host);
    dp::registerTimelineApi(engine, host);
    dp::registerGlobalFunctionsApi(engine, host);
}

class HostScriplet : public ::testing::Test {
protected:
    HostScriplet() : device(createTraceDevice(800, 600)) {
        rt.device = device;
        ScriptLog& log = rt.get<ScriptLog>();
        log.toStderr = false;
        log.keepLines = true;
        rt.get<ScriptRandom>().fixedSeed = 7;
    }
    ~HostScriplet() override {
        host.reset();
        device->Release();
    }
    // Compiles the source as scene `name` and calls its render(t).
    void render(const std::string& name, const std::string& source) {
        std::string error;
        ASSERT_TRUE(dp::compileScriplet(error, source.c_str(), *host, name)) << error;
        rt.get<SceneContext>().currentSceneName = name;
        dp::callEntryPoint(*host, name, dp::EntryPoint::Render);
    }
    std::vector<std::string>& lines() { return rt.get<ScriptLog>().lines; }

    dp::Runtime rt;
    TraceDevice* device;
    std::unique_ptr<dp::ScriptHost> host = std::make_unique<dp::ScriptHost>(rt, registerCoreGroups);
};

TEST_F(HostScriplet, ValueTypesAndLogsThroughTheHost) {
    render("intro", R"(
vector3 pos(1, 2, 3);
void render(float t) {
    logPrint1v("pos", pos);
    matrix4 m;
    m.translation(vector3(0, 0, 5));
    vector3 moved = pos * m;
    logPrint1v("moved", moved);
    quaternion q;
    logPrint1f("w", q.w);
    string s;
    intToStringAsHex(255, s);
    logPrint("hex " + s);
    vectorN v(2);
    v.set(1, 0.5);
    logPrint1f("v1", v.get(1));
}
)");
    EXPECT_EQ(lines(), (std::vector<std::string>{"[intro] pos 1.000000 2.000000 3.000000",
                                                 "[intro] moved 1.000000 2.000000 8.000000", "[intro] w 1.000000",
                                                 "[intro] hex FF", "[intro] v1 0.500000"}));
}

TEST_F(HostScriplet, FixedSeedMakesEveryScripletsSequenceTheSame) {
    const std::string source = R"(
void render(float t) {
    logPrint1f("r", rand(1000));
}
)";
    render("a", source);
    render("b", source); // compiling b reseeds with the same fixed seed
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(lines()[0].substr(4), lines()[1].substr(4));
}

TEST_F(HostScriplet, RenderStateSavePointsFromScript) {
    render("fx", R"(
void render(float t) {
    pushRenderState();
    blendOp_additiveBlending();
    drawOp_noCull();
    popRenderState();
    popRenderState();
    logPrint("done");
}
)");
    EXPECT_EQ(lines(), std::vector<std::string>{"[fx] done"});
    DWORD blend = 1;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, 0u); // the tracker's value at the push (nothing captured: 0)
}

TEST_F(HostScriplet, LoadTimeLinesNameTheSceneBeingLoaded) {
    // No scene is current while a scriplet loads: its global initialisers
    // and initGlobals() log as the scene it is loaded for, and the scene
    // context stays as it was.
    std::string error;
    ASSERT_TRUE(dp::compileScriplet(error, R"(
float first = note("initialiser");
float note(string text) { logPrint(text); return 1; }
void initGlobals() { logPrint1f("globals", first); }
void render(float t) { logPrint("render"); }
)",
                                *host, "intro"))
        << error;
    EXPECT_EQ(rt.get<SceneContext>().currentSceneName, "");
    EXPECT_EQ(host->loadingScene, "");
    rt.get<SceneContext>().currentSceneName = "other";
    dp::callEntryPoint(*host, "intro", dp::EntryPoint::Render);
    EXPECT_EQ(lines(), (std::vector<std::string>{"[intro] initialiser", "[intro] globals 1.000000", "[other] render"}));
}

} // namespace
} // namespace dp::test

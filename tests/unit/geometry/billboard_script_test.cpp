// Billboards, lines and trails as scriplets see them, through the real
// script host: trails over frames with a backward seek, a global line, and
// batches from script vectorN values.
#include "core/runtime.h"
#include "graphics/billboard_api.h"
#include "graphics/effect_api.h"
#include "graphics/texture_api.h"
#include "platform/d3d9/trace/trace_device.h"
#include "scene/camera_state.h"
#include "script/script_host.h"
#include "scriptapi/global_functions_api.h"
#include "scriptapi/math_api.h"
#include "scriptapi/script_log.h"
#include "scriptapi/string_api.h"

#include <gtest/gtest.h>

#include <memory>

using dp::TraceCall;
using dp::TraceDevice;
using dp::TraceRecord;
using dp::createTraceDevice;

namespace {

// Builds a trace device, a runtime whose script log is kept in memory instead of stderr, a script
// host with the string, math, global, texture, effect and billboard APIs, and a camera at (0, 0,
// -10) facing the origin.
class BillboardScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = createTraceDevice(320, 240);
        device->setStrictRules(false);
        rt = std::make_unique<dp::Runtime>();
        rt->device = device;
        dp::ScriptLog& log = rt->get<dp::ScriptLog>();
        log.toStderr = false;
        log.keepLines = true;
        host = std::make_unique<dp::ScriptHost>(*rt, [](asIScriptEngine* engine, dp::ScriptHost& h) {
            dp::registerStringApi(engine, h);
            dp::registerMathApi(engine, h);
            dp::registerGlobalFunctionsApi(engine, h);
            dp::registerTextureApi(engine, h);
            dp::registerEffectApi(engine, h);
            dp::registerBillboardApi(engine, h);
        });
        rt->scriptHost = host.get();
        dp::CameraState& c = rt->get<dp::CameraState>();
        c.cameraEye = D3DXVECTOR3(0, 0, -10);
        c.cameraTarget = D3DXVECTOR3(0, 0, 0);
        // The view comes from eye, target and the state's cameraUp; the projection uses a 1 radian
        // field, the device's 320 / 240 aspect, near 1 and far 100.
        D3DXMatrixLookAtLH(&c.cameraView, &c.cameraEye, &c.cameraTarget, &c.cameraUp);
        D3DXMatrixPerspectiveFovLH(&c.cameraProjection, 1.0f, 320.0f / 240.0f, 1.0f, 100.0f);
    }
    void TearDown() override {
        // The host was made from *rt, so it goes first; then no device resource may remain and the
        // device count must be back to the test's own single reference.
        host.reset();
        rt.reset();
        EXPECT_EQ(device->liveResourceCount(), 0);
        EXPECT_EQ(device->refCount(), 1u); // no line object left holding the device
        device->Release();
    }
    bool compile(const std::string& name, const std::string& source) {
        std::string errors;
        // Every source gets an empty render(float) appended, and compile errors are reported
        // through the expectation.
        const bool ok = dp::compileScriplet(errors, (source + "\nvoid render(float t) {}\n").c_str(), *host, name);
        EXPECT_TRUE(ok) << errors;
        return ok;
    }
    // Every test compiles under the name "s", so calls always go to that scriplet.
    void call(const std::string& function) { dp::callScripletFunction(*host, function, "s"); }

    TraceDevice* device = nullptr;
    std::unique_ptr<dp::Runtime> rt;
    std::unique_ptr<dp::ScriptHost> host;
};

TEST_F(BillboardScriptTest, TrailsOverFramesWithABackwardSeek) {
    // Each frame() adds one sample at time now to trail 0 and trail 1 (the latter with size factor
    // 2), draws both, then advances now by 0.25.
    ASSERT_TRUE(compile("s", R"(
trails t;
float now = 0;
void frame() {
    t.registerTimePosition(0, now, vector3(now, 0, 0));
    t.registerTimePositionSizeFactor(1, now, vector3(0, now, 0), 2.0);
    t.draw(0.1, now, 8, 1.0);
    now += 0.25;
}
void seekBack() { now = 0.5; }
void others() { t.setMotion(vector3(0, 1, 0), 0.5); t.erase(1); t.erase(99); t.draw(0.1, now, 8, 1.0); }
)"));
    // Six frames cover times 0, 0.25, ... 1.25.
    for (int i = 0; i < 6; ++i)
        call("frame");
    // From the second frame on (two samples), both trails draw in one call.
    EXPECT_EQ(device->log().count(TraceCall::DrawPrimitiveUP), 6u);
    // With 8 as the third draw argument each trail gives 8 * 8 - 12 = 52 triangles, so both
    // together give 104.
    EXPECT_EQ(device->log().last(TraceCall::DrawPrimitiveUP)->u(1), 2u * (8 * 8 - 12));
    call("seekBack");
    device->log().clear();
    call("frame"); // time 0.5 after 1.25: each trail starts again from one sample
    const TraceRecord* r = device->log().last(TraceCall::DrawPrimitiveUP);
    ASSERT_NE(r, nullptr);
    // The first half of the vertices belongs to trail 0; the 0.11 tolerance is just over the 0.1
    // passed to draw.
    for (UINT v = 0; v < r->vertexCount / 2; ++v) // trail 0 sits at (0.5, 0, 0)
        EXPECT_NEAR(r->position(v).x, 0.5f, 0.11f);
    device->log().clear();
    call("others");
    // erase(99) names no trail and changes nothing; only trail 0 remains, so 52 triangles.
    EXPECT_EQ(device->log().last(TraceCall::DrawPrimitiveUP)->u(1), 8u * 8 - 12); // trail 1 erased
}

TEST_F(BillboardScriptTest, AGlobalLineDrawsThroughItsObjectAndIsReleasedOnce) {
    ASSERT_TRUE(compile("s", R"(
line l;
void draw() {
    l.draw(vector3(0, 0, 0), vector3(1, 1, 0), color(1, 0, 0, 1), 3);
    line copy = l;
    copy.draw(vector3(0, 0, -20), vector3(1, 1, -30), color(1, 0, 0, 1), 3); // behind: nothing
}
)"));
    // Compiling creates the global line, which takes a device reference beside the test's.
    EXPECT_EQ(device->refCount(), 2u); // the global line holds the device
    call("draw");
    const auto draws = device->log().filter(TraceCall::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 1u);
    // 0xFFFF0000 is the ARGB form of color(1, 0, 0, 1).
    EXPECT_EQ(draws[0]->diffuse(0), 0xFFFF0000u);
    EXPECT_EQ(draws[0]->u(1), 10u); // antialiased: core and feather
}

TEST_F(BillboardScriptTest, BatchesFromScriptVectors) {
    // p holds seven floats, so two whole billboards at (0, 0, 0) and (1, 0, 0) and an ignored
    // seventh; cells has one selector for two billboards.
    ASSERT_TRUE(compile("s", R"(
void draw() {
    vectorN p(7);
    p.set(3, 1.0);
    vectorN angles(2);
    vectorN cells(1);
    cells.set(0, 4.9);
    drawBillboards(p, 0.5, 1);
    drawBillboardsWithAngles(p, angles, 0.5, 0);
    drawBillboardsSubTex(p, 9, cells, 0.5, 0);
    drawCustomBillboard(vector3(0, 0, 0), 1.0, vector3(-1, -1, 0), vector3(2, 2, 0), vector3(0, 0, 0), vector3(1, 1, 0));
    effect none;
    drawBillboardsWithEffect(p, 0.5, 0, none);
    drawCustomBillboardWithEffect(vector3(0, 0, 0), 1.0, vector3(-1, -1, 0), vector3(2, 2, 0), vector3(0, 0, 0),
                                  vector3(1, 1, 0), none);
    draw3DLine(vector3(1, 0, 0), vector3(0, 0, 0), 0.1);
}
)"));
    call("draw");
    const auto draws = device->log().filter(TraceCall::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 7u); // the effect variants with an empty effect draw plainly
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(draws[i]->u(1), 4u); // seven floats: two billboards
    // Selector 4.9 lands in cell 4 of the 3 x 3 grid, the middle one, so u starts at one third.
    EXPECT_FLOAT_EQ(draws[2]->texCoord(0).u, 0.3333f); // cell 4
    EXPECT_FLOAT_EQ(draws[2]->texCoord(6).u, 0.0f);    // missing selector: cell 0
    // The custom billboard is the fourth call and is drawn as a fan.
    EXPECT_EQ(draws[3]->u(0), DWORD(D3DPT_TRIANGLEFAN));
    EXPECT_EQ(draws[4]->u(1), 4u);
    // draws[4] is the effect batch with the plain batch's 4 triangles, draws[5] the effect custom
    // billboard, and draws[6] the 3D line with 20 triangles.
    EXPECT_EQ(draws[6]->u(1), 20u);
}

} // namespace

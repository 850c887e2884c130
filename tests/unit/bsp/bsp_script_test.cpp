// The bsp script type through the real script host and the trace device:
// a scriplet builds a tree from a vectorN, asks for nearest points and draws
// the planes; the answers and the one draw are checked by hand.
#include "graphics/bsp_api.h"
#include "scriptapi/global_functions_api.h"
#include "scriptapi/math_api.h"
#include "scriptapi/string_api.h"
#include "core/runtime.h"
#include "platform/d3d9/trace/trace_device.h"
#include "script/script_host.h"
#include "scriptapi/script_log.h"
#include "scene/scene_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using dp::TraceCall;
using dp::TraceDevice;
using dp::TraceRecord;
using dp::createTraceDevice;

namespace {

void registerGroups(asIScriptEngine* engine, dp::ScriptHost& host) {
    dp::registerStringApi(engine, host);
    dp::registerMathApi(engine, host);
    dp::registerBspApi(engine, host);
    dp::registerGlobalFunctionsApi(engine, host);
}

class BspScript : public ::testing::Test {
protected:
    BspScript() : device(createTraceDevice(800, 600)) {
        rt.device = device;
        dp::ScriptLog& log = rt.get<dp::ScriptLog>();
        log.toStderr = false;
        log.keepLines = true;
    }
    ~BspScript() override {
        host.reset();
        device->Release();
    }
    void run(const std::string& source) {
        std::string error;
        ASSERT_TRUE(dp::compileScriplet(error, source.c_str(), *host, "points")) << error;
        rt.get<dp::SceneContext>().currentSceneName = "points";
        device->BeginScene();
        dp::callEntryPoint(*host, "points", dp::EntryPoint::Render);
        device->EndScene();
    }
    std::vector<std::string>& lines() { return rt.get<dp::ScriptLog>().lines; }

    dp::Runtime rt;
    TraceDevice* device;
    std::unique_ptr<dp::ScriptHost> host = std::make_unique<dp::ScriptHost>(rt, registerGroups);
};

// The sixteen points of the tree tests: x = i % 4, y = i / 4, z = 7i % 5.
const char* sixteenPoints = R"(
vectorN sixteen() {
    vectorN v;
    for (int i = 0; i < 16; i++) {
        v.push_back(i % 4);
        v.push_back(i / 4);
        v.push_back((i * 7) % 5);
    }
    v.push_back(99); // a remainder: ignored
    return v;
}
)";

TEST_F(BspScript, BuildsFromAVectorNAndAnswersNearestPoints) {
    run(std::string(sixteenPoints) + R"(
void render(float t) {
    bsp tree = createSpacePartitionForNodes(sixteen());
    logPrint("a " + tree.getClosestPoint(vector3(3, 3, 0)));     // point 15 is (3, 3, 0)
    logPrint("b " + tree.getClosestPoint(vector3(1.4, 0, 2.1)));  // point 1 is (1, 0, 2)
    logPrint("c " + tree.getClosestPoint(vector3(1.4, 1, 4)));    // left of the plane, nearest is point 2 (2, 0, 4)
    logPrint("far " + tree.getClosestPoint(vector3(1e10, 0, 0)));
    bsp empty;
    logPrint("empty " + empty.getClosestPoint(vector3(0, 0, 0)));
    empty.renderBoxTo(vector3(0, 0, 0));
    bsp copy = tree;
    logPrint("copy " + copy.getClosestPoint(vector3(0, 0, 0)));
    vectorN two;
    two.push_back(1); two.push_back(2);
    bsp none = createSpacePartitionForNodes(two);
    logPrint("none " + none.getClosestPoint(vector3(1, 2, 0)));
}
)");
    EXPECT_EQ(lines(), (std::vector<std::string>{"[points] a 15", "[points] b 1", "[points] c 2", "[points] far -1",
                                                 "[points] empty -1", "[points] copy 0", "[points] none -1"}));
    EXPECT_EQ(device->log().count(TraceCall::DrawPrimitiveUP), 0u);
}

TEST_F(BspScript, RenderBoxToDrawsTheRootPlaneAsTwoWhiteTriangles) {
    run(std::string(sixteenPoints) + R"(
void render(float t) {
    bsp tree = createSpacePartitionForNodes(sixteen());
    tree.renderBoxTo(vector3(0, 0, 0));
}
)");
    const auto draws = device->log().filter(TraceCall::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 1u);
    const TraceRecord& draw = *draws[0];
    EXPECT_EQ(draw.u(0), static_cast<DWORD>(D3DPT_TRIANGLELIST));
    EXPECT_EQ(draw.u(1), 2u);
    EXPECT_EQ(draw.vertexStride, 24u);
    EXPECT_EQ(draw.fvf, 0x142u);
    // The root splits x at 1.5; its points span y 0..3 and z 0..4. Corners
    // (y, z) = (0, 0), (3, 0), (0, 4), (3, 4) as triangles 0 1 2, 2 1 3.
    const float want[6][3] = {{1.5f, 0, 0}, {1.5f, 3, 0}, {1.5f, 0, 4}, {1.5f, 0, 4}, {1.5f, 3, 0}, {1.5f, 3, 4}};
    ASSERT_EQ(draw.vertexCount, 6u);
    for (UINT v = 0; v < 6; ++v) {
        const D3DVECTOR p = draw.position(v);
        EXPECT_EQ(p.x, want[v][0]) << v;
        EXPECT_EQ(p.y, want[v][1]) << v;
        EXPECT_EQ(p.z, want[v][2]) << v;
        EXPECT_EQ(draw.diffuse(v), 0xFFFFFFFFu) << v;
        EXPECT_EQ(draw.texCoord(v).u, 0.0f) << v;
        EXPECT_EQ(draw.texCoord(v).v, 0.0f) << v;
    }
    // Only the vertex format is set; transforms and states are left as found.
    for (const TraceRecord& r : device->log().records())
        EXPECT_TRUE(r.isQuery() || r.call == TraceCall::SetFVF || r.call == TraceCall::DrawPrimitiveUP ||
                    r.call == TraceCall::BeginScene || r.call == TraceCall::EndScene)
            << r.toString();
}

TEST_F(BspScript, RenderBoxToDrawsEveryPlaneOnTheWayInOneCall) {
    // 64 points on a 4 x 4 x 4 grid: x splits at 1.5, then y, then z, then
    // leaves of 8. The way to (3, 0, 3) passes x 1.5, y 1.5 (of x 2..3),
    // z 1.5 (of x 2..3, y 0..1).
    run(R"(
void render(float t) {
    vectorN v;
    for (int i = 0; i < 64; i++) {
        v.push_back(i % 4);
        v.push_back((i / 4) % 4);
        v.push_back(i / 16);
    }
    bsp tree = createSpacePartitionForNodes(v);
    tree.renderBoxTo(vector3(3, 0, 3));
}
)");
    const auto draws = device->log().filter(TraceCall::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 1u);
    const TraceRecord& draw = *draws[0];
    ASSERT_EQ(draw.u(1), 6u);
    // First corner and last corner of each plane.
    const float first[3][3] = {{1.5f, 0, 0}, {2, 1.5f, 0}, {2, 0, 1.5f}};
    const float last[3][3] = {{1.5f, 3, 3}, {3, 1.5f, 3}, {3, 1, 1.5f}};
    for (UINT plane = 0; plane < 3; ++plane) {
        const D3DVECTOR a = draw.position(plane * 6), b = draw.position(plane * 6 + 5);
        EXPECT_EQ(a.x, first[plane][0]) << plane;
        EXPECT_EQ(a.y, first[plane][1]) << plane;
        EXPECT_EQ(a.z, first[plane][2]) << plane;
        EXPECT_EQ(b.x, last[plane][0]) << plane;
        EXPECT_EQ(b.y, last[plane][1]) << plane;
        EXPECT_EQ(b.z, last[plane][2]) << plane;
    }
}

} // namespace

#include "api/register_script_api.h"
#include "script/script_check.h"

namespace {

// What `demoplayer --check` runs: the whole interface, every bsp declaration.
TEST(BspDeclarations, AScripletCallingEveryOnePassesTheCheck) {
    dp::Runtime runtime;
    dp::ScriptHost host(runtime, dp::registerScriptApi);
    const dp::ScripletCheck check = dp::checkScriplet(host, "s", R"(
void render(float t) {
    vectorN v(6);
    bsp a = createSpacePartitionForNodes(v);
    bsp b;
    b = a;
    int i = b.getClosestPoint(vector3(0, 0, 0));
    a.renderBoxTo(vector3(1, 2, 3));
}
)");
    EXPECT_TRUE(check.ok) << check.report;
}

} // namespace

// Vertex buffers as scriplets see them, through the real script host: a
// plane displaced by another scriplet's function, a wrongly declared
// function left uncalled, handles shared between variables and released once.
#include "core/runtime.h"
#include "graphics/camera_facing.h"
#include "graphics/effect_api.h"
#include "graphics/texture_api.h"
#include "graphics/vertex_buffer_api.h"
#include "graphics/vertex_formats.h"
#include "platform/d3d9/trace/trace_device.h"
#include "resources/rz_database.h"
#include "script/script_host.h"
#include "scriptapi/global_functions_api.h"
#include "scriptapi/math_api.h"
#include "scriptapi/script_log.h"
#include "scriptapi/string_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

namespace {

// Fixture that runs scriplets against a trace device through a real script host registering the
// string, math, global-function, texture, effect and vertex-buffer APIs, so vertexBuffer calls in
// script reach the same generators and draws the direct tests use.
class VertexBufferScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = dp::createTraceDevice(320, 240);
        device->setStrictRules(false);
        rt = std::make_unique<dp::Runtime>();
        rt->device = device;
        dp::ScriptLog& log = rt->get<dp::ScriptLog>();
        // Log lines are kept in memory and not printed, so tests can count exactly what logPrint
        // produced.
        log.toStderr = false;
        log.keepLines = true;
        host = std::make_unique<dp::ScriptHost>(*rt, [](asIScriptEngine* engine, dp::ScriptHost& h) {
            dp::registerStringApi(engine, h);
            dp::registerMathApi(engine, h);
            dp::registerGlobalFunctionsApi(engine, h);
            dp::registerTextureApi(engine, h);
            dp::registerEffectApi(engine, h);
            dp::registerVertexBufferApi(engine, h);
        });
        // The runtime only points at the host and database; the fixture owns both, and TearDown
        // decides the order in which they go.
        rt->scriptHost = host.get();
        rt->database = database.get();
    }
    void TearDown() override {
        // The host goes first, then the runtime, so every handle held by script variables is
        // released while the device still exists; the live-resource check then catches any buffer
        // or effect a handle failed to release.
        host.reset();
        rt.reset();
        database.reset(); // its cache keeps loaded effects
        device->SetStreamSource(0, nullptr, 0, 0); // the device's reference to the last buffer drawn
        EXPECT_EQ(device->liveResourceCount(), 0);
        device->Release();
    }
    bool compile(const std::string& name, const std::string& source) {
        std::string errors;
        // An empty render(float) is appended to every source, so each test source declares only
        // the functions it calls.
        const std::string full = source + "\nvoid render(float t) {}\n";
        const bool ok = dp::compileScriplet(errors, full.c_str(), *host, name);
        // A failed compile reports the host's error text in the test output.
        EXPECT_TRUE(ok) << errors;
        return ok;
    }
    void call(const std::string& scriplet, const std::string& function) {
        dp::callScripletFunction(*host, function, scriplet);
    }
    // The vertices the first draw call read.
    std::vector<dp::LitVertex> firstDrawVertices() {
        const auto draws = device->log().filter(dp::TraceCall::DrawPrimitive);
        EXPECT_FALSE(draws.empty());
        std::vector<dp::LitVertex> out;
        if (draws.empty())
            return out;
        const dp::TraceRecord* draw = draws.front();
        // Integer division drops any trailing bytes that do not fill a whole LitVertex.
        out.resize(draw->vertexData.size() / sizeof(dp::LitVertex));
        std::memcpy(out.data(), draw->vertexData.data(), out.size() * sizeof(dp::LitVertex));
        return out;
    }

    dp::TraceDevice* device = nullptr;
    // Created with the fixture itself, before SetUp, so SetUp can hand its pointer to the runtime.
    std::unique_ptr<RZDatabaseFilesystem> database = std::make_unique<RZDatabaseFilesystem>();
    std::unique_ptr<dp::Runtime> rt;
    std::unique_ptr<dp::ScriptHost> host;
};

// "user" builds a plane whose heights come from "shaper"'s lift, named by scriplet and function.
// The log line proves lift ran with w = h = 3 for a 2 x 2 plane and a grid of 27 floats, 3 per
// point; index 3 * (1 * 3 + 1) + 2 = 14 is the third float of point 4.
TEST_F(VertexBufferScriptTest, APlaneIsDisplacedByAnotherScripletsFunction) {
    ASSERT_TRUE(compile("shaper", R"(
void lift(int w, int h, vectorN &out grid) {
    logPrint("grid " + w + " " + h + " " + grid.size());
    // Point (i, g) of a plane whose columns do not exceed its rows sits at
    // index i * w + g; lift the corner (1, 1) of a 2 x 2 plane by 0.5 rows.
    grid.set(3 * (1 * w + 1) + 2, 1.0);
}
)"));
    ASSERT_TRUE(compile("user", R"(
vertexBuffer plane;
void make() { plane = createMeshPlaneDeformed(2, 2, "shaper", "lift"); plane.draw(); }
)"));
    call("user", "make");
    // Exactly one line: lift was called once for the one plane.
    ASSERT_EQ(rt->get<dp::ScriptLog>().lines.size(), 1u);
    EXPECT_NE(rt->get<dp::ScriptLog>().lines[0].find("grid 3 3 27"), std::string::npos);
    // The last draw is row 1's strip; row 0's is the first draw. In a strip
    // vertex 2i + 1 is (i, j + 1): (1, 1) is vertex 3 of row 0, z = 1 / h.
    const std::vector<dp::LitVertex> v = firstDrawVertices();
    ASSERT_GE(v.size(), 6u);
    // The 1.0 written into the grid reaches the buffer as z = 0.5 on this 2-row plane, while
    // vertex 1, the point (0, 1), keeps z = 0.
    EXPECT_FLOAT_EQ(v[3].position.z, 0.5f);
    EXPECT_FLOAT_EQ(v[1].position.z, 0.0f);
}

// lift has a string out parameter where a vectorN is wanted, other lacks the h parameter, and
// "nobody" is no scriplet: none may be called, yet every call still returns a plane.
TEST_F(VertexBufferScriptTest, AWronglyDeclaredFunctionIsNotCalled) {
    ASSERT_TRUE(compile("shaper", R"(
void lift(int w, int h, string &out s) { logPrint("called"); }
void other(int w, vectorN &out grid) { logPrint("called"); }
)"));
    ASSERT_TRUE(compile("user", R"(
vertexBuffer a, b, c;
void make() {
    a = createMeshPlaneDeformed(2, 2, "shaper", "lift");
    b = createMeshPlaneDeformed(2, 2, "shaper", "other");
    c = createMeshPlaneDeformed(2, 2, "nobody", "lift");
    a.draw();
}
)"));
    call("user", "make");
    // No "called" line means neither mismatched function ran.
    EXPECT_TRUE(rt->get<dp::ScriptLog>().lines.empty());
    // The planes are still made, flat.
    for (const dp::LitVertex& v : firstDrawVertices())
        EXPECT_EQ(v.position.z, 0.0f);
}

TEST_F(VertexBufferScriptTest, SharedHandlesReleaseTheirBufferOnce) {
    ASSERT_TRUE(compile("user", R"(
vertexBuffer kept;
void make() {
    vertexBuffer a = createTexturedCube();
    vertexBuffer b = a;
    kept = b;
    vertexBuffer empty;
    empty.draw();
    empty.draw2D(vector3(0, 0, 0), 1.0);
}
void drop() { kept = vertexBuffer(); }
void everything() {
    vertexBuffer q = createTexturedQuad();
    q.draw2D(vector3(1, 2, 3), 2.0);
    q.draw2DOffset(vector3(1, 2, 3), 2.0, vector3(0, 1, 0));
    q.draw2DRotate(vector3(1, 2, 3), 2.0, 0.5);
    q.draw2DRotateOffset(vector3(1, 2, 3), 2.0, 0.5, vector3(0, 1, 0));
    q.draw2DUp(vector3(1, 2, 3), 2.0, vector3(0, 0, 1));
    q.drawSubset(0);
    createTexturedQuad2D(0, 0, 10, 10).draw();
    createMeshPlane(3, 2).draw();
    createAxis().draw();
    setBillboardFudgeFactor(0.25, -0.5);
}
)"));
    call("user", "make");
    // a and b went out of scope with make; kept alone holds the cube, so one resource remains.
    // Drawing the empty handle, in 3D or 2D, creates nothing and draws nothing.
    EXPECT_EQ(device->liveResourceCount(), 1);
    call("user", "drop");
    // Assigning an empty handle drops the last reference, releasing the cube exactly once and
    // leaving nothing live.
    EXPECT_EQ(device->liveResourceCount(), 0);

    device->log().clear();
    call("user", "everything");
    // Five sprite draws plus drawSubset draw the quad once each, the screen quad once, the 3 x 2
    // plane once per row (2), and the axis once.
    EXPECT_EQ(device->log().count(dp::TraceCall::DrawPrimitive), 5u + 1u + 1u + 2u + 1u);
    // Each temporary handle is released after its draw; only the buffer still set on the stream
    // survives.
    EXPECT_EQ(device->liveResourceCount(), 1); // the axis, still bound to stream 0
    // setBillboardFudgeFactor stores its two arguments, in order, in the runtime's BillboardFudge
    // pair.
    EXPECT_EQ(rt->get<dp::BillboardFudge>().first, 0.25f);
    EXPECT_EQ(rt->get<dp::BillboardFudge>().second, -0.5f);
}

TEST_F(VertexBufferScriptTest, Draw2DWithEffectDrawsThroughPassZeroOrPlainly) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("dp-vbuf-red-" + std::to_string(::getpid()) + ".fx");
    std::ofstream(file) << R"(
float4x4 WorldViewProjection;
float4 vs(float4 p : POSITION) : POSITION { return mul(p, WorldViewProjection); }
float4 ps() : COLOR { return float4(1, 0, 0, 1); }
technique t { pass p0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); }
              pass p1 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }
)";
    // none is never assigned, so it remains an empty effect handle for the second draw.
    ASSERT_TRUE(compile("user", R"(
effect red;
effect none;
vertexBuffer q;
void make() { red = createEffectFromFile(")" + file.string() + R"("); q = createTexturedQuad(); }
void drawBoth() {
    q.draw2DWithEffect(vector3(1, 2, 3), 2.0, red);
    q.draw2DWithEffect(vector3(1, 2, 3), 2.0, none);
}
)"));
    call("user", "make");
    device->log().clear();
    call("user", "drawBoth");
    const auto draws = device->log().filter(dp::TraceCall::DrawPrimitive);
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_TRUE(draws[0]->state && draws[1]->state);
    EXPECT_NE(draws[0]->state->vertexShader, nullptr); // inside pass 0
    EXPECT_EQ(draws[1]->state->vertexShader, nullptr); // the empty effect: plain draw
    // The world is the sprite's while the effect begins and draws, and restored after.
    const D3DXMATRIX drawn(draws[0]->state->transform(D3DTS_WORLD));
    // During the pass-0 draw the world holds the sprite's position and scale, so it cannot be
    // identity; afterward the world the test started with, identity since it set none, is back.
    EXPECT_FALSE(D3DXMatrixIsIdentity(&drawn));
    const D3DXMATRIX after(device->state().transform(D3DTS_WORLD));
    EXPECT_TRUE(D3DXMatrixIsIdentity(&after));
    std::filesystem::remove(file);
}

} // namespace

// The texture interface as scriplets see it: registration, fill through a
// scriplet function, arrayTexture bounds, handle sharing.
#include "graphics/texture_api.h"
#include "graphics/texture_array_api.h"
#include "scriptapi/global_functions_api.h"
#include "scriptapi/math_api.h"
#include "scriptapi/string_api.h"
#include "timeline/timeline_script_api.h"
#include "core/runtime.h"
#include "graphics/texture_state.h"
#include "script/script_host.h"
#include "scriptapi/script_log.h"
#include "support/trace_device_fixture.h"

#include <gtest/gtest.h>

#include <memory>

// A fresh trace device for each test, with the player's default 800 x 600 back buffer.
using TraceDeviceTest = dp::test::TraceDeviceFixture;

namespace {

// Each test builds a runtime on the trace device and a script host that registers the string,
// math, texture, timeline, global-function and texture-array APIs.
class TextureScriptTest : public TraceDeviceTest {
protected:
    void SetUp() override {
        TraceDeviceTest::SetUp();
        rt = std::make_unique<dp::Runtime>();
        rt->device = device;
        dp::ScriptLog& log = rt->get<dp::ScriptLog>();
        // Script log lines are kept in memory instead of going to stderr, so tests can assert on
        // what the scriplets printed.
        log.toStderr = false;
        log.keepLines = true;
        host = std::make_unique<dp::ScriptHost>(*rt, [](asIScriptEngine* engine, dp::ScriptHost& h) {
            dp::registerStringApi(engine, h);
            dp::registerMathApi(engine, h);
            dp::registerTextureApi(engine, h);
            dp::registerTimelineApi(engine, h);
            dp::registerGlobalFunctionsApi(engine, h);
            dp::registerTextureArrayApi(engine, h);
        });
    }
    void TearDown() override {
        // The host is destroyed before the runtime it was built on.
        host.reset();
        rt.reset();
        TraceDeviceTest::TearDown();
    }
    // Compiles a scriplet (with an empty render entry point added).
    bool compile(const std::string& name, const std::string& source) {
        std::string errors;
        const std::string full = source + "\nvoid render(float t) {}\n";
        const bool ok = dp::compileScriplet(errors, full.c_str(), *host, name);
        EXPECT_TRUE(ok) << errors;
        return ok;
    }
    void call(const std::string& scriplet, const std::string& function) {
        dp::callScripletFunction(*host, function, scriplet);
    }
    // The lines logPrint wrote, in order.
    std::vector<std::string>& log() { return rt->get<dp::ScriptLog>().lines; }

    std::unique_ptr<dp::Runtime> rt;
    std::unique_ptr<dp::ScriptHost> host;
};

TEST_F(TextureScriptTest, FillCallsTheFunctionOnceWithTheSizeAndPacksTheFloats) {
    ASSERT_TRUE(compile("painter", R"(
int calls = 0;
void paint(int w, int h, vectorN &out v) {
    calls++;
    logPrint("size " + w + " " + h + " " + v.size());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int i = 4 * (y * w + x);
            v.set(i + 0, 1.0);        // blue
            v.set(i + 1, -0.5);       // green: |-0.5| -> 127
            v.set(i + 2, x / 3.0);    // red
            v.set(i + 3, 2.0);        // alpha: capped, no spill
        }
}
texture t;
void make() {
    t = createTexture(4, 2);
    t.fill("painter", "paint");
    logPrint("calls " + calls);
}
)"));
    call("painter", "make");
    ASSERT_EQ(log().size(), 2u);
    // The output vector holds 4 floats per texel: 4 * 2 * 4 = 32.
    EXPECT_NE(log()[0].find("size 4 2 32"), std::string::npos) << log()[0];
    // fill calls the scriplet function exactly once for the whole texture, not once per texel.
    EXPECT_NE(log()[1].find("calls 1"), std::string::npos) << log()[1];
}

TEST_F(TextureScriptTest, FillResultIsVisibleThroughTheSharedRegistry) {
    ASSERT_TRUE(compile("painter", R"(
void paint(int w, int h, vectorN &out v) {
    for (int i = 0; i < w * h; i++) {
        v.set(4 * i + 0, 1.0);
        v.set(4 * i + 1, -0.5);
        v.set(4 * i + 2, (i % w) / 3.0);
        v.set(4 * i + 3, 2.0);
    }
}
void make() {
    texture t = createTexture(4, 2);
    t.fill("painter", "paint");
    setSharedTexture("painted", t);
}
)"));
    call("painter", "make");
    const auto& shared = rt->get<dp::TextureState>().sharedTextures;
    ASSERT_EQ(shared.count("painted"), 1u);
    IDirect3DTexture9* texture = shared.at("painted").object;
    ASSERT_NE(texture, nullptr);
    const dp::TracePixels* px = dp::tracePixels(texture, 0);
    ASSERT_NE(px, nullptr);
    // Row 1 gets the same values as row 0, since red depends only on i % w.
    for (UINT x = 0; x < 4; ++x) {
        // The red value is computed in float and truncated: x = 0 gives 0 and x = 3 gives 255.
        const uint32_t red = uint32_t(x / 3.0f * 255.0f);
        // 0x7FFF is green 0x7F, from |-0.5|, and blue 0xFF, from 1.0; alpha 2.0 is capped at 0xFF
        // without spilling into the other channels.
        EXPECT_EQ(dp::traceReadPixel(*px, x, 1), 0xFF000000u | (red << 16) | 0x7FFFu) << x;
    }
}

TEST_F(TextureScriptTest, ArrayTextureIgnoresIndicesOutsideTheSequence) {
    ASSERT_TRUE(compile("arrays", R"(
void run() {
    arrayTexture a(3);
    texture t = createTexture(8, 8);
    a.set(1, t);
    a.set(3, t);      // outside: ignored
    a.set(-1, t);     // outside: ignored
    texture got;
    a.get(1, got);
    int w = 0, h = 0;
    got.getSize(w, h);
    logPrint("got " + w);
    texture none;
    a.get(0, none);
    w = -1;
    none.getSize(w, h);
    logPrint("empty " + w);
    arrayTexture b;
    b = a;            // copies share the textures
    texture again;
    b.get(1, again);
    again.getSize(w, h);
    logPrint("copy " + w);
    texture outside;
    b.get(99, outside);
    arrayTexture huge(-4);
    huge.set(0, t);
    logPrint("done");
}
)"));
    call("arrays", "run");
    // Four lines mean the script ran to its final logPrint: out-of-range set and get calls,
    // including index 99 and a size of -4, did not abort it.
    ASSERT_EQ(log().size(), 4u);
    EXPECT_NE(log()[0].find("got 8"), std::string::npos);
    // An unset slot yields an empty texture, so getSize leaves w at -1.
    EXPECT_NE(log()[1].find("empty -1"), std::string::npos);
    EXPECT_NE(log()[2].find("copy 8"), std::string::npos);
    EXPECT_NE(log()[3].find("done"), std::string::npos);
}

TEST_F(TextureScriptTest, HandlesShareAndReleaseTheirTexture) {
    ASSERT_TRUE(compile("handles", R"(
texture kept;
void run() {
    texture a = createTexture(16, 16);
    texture b;
    b = a;
    kept = b;
    texture rt1 = getCommonRenderTarget(1, 0, 64, 64);
    texture rt2 = getCommonRenderTarget(1, 0, 64, 64);
    int w = 0, h = 0;
    rt2.getSize(w, h);
    logPrint("pool " + w + " " + h);
    getRenderTargetSize(w, h);
    logPrint("target " + w + " " + h);
    cubeTexture c = createCubeTexture(8);
    setSharedCubeTexture("c", c);
    cubeTexture c2 = getSharedCubeTexture("c");
    volumeTexture v = getSharedVolumeTexture("c");
    setSamplerState(0, 2);
    setSamplerRepeatStyle(0, 0);
    a.setCurrent(0);
    a.removeCurrent(0);
}
)"));
    // The count is taken after compiling, so only resources created by the run are measured.
    const long before = device->liveResourceCount();
    testing::internal::CaptureStdout();
    call("handles", "run");
    const std::string out = testing::internal::GetCapturedStdout();
    // The single warning comes from getSharedVolumeTexture("c"), since "c" is registered only as a
    // cube.
    EXPECT_EQ(out, "WARNING registerSharedTexture - unknown id: c\n");
    ASSERT_EQ(log().size(), 2u);
    EXPECT_NE(log()[0].find("pool 64 64"), std::string::npos);
    // getRenderTargetSize reports the 800 x 600 back buffer.
    EXPECT_NE(log()[1].find("target 800 600"), std::string::npos);
    // Still alive: the global "kept", the pooled target, the shared cube.
    EXPECT_EQ(device->liveResourceCount(), before + 3);
}

} // namespace

// The postProcess script type through the real script host and the trace
// device: a scene makes the blur and two screen-sized targets in init, and
// blurs and overlays the picture in render.
#include "api/register_script_api.h"
#include "core/runtime.h"
#include "platform/d3d9/trace/trace_device.h"
#include "script/script_check.h"
#include "script/script_host.h"
#include "scriptapi/script_log.h"
#include "scene/state_tracker.h"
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

// The empty handle declared in render must add no device calls to the list the test expects.
const char* glowScene = R"(
postProcess blur;
texture first;
texture second;
void init() {
    blur = createBlur(640, 480, 0.5);
    first = createRenderTarget(640, 480);
    second = createRenderTarget(640, 480);
}
void render(float t) {
    blur.executePostProcess(first, second, 1.0);
    first.renderOverlay(0, 0);
    postProcess nothing;
    nothing.executePostProcess(first, second, 1.0); // an empty handle does nothing
}
)";

TEST(PostProcessScript, AScenesBlurRunsThroughTheHost) {
    dp::Runtime rt;
    TraceDevice* device = createTraceDevice(640, 480);
    rt.device = device;
    rt.screenWidth = 640;
    rt.screenHeight = 480;
    // Script log lines are kept off standard error.
    rt.get<dp::ScriptLog>().toStderr = false;
    dp::createTrackers(rt);
    dp::captureRenderStates(rt);
    {
        // The host lives in its own scope, so the script's objects are gone before the device's
        // reference count is checked.
        dp::ScriptHost host(rt, dp::registerScriptApi);
        std::string error;
        ASSERT_TRUE(dp::compileScriplet(error, glowScene, host, "glow")) << error;
        rt.get<dp::SceneContext>().currentSceneName = "glow";
        // Init makes the blur, and with it the one vertex buffer.
        dp::callEntryPoint(host, "glow", dp::EntryPoint::Init);
        EXPECT_EQ(device->log().count(TraceCall::CreateVertexBuffer), 1u);
        device->log().clear();
        device->BeginScene();
        dp::callEntryPoint(host, "glow", dp::EntryPoint::Render);
        device->EndScene();

        // Only target switches, draws and copies are kept, by call name, so state changes do not
        // enter the comparison.
        std::vector<std::string> names;
        for (const TraceRecord& r : device->log().records())
            if (!r.isQuery() && (r.call == TraceCall::SetRenderTarget || r.call == TraceCall::DrawPrimitive ||
                                 r.call == TraceCall::DrawPrimitiveUP || r.call == TraceCall::StretchRect))
                names.push_back(r.name);
        // The copy in, 17 quads with 7 switches, back to the screen, the overlay.
        std::vector<std::string> want = {"SetRenderTarget", "StretchRect"};
        // These match the non-zero switches in the blur's schedule: 7 switches across the 17
        // quads.
        const int switchesBefore[17] = {0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
        for (int q = 0; q < 17; ++q) {
            if (switchesBefore[q])
                want.push_back("SetRenderTarget");
            want.push_back("DrawPrimitive");
        }
        // Back to the screen, then the overlay of the first target is drawn from user memory.
        want.insert(want.end(), {"SetRenderTarget", "DrawPrimitiveUP"});
        EXPECT_EQ(names, want);
        const TraceRecord* overlay = device->log().last(TraceCall::DrawPrimitiveUP);
        ASSERT_NE(overlay, nullptr);
        // The state recorded with the overlay draw shows it went to the back buffer.
        ASSERT_NE(overlay->state, nullptr);
        EXPECT_EQ(overlay->state->renderTargets[0], device->backBuffer());
    }
    // Zero means the host and the script left no reference to the device behind.
    EXPECT_EQ(device->Release(), 0u);
}

// What `demoplayer --check` runs: the whole interface, every declaration.
TEST(PostProcessScript, AScripletCallingEveryDeclarationPassesTheCheck) {
    dp::Runtime runtime;
    dp::ScriptHost host(runtime, dp::registerScriptApi);
    // Covers making a blur, a default handle, assigning one handle to another and the method call
    // with empty textures.
    const dp::ScripletCheck check = dp::checkScriplet(host, "s", R"(
void render(float t) {
    postProcess p = createBlur(800, 600, 1.0);
    postProcess q;
    q = p;
    texture a;
    texture b;
    q.executePostProcess(a, b, 0.5);
}
)");
    EXPECT_TRUE(check.ok) << check.report;
}

} // namespace

/*
 * Times the timeline on its own: one frame of a 20-scene demo, parsing that demo's text
 * description, and the curve and path evaluators. Frames run on a trace device with recording off,
 * and on a backend whose scripts and variables do nothing. What remains is the demo's own
 * scheduling and evaluation. twentySceneTimeline builds the description as text for
 * Demo::loadFromText. The frame benchmark drives the clock itself through the backend's now field,
 * which time() returns.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/runtime.h"
#include "platform/d3d9/trace/trace_device.h"
#include "scene/state_tracker.h"
#include "timeline/curve_eval.h"
#include "timeline/demo.h"
#include "timeline/path_eval.h"

namespace dp {
namespace {

// Scriplets that do nothing, variables in a small map: what is left is the
// timeline's own work per frame.
class TrivialBackend final : public DemoBackend {
public:
    // The clock the demo reads through time(); the frame loop sets it before each renderFrame.
    float now = 0.0f;
    bool readText(const std::string&, bool, std::string& text) override {
        text = "void render(float t) {}";
        return true;
    }
    bool compileScene(const std::string&, const std::string&) override { return true; }
    void declareVariable(const std::string&, const std::string&, const std::string&, const std::string&) override {}
    void setVariable(const std::string&, const std::string&, const std::string&) override {}
    bool getVariableFloat(const std::string&, const std::string& variable, float& out) override {
        // A variable whose name ends in 'x' reads as 1 and every other variable reads as 0, so the
        // result depends only on the name.
        out = variable.back() == 'x' ? 1.0f : 0.0f;
        return true;
    }
    void callEntryPoint(const std::string&, EntryPoint) override {}
    void callFunction(const std::string&, const std::string&) override {}
    void linkSharedVariables(const std::vector<std::string>&) override {}
    float time() const override { return now; }
};

// Four tracks: a camera path, then 20 scenes over 60 s (overlapping in
// pairs), four curves and four paths.
std::string twentySceneTimeline() {
    std::string text = "3 4\n1\ncam x 0 60 0 1 0\n-1 3 1 4\n";
    for (int k = 0; k < 4; ++k) {
        char key[160];
        // The two varying numbers are k*20 and k*3, giving the pairs 0/0, 20/3, 40/6 and 60/9 over
        // the four keys.
        std::snprintf(key, sizeof key, "2 %d 1  %d 1 -10  0 0 0  0 1 0  0.1 100 45 1\n", k * 20, k * 3);
        text += key;
    }
    for (int track = 1; track <= 2; ++track) {
        text += "10\n";
        for (int i = 0; i < 10; ++i) {
            char entry[128];
            // The two numbers after the file name are i*6 and i*6+8, so i = 9 gives 54 and 62;
            // both tracks use the same pairs.
            std::snprintf(entry, sizeof entry, "scene%d_%d s.as %d %d 1 0 0\nscript_pos_x 1\n", track, i, i * 6,
                          i * 6 + 8);
            text += entry;
        }
    }
    text += "8\n";
    for (int i = 0; i < 4; ++i) {
        char entry[160];
        std::snprintf(entry, sizeof entry, "curve%d x 0 60 0 0 1 2 1 3 0 0 1 0.5 1 2 1 0 1\n", i);
        text += entry;
        std::snprintf(entry, sizeof entry,
                      "path%d x 0 60 0 0 2 3 2 0 1 0 0 0 0 0 0 0 1 0 1 2 2 30 1 5 5 0 0 0 0 0 1 0 1 2 2 60 1 9 0 0 "
                      "0 0 0 0 1 0 1 2\n",
                      i);
        text += entry;
    }
    text += "2 intro 0 outro 60\n";
    return text;
}

void BM_RenderFrame20Scenes(benchmark::State& state) {
    Runtime rt;
    // A tiny back buffer: the trace device clears it on the CPU, which would
    // otherwise dwarf the timeline's own work.
    TraceDevice* device = createTraceDevice(16, 16);
    // With recording off, the log does not grow with every frame and add to the measured time.
    device->log().setRecording(false);
    rt.device = device;
    // Runs after rt.device is set, so the trackers are made with the trace device already in
    // place.
    dp::createTrackers(rt);
    TrivialBackend backend;
    {
        Demo demo(rt, backend);
        if (!demo.loadFromText(twentySceneTimeline()))
            state.SkipWithError("timeline did not load");
        demo.start();
        float t = 0.0f;
        for (auto _ : state) {
            backend.now = t;
            demo.renderFrame();
            // Each iteration advances one 60 Hz frame and wraps once t passes 60 s, so a long run
            // sweeps the whole timeline again and again, about every 3600 frames.
            t += 1.0f / 60.0f;
            if (t > 60.0f)
                t = 0.0f;
        }
    }
    device->Release();
}
BENCHMARK(BM_RenderFrame20Scenes);

void BM_LoadDescription(benchmark::State& state) {
    const std::string text = twentySceneTimeline();
    Runtime rt;
    TrivialBackend backend;
    Demo demo(rt, backend);
    for (auto _ : state)
        benchmark::DoNotOptimize(demo.loadFromText(text));
    // Reports throughput as description bytes per second: iterations times the text length.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LoadDescription);

void BM_CurveValue(benchmark::State& state) {
    Curve curve;
    for (int i = 0; i <= 20; ++i)
        curve.points.push_back({i / 20.0f, static_cast<float>(i % 3), 1.0f + static_cast<float>(i % 2)});
    float x = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curveValue(curve, x));
        // x sweeps 0 to 1 in steps of 0.001, so each pass makes about 1000 evaluations.
        x += 0.001f;
        if (x > 1.0f)
            x = 0.0f;
    }
}
BENCHMARK(BM_CurveValue);

KeyedPath twentyKeyPath(int32_t targetMode) {
    KeyedPath path;
    path.targetMode = targetMode;
    for (int i = 0; i < 20; ++i) {
        PathKey key;
        // Keys fall on whole seconds 0 to 19; position x equals the time, y cycles 0, 1, 2, and
        // the target's z alternates 0 and 1.
        key.time = static_cast<float>(i);
        key.position = D3DXVECTOR3(static_cast<float>(i), static_cast<float>(i % 3), 0.0f);
        key.target = D3DXVECTOR3(1.0f, 0.0f, static_cast<float>(i % 2));
        path.keys.push_back(key);
    }
    return path;
}

void BM_PathPositionHermite(benchmark::State& state) {
    KeyedPath path = twentyKeyPath(1);
    float t = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pathPosition(path, t));
        t += 0.01f;
        // Wraps at 19, the last key's time, so queries stay inside the keyed range.
        if (t > 19.0f)
            t = 0.0f;
    }
}
BENCHMARK(BM_PathPositionHermite);

void BM_PathTarget(benchmark::State& state) {
    KeyedPath path = twentyKeyPath(static_cast<int32_t>(state.range(0)));
    float t = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pathTarget(path, t));
        t += 0.01f;
        if (t > 19.0f)
            t = 0.0f;
    }
}
// One run each for targetMode 0, 1, 2 and 4.
BENCHMARK(BM_PathTarget)->Arg(0)->Arg(1)->Arg(2)->Arg(4);

} // namespace
} // namespace dp

BENCHMARK_MAIN();

// The script host's costs at load time and per frame: compiling a scriplet
// of 300 lines with the whole interface registered, and one render() call
// with the variable transfer that follows it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "api/register_script_api.h"
#include "core/runtime.h"
#include "script/script_host.h"

namespace {

// About 300 lines of ordinary scriplet code: externs, globals, helper
// functions with loops, strings and conditions, assertions and the entry points.
constexpr int kHelpers = 16;

std::string makeScriplet() {
    // Ten extern floats and an extern string, three globals, kHelpers helper functions, then
    // initGlobals, init and render.
    std::string source;
    for (int i = 0; i < 10; ++i)
        source += "extern float param" + std::to_string(i) + " = " + std::to_string(i) + ".5f;\r\n";
    source += "extern string title = intro;\r\n";
    source += "int frameCount = 0;\r\nfloat accumulated = 0;\r\nstring label;\r\n\r\n";
    for (int f = 0; f < kHelpers; ++f) {
        std::string n = std::to_string(f);
        source += "float helper" + n + "(float t, int steps)\r\n{\r\n";
        source += "  float sum = 0;\r\n";
        source += "  for (int i = 0; i < steps; i++)\r\n  {\r\n";
        // Helper f reads param(f % 10), so the sixteen helpers cycle through the ten externs.
        source += "    if (i % 2 == 0)\r\n      sum += t * i + param" + std::to_string(f % 10) + ";\r\n";
        source += "    else\r\n      sum -= t / (i + 1);\r\n  }\r\n";
        source += "  RZ_ASSERT(steps >= 0, \"negative steps\");\r\n";
        source += "  string s = \"helper" + n + " \";\r\n  s += sum;\r\n  label = s;\r\n";
        source += "  return sum > 100 ? 100.0f : sum;\r\n}\r\n\r\n";
    }
    source += "void initGlobals()\r\n{\r\n  frameCount = 0;\r\n}\r\n\r\n";
    source += "void init()\r\n{\r\n  accumulated = 0;\r\n}\r\n\r\n";
    source += "void render(float t)\r\n{\r\n  frameCount++;\r\n";
    // Each render calls every helper with 4 steps, so one frame runs 16 small loops.
    for (int f = 0; f < kHelpers; ++f)
        source += "  accumulated += helper" + std::to_string(f) + "(t, 4);\r\n";
    source += "}\r\n";
    return source;
}

void BM_CompileScriplet(benchmark::State& state) {
    dp::Runtime runtime;
    dp::ScriptHost host(runtime, dp::registerScriptApi);
    const std::string source = makeScriplet();
    // Counts '\n' characters, so the lines counter reports the generated source's real length.
    int lines = 0;
    for (char c : source)
        lines += c == '\n';
    std::string error;
    for (auto _ : state) {
        // Recompiles the same source into the same host on every iteration. On failure, the error
        // is reported and timing stops.
        if (!dp::compileScriplet(error, source.c_str(), host, "bench")) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["lines"] = lines;
}
BENCHMARK(BM_CompileScriplet)->Unit(benchmark::kMillisecond);

void BM_RenderCallWithPull(benchmark::State& state) {
    dp::Runtime runtime;
    dp::ScriptHost host(runtime, dp::registerScriptApi);
    std::string source;
    for (int i = 0; i < 10; ++i)
        source += "extern float v" + std::to_string(i) + " = " + std::to_string(i) + ".25f;\r\n";
    // An empty render with ten externs, so the timing is the call and the variable transfer around
    // it, not script work.
    source += "void render(float t)\r\n{\r\n}\r\n";
    std::string error;
    if (!dp::compileScriplet(error, source.c_str(), host, "bench")) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        // Advances host time by 0.016 s per call, about one frame at 60 Hz.
        host.time += 0.016f;
        dp::callEntryPoint(host, "bench", dp::EntryPoint::Render);
    }
}
BENCHMARK(BM_RenderCallWithPull)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

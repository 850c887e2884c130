// Whole-player benchmarks, headless on the OpenGL backend (llvmpipe):
//  - BM_ShowcaseFrames: the showcase at 640 x 480 from 6 s on (stars, logo,
//    clouds); frames per second over the frame loop only.
//  - BM_StartupFiftyScriplets: from runPlayer() to the first frame drawn
//    for a data set of 50 scenes (description read, 50 engines with the whole
//    interface registered, 50 scriplets compiled and initialised).
// Compare the first with bench_gl's raw loop figures.

#include "app/player.h"

#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Shared settings for both benchmarks: headless, no dialog, 640 x 480 at 25 fps with a fixed seed.
// startSeconds and frames are left for each caller to set.
dp::PlayerOptions headlessOptions(const std::string& dataset) {
    dp::PlayerOptions options;
    options.dataset = dataset;
    options.headless = true;
    options.noDialog = true;
    options.width = 640;
    options.height = 480;
    options.fps = 25.0;
    options.seed = 1;
    return options;
}

// range(0) is the frame count per run. frameSeconds and frameCount add up over all iterations, so
// the counter is one ratio of totals rather than a mean of per-run rates.
void BM_ShowcaseFrames(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    double frameSeconds = 0.0;
    int64_t frameCount = 0;
    for (auto _ : state) {
        dp::PlayerOptions options = headlessOptions(DP_SHOWCASE_DAT);
        options.startSeconds = 6.0;
        options.frames = frames;
        dp::PlayerServices services = dp::playerServices();
        Clock::time_point first;
        Clock::time_point last;
        // first is stamped at frame 0 and last at every frame. After runPlayer returns, the span
        // therefore covers frames-1 intervals of the frame loop alone, without startup or
        // shutdown.
        services.frameDrawn = [&](const dp::FrameInfo& frame) {
            if (frame.index == 0)
                first = Clock::now();
            last = Clock::now();
        };
        if (dp::runPlayer(options, services) != 0)
            state.SkipWithError("the player failed");
        frameSeconds += std::chrono::duration<double>(last - first).count();
        // With range 200 and two iterations this adds 199 twice, so frames_per_second is 398
        // divided by the two spans summed.
        frameCount += frames - 1;
    }
    // The counter is left at zero when no span was measured, which keeps the division defined.
    state.counters["frames_per_second"] = frameSeconds > 0 ? static_cast<double>(frameCount) / frameSeconds : 0.0;
}
BENCHMARK(BM_ShowcaseFrames)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2);

std::string makeFiftyScenes() {
    // A fixed name under the temp directory, wiped first so that files from an earlier run cannot
    // mix in.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "dp-bench-fifty";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // A 16 x 16 mid-grey JPEG serves as the splash the player reads from its start directory.
    std::vector<unsigned char> pixels(16 * 16 * 3, 128);
    stbi_write_jpg((dir / "splash.jpg").string().c_str(), 16, 16, 3, pixels.data(), 90);
    std::ofstream demo(dir / "main.demo");
    demo << "3\n1\n50\n";
    for (int i = 0; i < 50; ++i) {
        // Scene i runs from i*0.5 to i*0.5+2 seconds (scene 10: 5 to 7), so the scenes overlap.
        // Its speed line reads i followed by .5, so scene 3 gets 3.5.
        demo << "scene" << i << " scene" << i << ".as " << i * 0.5 << " " << i * 0.5 + 2 << " 1 0 0\nspeed "
             << i << ".5\n";
        std::ofstream scene(dir / ("scene" + std::to_string(i) + ".as"));
        // Each scene has its own script file, which uses the vector, matrix and maths calls. init
        // runs a 100-step loop, so initialisation work lands inside the measured startup.
        scene << "extern float speed = 1.0f;\n"
                 "vector3 position;\nmatrix4 spin;\nfloat total = 0.0f;\n"
                 "void initGlobals() { position = vector3(1.0f, 2.0f, 3.0f); }\n"
                 "void init() {\n"
                 "    for (int i = 0; i < 100; i++) total += sin(intToFloat(i) * speed);\n"
                 "}\n"
                 "void render(float t) {\n"
                 "    spin.identity();\n"
                 "    spin.rotateAxis(position, t * speed);\n"
                 "    vector3 p = position * spin;\n"
                 "    total += p.x;\n"
                 "}\n";
    }
    demo << "0\n";
    // demo is flushed and closed as it leaves scope on return, so the description is complete
    // before the benchmark hands it to the player.
    return dir.string();
}

void BM_StartupFiftyScriplets(benchmark::State& state) {
    // The splash is read from the start directory: start in the data set.
    std::filesystem::path dataDir = makeFiftyScenes();
    // Kept so the working directory can be restored after the loop, leaving the process where it
    // began.
    std::filesystem::path startDir = std::filesystem::current_path();
    double seconds = 0.0;
    for (auto _ : state) {
        std::filesystem::current_path(dataDir);
        dp::PlayerOptions options = headlessOptions("main.demo");
        options.frames = 1;
        dp::PlayerServices services = dp::playerServices();
        // begin is taken just before runPlayer. The span covers reading the description, building
        // the engines and compiling the scripts, up to the single frame drawn.
        Clock::time_point begin = Clock::now();
        Clock::time_point firstFrame;
        services.frameDrawn = [&](const dp::FrameInfo&) { firstFrame = Clock::now(); };
        if (dp::runPlayer(options, services) != 0)
            state.SkipWithError("the player failed");
        seconds += std::chrono::duration<double>(firstFrame - begin).count();
    }
    std::filesystem::current_path(startDir);
    // Mean over iterations in milliseconds: three runs summing 0.6 s give 200.
    state.counters["ms_to_first_frame"] = 1000.0 * seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartupFiftyScriplets)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();

// Maker mode's cost in the frame loop, headless on the OpenGL backend
// (llvmpipe), the showcase from 6 s on, 120 frames at a fixed 30 fps:
//  - BM_ToolOverhead/W/H: plain playback, --tool with the overlay hidden
//    (Tab in the first frame) and --tool with the overlay shown; seconds
//    from the first frame until the player returned, the three runs in
//    alternating order per round. hidden_over_plain is the figure to watch
//    (1.0 = free; the aim is at most 1.02); shown_over_plain is what the
//    overlay's drawing costs on a software renderer.

#include "app/player.h"
#include "app/tool_session.h"
#include "platform/os/tool_input.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

enum class Mode { Plain, ToolHidden, ToolShown };

double playSeconds(int width, int height, int frames, Mode mode) {
    dp::PlayerOptions options;
    options.dataset = DP_SHOWCASE_DAT;
    options.headless = true;
    options.noDialog = true;
    options.width = width;
    options.height = height;
    options.fps = 30.0;
    options.seed = 1;
    options.startSeconds = 6.0;
    options.frames = frames;
    options.tool = mode != Mode::Plain;
    dp::PlayerServices services = dp::playerServices();
    dp::QueuedToolInput input;
    if (mode == Mode::ToolHidden)
        input.press(dp::ToolKey::Tab);
    services.toolInput = &input;
    Clock::time_point first;
    services.frameDrawn = [&](const dp::FrameInfo& frame) {
        if (frame.index == 0)
            first = Clock::now();
    };
    if (dp::runPlayer(options, services) != 0)
        return -1.0;
    return std::chrono::duration<double>(Clock::now() - first).count();
}

void BM_ToolOverhead(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const int frames = 120;
    double plain = 0.0, hidden = 0.0, shown = 0.0;
    int round = 0;
    for (auto _ : state) {
        double p = 0.0, h = 0.0, s = 0.0;
        if (round++ % 2 == 0) {
            p = playSeconds(width, height, frames, Mode::Plain);
            h = playSeconds(width, height, frames, Mode::ToolHidden);
            s = playSeconds(width, height, frames, Mode::ToolShown);
        } else {
            s = playSeconds(width, height, frames, Mode::ToolShown);
            h = playSeconds(width, height, frames, Mode::ToolHidden);
            p = playSeconds(width, height, frames, Mode::Plain);
        }
        if (p <= 0.0 || h <= 0.0 || s <= 0.0) {
            state.SkipWithError("the player failed");
            break;
        }
        plain += p;
        hidden += h;
        shown += s;
    }
    const double runs = static_cast<double>(state.iterations());
    auto fps = [&](double seconds) { return seconds > 0 ? (frames - 1) * runs / seconds : 0.0; };
    state.counters["plain_fps"] = fps(plain);
    state.counters["tool_hidden_fps"] = fps(hidden);
    state.counters["tool_shown_fps"] = fps(shown);
    state.counters["hidden_over_plain"] = plain > 0 ? hidden / plain : 0.0;
    state.counters["shown_over_plain"] = plain > 0 ? shown / plain : 0.0;
}
BENCHMARK(BM_ToolOverhead)->Args({640, 480})->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

// Frame capture against plain playback, headless on the OpenGL backend
// (llvmpipe), same frames in the same run:
//  - BM_PlainVsCapture/W/H: the showcase from 6 s on, 120 frames at a fixed
//    30 fps, without output, with --capture reading each frame back through
//    the pixel-buffer pair (one frame behind, as the player does), and with
//    --capture reading synchronously; frames per second from the first
//    frame until the player returned (so the frames still queued at the end
//    count). capture_over_plain is the figure to watch (1.0 = capture costs
//    nothing); sync_over_plain shows what the queued read-back gains.
//  - BM_PngWrite/writer/W/H: one showcase-like frame written as PNG by
//    stb_image_write (the previous writer) and by the frame writer.

#include "app/player.h"
#include "app/png_writer.h"

#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

enum class ReadBack { Queued, Synchronous };

// Seconds from the first frame drawn to the player's return.
double playSeconds(int width, int height, int frames, const std::string& captureDir, ReadBack readBack) {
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
    options.captureDir = captureDir;
    dp::PlayerServices services = dp::playerServices();
    if (readBack == ReadBack::Synchronous)
        services.queuedBackBufferReads = {};
    Clock::time_point first;
    services.frameDrawn = [&](const dp::FrameInfo& frame) {
        if (frame.index == 0) first = Clock::now();
    };
    if (dp::runPlayer(options, services) != 0) return -1.0;
    return std::chrono::duration<double>(Clock::now() - first).count();
}

void BM_PlainVsCapture(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const int frames = 120;
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("dp-capture-bench-" + std::to_string(::getpid()))).string();
    double plain = 0.0, capture = 0.0, sync = 0.0;
    int round = 0;
    for (auto _ : state) {
        // Every other round runs the three in reverse order, which evens out
        // a machine whose load drifts.
        double p = 0.0, c = 0.0, s = 0.0;
        auto runPlain = [&] { p = playSeconds(width, height, frames, "", ReadBack::Queued); };
        auto runCapture = [&] {
            std::filesystem::remove_all(dir);
            c = playSeconds(width, height, frames, dir, ReadBack::Queued);
        };
        auto runSync = [&] {
            std::filesystem::remove_all(dir);
            s = playSeconds(width, height, frames, dir, ReadBack::Synchronous);
        };
        if (round++ % 2 == 0) {
            runPlain();
            runCapture();
            runSync();
        } else {
            runSync();
            runCapture();
            runPlain();
        }
        if (p <= 0.0 || c <= 0.0 || s <= 0.0) {
            state.SkipWithError("the player failed");
            break;
        }
        plain += p;
        capture += c;
        sync += s;
    }
    std::filesystem::remove_all(dir);
    const double runs = static_cast<double>(state.iterations());
    auto fps = [&](double seconds) { return seconds > 0 ? (frames - 1) * runs / seconds : 0.0; };
    state.counters["plain_fps"] = fps(plain);
    state.counters["capture_fps"] = fps(capture);
    state.counters["sync_capture_fps"] = fps(sync);
    state.counters["capture_over_plain"] = capture > 0 ? plain / capture : 0.0;
    state.counters["sync_over_plain"] = sync > 0 ? plain / sync : 0.0;
}
BENCHMARK(BM_PlainVsCapture)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond)->Iterations(2);

// A frame with the showcase's kind of content: smooth gradients, flat
// areas and some fine detail.
dp::RgbaImage syntheticFrame(int width, int height) {
    dp::RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * width + x) * 4];
            bool star = ((x * 7919 + y * 104729) % 997) == 0;
            p[0] = star ? 255 : static_cast<uint8_t>(y * 64 / height);
            p[1] = star ? 255 : static_cast<uint8_t>(x * 32 / width + y * 32 / height);
            p[2] = star ? 255 : static_cast<uint8_t>(64 + (x / 40 % 2) * 40);
            p[3] = 255;
        }
    return image;
}

void BM_PngWrite(benchmark::State& state) {
    const bool stb = state.range(0) == 0;
    const dp::RgbaImage image = syntheticFrame(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    const std::string path =
        (std::filesystem::temp_directory_path() / ("dp-png-bench-" + std::to_string(::getpid()) + ".png")).string();
    for (auto _ : state) {
        std::string error;
        bool ok = stb ? stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(),
                                       image.width * 4) != 0
                      : dp::writePngFile(path, image, error);
        if (!ok) state.SkipWithError("write failed");
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
    state.SetLabel(stb ? "stb_image_write" : "frame writer (libpng level 1, up filter)");
}
BENCHMARK(BM_PngWrite)
    ->Args({0, 640, 480})
    ->Args({1, 640, 480})
    ->Args({0, 1280, 720})
    ->Args({1, 1280, 720})
    ->Unit(benchmark::kMillisecond);

} // namespace

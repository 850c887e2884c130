// The frame loop's re-base after a music start, with a clock the test moves:
// time spent loading the music (a 700 ms jump inside the frame) advances
// neither the demo nor the music.
#include "app/frame_loop.h"
#include "audio/music_functions.h"
#include "audio/music_state.h"
#include "audio_fixtures.h"
#include "core/runtime.h"
#include "platform/d3d9/trace/trace_device.h"
#include "platform/os/clock.h"
#include "platform/os/key_state.h"
#include "resources/rz_database.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

using namespace dp;
namespace fx = dp::audio::fixtures;

// Whole milliseconds like the system clock; 40 ms a frame unless moved.
class TestClock final : public Clock {
public:
    double milliseconds() override { return ms; }
    void frameDone() override { ms += 40.0; }
    double ms = 5000.0;
};

struct Played {
    std::vector<float> demoTimes;
    std::vector<float> mix;
    uint64_t musicStartFrame = 0; // output frame at which the music began
};

// Plays 6 frames; in the frame whose demo time first reaches `startAt`
// the clock jumps 700 ms (the music loads slowly), then the music starts.
Played play(double startSeconds, float startAt, const std::string& song) {
    Played run;
    dp::Runtime rt;
    RZDatabaseFilesystem database;
    rt.database = &database;
    TestClock clock;
    MusicState& music = rt.get<MusicState>();
    music.clockMs = [&clock] { return clock.milliseconds(); };
    music.engine.setCapture([&run](const float* frames, size_t n) { run.mix.insert(run.mix.end(), frames, frames + n * 2); });
    dp::TraceDevice* device = dp::createTraceDevice(16, 16);
    FixedKeyState keys(false);
    FrameLoopHooks hooks;
    hooks.frameStarting = [&](int64_t index) { musicFrameStarting(rt, index, startSeconds); };
    hooks.setTime = [&](float t) {
        run.demoTimes.push_back(t);
        rt.seekSeconds = t; // what every scene call does
    };
    bool started = false;
    hooks.renderFrame = [&] {
        if (started || rt.seekSeconds < startAt)
            return;
        started = true;
        clock.ms += 700.0;
        startMusic(rt, song);
        run.musicStartFrame = music.engine.renderedFrames();
    };
    FrameLoopLimits limits;
    limits.frames = 6;
    limits.startSeconds = startSeconds;
    runFrameLoop(rt, device, clock, keys, limits, hooks);
    music.update();
    device->Release();
    return run;
}

TEST(MusicRebase, LoadingTimeCountsNeitherForTheDemoNorForTheMusic) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("dp-rebase-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string song = (dir / "song.wav").string();
    std::vector<unsigned char> bytes = fx::toneFile(audio::SoundFileKind::WavFloat, 2.0, 441.0);
    std::ofstream(song, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    // A start at 12.3 s (the demo was sought there): the next frame shows
    // 12.3 s plus one frame, not plus the 700 ms the load took.
    Played later = play(12.3, 12.3f, song);
    ASSERT_EQ(later.demoTimes.size(), 6u);
    EXPECT_NEAR(later.demoTimes[0], 12.3f, 1e-4);
    EXPECT_NEAR(later.demoTimes[1], 12.34f, 1e-4);
    EXPECT_NEAR(later.demoTimes[5], 12.5f, 1e-4);
    // ... and the music is 40 ms in on that frame: it began where the
    // output was when the load had finished.
    EXPECT_EQ(later.musicStartFrame, static_cast<uint64_t>(std::lround(700.0 * 44.1)));
    std::vector<float> tone = fx::tone(2.0, 441.0, 44100, 2);
    for (size_t i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ(later.mix[(later.musicStartFrame + i) * 2], tone[i * 2]) << i;
    EXPECT_EQ(later.mix[(later.musicStartFrame - 1) * 2], 0.0f);

    // A start in the first frame at demo time 0 behaves the same.
    Played first = play(0.0, 0.0f, song);
    EXPECT_NEAR(first.demoTimes[1], 0.04f, 1e-4);
    std::filesystem::remove_all(dir);
}

} // namespace

// The engine on a sound device: SDL's dummy driver, so the mixer runs in
// SDL's audio thread on real time while the main thread changes things.
// Also built under ThreadSanitizer (the "tsan" preset).
#include "audio_fixtures.h"
#include "platform/audio/audio_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace dp::audio;
namespace fx = dp::audio::fixtures;
namespace mw = dp::modwriter;
using Clock = std::chrono::steady_clock;

// Each test gets a fresh engine. The tests run on the test thread while SDL's audio thread mixes
// on its own clock, so their checks poll with waitFor instead of expecting exact frame counts.
class AudioDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // Never a real sound card, whatever the machine has.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // init(true) asks for device output. The check below skips the test when a device could
        // not be had, so nothing after it runs on clock output.
        engine.init(true);
        if (engine.output() != OutputKind::Device)
            GTEST_SKIP() << "SDL has no dummy audio driver here";
        // The engine is started before any test body runs, so the device is already mixing when
        // the first channel is created.
        engine.start(0.0);
    }
    // Updates like the frame loop until `done` or the time limit.
    template <class F> bool waitFor(F done, double seconds) {
        auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            // Only update is called while waiting, and the sync callbacks that the tests count are
            // expected on this thread. done() is checked right after it, so a condition met during
            // this update is seen in the same pass.
            engine.update(0.0);
            if (done())
                return true;
            // A 5 ms sleep between passes lets the audio thread move on; a 10 s limit gives
            // roughly 2000 passes.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    AudioEngine engine;
};

TEST_F(AudioDevice, AStreamPlaysToItsEnd) {
    std::vector<unsigned char> wav = fx::toneFile(SoundFileKind::Wav16, 0.3);
    uint32_t h = engine.streamCreateFile(wav.data(), wav.size());
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(engine.channelPlay(h, false));
    EXPECT_TRUE(waitFor([&] { return !engine.channelIsPlaying(h); }, 10.0));
    // 0.3 s at 44100 Hz is 13230 frames; the heard position may trail that by up to 2048 frames.
    EXPECT_GE(engine.heardFrame(), 0.3 * 44100 - 2048);
    EXPECT_TRUE(engine.streamFree(h));
}

TEST_F(AudioDevice, HitsArriveInOrderOnTheMainThread) {
    mw::Song song = fx::emptySong(24);
    for (int row = 0; row < 24; row += 2)
        song.patterns[0].at(row, row % 4) = {mw::noteNumber(3, 0) + row, 1, -1, 0, 0};
    std::vector<unsigned char> xm = mw::writeXm(song);
    uint32_t h = engine.musicLoad(xm.data(), xm.size(), kMusicRamp, 0);
    ASSERT_NE(h, 0u);
    std::vector<uint32_t> notes;
    const std::thread::id main = std::this_thread::get_id();
    bool elsewhere = false;
    engine.channelSetSync(h, kSyncMusicInstrument, instrumentSyncParam(1), [&](uint32_t data) {
        elsewhere = elsewhere || std::this_thread::get_id() != main;
        notes.push_back(data & 0xFFFF);
    });
    engine.channelPlay(h, false);
    // At 5292 frames a row, 24 rows take about 2.9 s, well inside the 15 s limit.
    EXPECT_TRUE(waitFor([&] { return notes.size() == 12; }, 15.0)) << notes.size() << " hits";
    EXPECT_FALSE(elsewhere);
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ(notes[i], static_cast<uint32_t>(mw::noteNumber(3, 0) + 11 + 2 * static_cast<int>(i)));
}

TEST_F(AudioDevice, ManyStartsAndStopsWhileTheDevicePlays) {
    std::vector<unsigned char> ogg = fx::toneFile(SoundFileKind::OggVorbis, 0.5);
    std::vector<unsigned char> mod = mw::writeMod(fx::emptySong());
    std::vector<unsigned char> click = fx::toneFile(SoundFileKind::Wav16, 0.05);
    float bins[kFftBins];
    // 200 rounds alternate an Ogg stream (even rounds) and a MOD module (odd rounds), each
    // created, played, seeked, queried and freed in one pass while the audio thread mixes.
    for (int round = 0; round < 200; ++round) {
        const std::vector<unsigned char>& bytes = round % 2 ? mod : ogg;
        uint32_t h = round % 2 ? engine.musicLoad(bytes.data(), bytes.size(), kMusicRamp, 0)
                               : engine.streamCreateFile(bytes.data(), bytes.size());
        ASSERT_NE(h, 0u) << round;
        engine.channelSetSync(h, kSyncMusicInstrument, instrumentSyncParam(1), [](uint32_t) {});
        engine.channelPlay(h, false);
        engine.playSound(click.data(), click.size());
        // Every tenth round sleeps 3 ms, so some handles are freed after the audio thread has
        // mixed them, not only before.
        if (round % 10 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        engine.channelSetPosition(h, engine.channelSeconds2Bytes(h, 0.1));
        engine.channelGetData(h, bins, kDataFft2048);
        engine.update(0.0);
        engine.channelStop(h);
        // Each handle is freed with the call for its kind, picked by the same parity as at
        // creation.
        EXPECT_TRUE(round % 2 ? engine.musicFree(h) : engine.streamFree(h));
    }
    engine.free();
    EXPECT_EQ(engine.output(), OutputKind::None);
}

} // namespace

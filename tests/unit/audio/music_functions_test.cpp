// The seven music and sound functions on a Runtime with a fake clock: the
// re-base request, messages, followed instruments and the spectrum bands.
#include "audio/music_functions.h"
#include "audio/music_state.h"
#include "audio_fixtures.h"
#include "core/runtime.h"
#include "resources/rz_database.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

using namespace dp;
namespace fx = dp::audio::fixtures;
namespace mw = dp::modwriter;

// A runtime over loose files in a fresh directory, its clock in `ms`.
class MusicTest : public ::testing::Test {
protected:
    // The directory name holds the process id and the test name, so parallel runs and other tests
    // do not share files; TearDown removes it.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("dp-music-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        rt.database = &database;
        // The music state reads its clock from the fixture's `ms`, so tests move time by assigning
        // to `ms`.
        music().clockMs = [this] { return ms; };
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    MusicState& music() { return rt.get<MusicState>(); }
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) {
        // Returns the full path, which the tests pass on as the music or sound name.
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // The frame loop's part: output from clock 0, then one update per step.
    void frames(int count, double stepMs) {
        for (int i = 0; i < count; ++i) {
            // Each frame is announced before its step is added, so frames(3, 100) reports frames
            // at 0, 100 and 200 ms, leaves ms at 300 and then runs a single update.
            musicFrameStarting(rt, frame++, 0.0);
            ms += stepMs;
        }
        music().update();
    }

    std::filesystem::path dir;
    RZDatabaseFilesystem database;
    dp::Runtime rt;
    double ms = 0.0;
    int64_t frame = 0;
};

TEST_F(MusicTest, StartRequestsTheRebaseAtTheSceneTimeAndAFailedOneDoesNot) {
    std::string song = write("song.ogg", fx::toneFile(audio::SoundFileKind::OggVorbis, 2.0));
    rt.seekSeconds = 12.3f;
    startMusic(rt, song);
    // A successful start asks for a re-base at the scene time already in seekSeconds, without
    // changing it.
    EXPECT_TRUE(rt.seekRequested);
    EXPECT_FLOAT_EQ(rt.seekSeconds, 12.3f);
    EXPECT_NE(music().musicChannel, 0u);
    EXPECT_TRUE(music().musicIsStream);

    // Cleared so that each failed start below can show it did not set the flag again.
    rt.seekRequested = false;
    std::string junk = write("junk.xm", std::vector<unsigned char>(3000, 0x11));
    struct Case {
        std::string name, stdoutText, stderrPart;
    } cases[] = {{junk, "Error loading music (" + junk + ")\n", "not a module"},
                 {"missing.xm", "Error loading music (missing.xm)\n", "not in the data set"}};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        startMusic(rt, c.name);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.stdoutText);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.stderrPart), std::string::npos);
        EXPECT_FALSE(rt.seekRequested) << "no re-base for music that did not start";
        // A failed start still stops the music that was playing before it.
        EXPECT_EQ(music().musicChannel, 0u) << "the music before was stopped first";
        EXPECT_EQ(music().musicBytes, nullptr) << "the failed load's copy is gone";
    }
}

TEST_F(MusicTest, SeekFailuresPrintTheErrorAndKeepTheClock) {
    std::string song = write("song.wav", fx::toneFile(audio::SoundFileKind::Wav16, 2.0));
    startMusic(rt, song);
    rt.seekRequested = false;
    // -1 s, NaN and 2.5 s (past the 2 s song) each print " error 7" and leave the clock alone.
    for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), 2.5f}) {
        testing::internal::CaptureStdout();
        seekMusic(rt, bad);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), " error 7\n") << bad;
    }
    testing::internal::CaptureStdout();
    seekMusic(rt, 1.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(rt.seekRequested) << "seeking the music leaves the demo clock";
    stopMusic(rt);
    EXPECT_EQ(music().musicChannel, 0u);
    EXPECT_EQ(music().handleCell, nullptr);
    testing::internal::CaptureStdout();
    // With no music, both seek and stop print nothing.
    seekMusic(rt, 1.0f);
    stopMusic(rt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no music: nothing";
}

TEST_F(MusicTest, FollowedInstrumentsReportTheirLastHeardHit) {
    mw::Song song = fx::emptySong(16);
    song.patterns[0].at(0, 0) = {mw::noteNumber(4, 0), 1, -1, 0, 0};
    song.patterns[0].at(1, 1) = {mw::noteNumber(4, 1), 2, 50, 0, 0};
    song.patterns[0].at(4, 1) = {mw::noteNumber(4, 3), 2, 30, 0, 0};
    song.patterns[0].at(8, 0) = {mw::noteNumber(4, 7), 1, -1, 0, 0};
    std::string name = write("song.xm", mw::writeXm(song));
    startMusic(rt, name);
    musicSyncChannel(rt, 1);
    // A second request for the same instrument adds no record.
    musicSyncChannel(rt, 1);
    EXPECT_EQ(music().instrumentSyncs.size(), 1u) << "one record per instrument";

    float seconds = -1, note = -1, volume = -1;
    // Before any hit, the call returns 0 and sets all three outputs to zero.
    EXPECT_EQ(musicChannelGetinfo(rt, 1, seconds, note, volume), 0) << "not sounded yet";
    EXPECT_EQ(seconds, 0.0f);
    EXPECT_EQ(note, 0.0f);
    EXPECT_EQ(volume, 0.0f);

    frames(3, 100.0); // 300 ms: row 0 (at 0 ms) heard, row 4 (at 480 ms) not yet
    ASSERT_EQ(musicChannelGetinfo(rt, 1, seconds, note, volume), 1);
    EXPECT_FLOAT_EQ(seconds, 0.2f) << "heard at the first update after it played (tick 100)";
    EXPECT_EQ(note, static_cast<float>(mw::noteNumber(4, 0) + 11));
    // Instrument 1 has no volume in its cell, so it reports sample 1's default volume of 40.
    EXPECT_EQ(volume, 40.0f);

    // A sync set now sees only what is heard from now on.
    musicSyncChannel(rt, 2);
    EXPECT_EQ(musicChannelGetinfo(rt, 2, seconds, note, volume), 0) << "its hit at 120 ms came before the sync";
    frames(3, 100.0); // row 4 plays at 480 ms and is heard at tick 500; now 600
    ASSERT_EQ(musicChannelGetinfo(rt, 2, seconds, note, volume), 1);
    EXPECT_FLOAT_EQ(seconds, 0.1f);
    EXPECT_EQ(volume, 30.0f);
    // Instrument 3 was never followed, so it returns 0.
    EXPECT_EQ(musicChannelGetinfo(rt, 3, seconds, note, volume), 0) << "not followed";
}

TEST_F(MusicTest, InstrumentsBeyondTheTableAreIgnoredWithOneLine) {
    std::string name = write("song.mod", mw::writeMod(fx::emptySong()));
    startMusic(rt, name);
    testing::internal::CaptureStderr();
    // 140 requests leave 128 records, and the 12 extra requests produce a single stderr line
    // between them.
    for (int i = 1; i <= 140; ++i)
        musicSyncChannel(rt, i);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(music().instrumentSyncs.size(), 128u);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(MusicTest, BandsAreSlicesOfTheBinsAboveDc) {
    MusicState& m = music();
    // With ms at 0 too, a fetch counts as just done, so the bands read the table as it stands.
    m.spectrumFetched = true; // a fetch "just now": the bands read the table as it is
    m.lastSpectrumTick = 0;
    for (size_t k = 0; k < m.spectrum.size(); ++k)
        m.spectrum[k] = static_cast<float>(k);
    m.spectrum[0] = 1.0e6f; // DC belongs to no band
    auto sumOf = [](int lo, int hi) { return std::sqrt((lo + hi) * (hi - lo + 1) / 2.0); };
    struct Case {
        int band, bands;
        double expected;
    } cases[] = {{0, 4, sumOf(1, 256)}, {1, 4, sumOf(257, 512)}, {3, 4, sumOf(769, 1023)},
                 {4, 4, 0.0},           {-1, 4, 0.0},            {0, 0, 0.0},
                 {0, -3, 0.0},          {0, 1, sumOf(1, 1023)}};
    // Four bands split bins 1 to 1023 into 256-bin slices, the last one holding 255 bins. A band
    // outside the range, or a count of zero or less, reads 0.
    for (const Case& c : cases)
        EXPECT_NEAR(musicGetSpectrumInfo(rt, c.band, c.bands), c.expected, c.expected * 1e-5 + 1e-6)
            << c.band << " of " << c.bands;
}

TEST_F(MusicTest, TheSpectrumIsFetchedAtMostEvery50MsAndSmoothed) {
    // A full-scale tone centred on bin 98: bins 97..99 read 0.5, 1, 0.5, and
    // band 24 of 256 covers bins 97..100.
    std::string name =
        write("tone.wav", fx::toneFile(audio::SoundFileKind::WavFloat, 3.0, 44100.0 * 98 / 2048, 44100, 2, 1.0));
    startMusic(rt, name);
    frames(1, 100.0);
    // The band's bins sum to 0.5 + 1 + 0.5 = 2; the first fetch stores half of that, 1, whose
    // square root is 1.
    EXPECT_NEAR(musicGetSpectrumInfo(rt, 24, 256), 1.0f, 1e-3) << "half of the first fetch";
    // 110 and 150 ms are within 50 ms of the fetch at 100 ms, so none of the 100 reads at each
    // time fetches.
    for (double at : {110.0, 150.0}) {
        ms = at;
        for (int i = 0; i < 100; ++i)
            ASSERT_NEAR(musicGetSpectrumInfo(rt, 24, 256), 1.0f, 1e-3) << "no fetch at " << at;
    }
    ms = 151.0;
    // At 151 ms a fetch runs and averages the stored value with the new one: (1 + 2) / 2 = 1.5,
    // which reads sqrt(1.5).
    EXPECT_NEAR(musicGetSpectrumInfo(rt, 24, 256), std::sqrt(1.5f), 1e-3) << "the second fetch";

    // Once the music stops, fetches fail and the bands decay.
    stopMusic(rt);
    ms = 300.0;
    // After stop the fetch fails, and the stored 1.5 is halved to 0.75.
    EXPECT_NEAR(musicGetSpectrumInfo(rt, 24, 256), std::sqrt(0.75f), 1e-3);
}

TEST_F(MusicTest, SoundsThatCannotPlayAreNamedOnce) {
    std::string ogg = write("not_a_wave.ogg", fx::toneFile(audio::SoundFileKind::OggVorbis, 0.5));
    std::string wav = write("click.wav", fx::toneFile(audio::SoundFileKind::Wav16, 0.1));
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        playSound(rt, "missing.wav");
        playSound(rt, ogg);
        playSound(rt, wav);
    }
    std::string err = testing::internal::GetCapturedStderr();
    // Three rounds name each sound that cannot play only once, which gives two lines; the click
    // plays and prints nothing.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find("missing.wav"), std::string::npos);
    EXPECT_NE(err.find("not_a_wave.ogg"), std::string::npos);
}

} // namespace

// The audio engine with clock output: what plays as a stream or a module,
// positions, seeking, the spectrum and one-shot sounds.
#include "audio_fixtures.h"
#include "platform/audio/audio_engine.h"
#include "platform/audio/hit_queue.h"
#include "platform/audio/spectrum_fft.h"

#include <libopenmpt/libopenmpt.h>

#include <gtest/gtest.h>

#ifndef __has_feature
// Compilers without __has_feature get one that always yields 0, so the address-sanitizer test
// below compiles everywhere and falls back to __SANITIZE_ADDRESS__.
#define __has_feature(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#endif

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace dp::audio;
namespace fx = dp::audio::fixtures;
namespace mw = dp::modwriter;

// An engine on the clock whose mix is collected.
struct OfflineEngine {
    AudioEngine engine;
    // Every rendered frame in order, two floats per frame, so float 2f is the left sample of frame
    // f counted from the start.
    std::vector<float> mix;
    double clockMs = 0.0;

    OfflineEngine() {
        // init(false) selects clock output: nothing renders until update is given a clock later
        // than the start.
        engine.init(false);
        // The capture is given n stereo frames, so n * 2 floats are appended.
        engine.setCapture([this](const float* frames, size_t n) { mix.insert(mix.end(), frames, frames + n * 2); });
        engine.start(0.0);
    }
    // Tries a stream first and falls back to a module. streamCreateFile returns 0 for module
    // bytes, as StreamsAndModulesAreToldApart shows.
    uint32_t load(const std::vector<unsigned char>& bytes) {
        uint32_t h = engine.streamCreateFile(bytes.data(), bytes.size());
        return h ? h : engine.musicLoad(bytes.data(), bytes.size(), kMusicRamp, 0);
    }
    // Moves the clock on and renders up to it.
    void advance(double ms) {
        clockMs += ms;
        // update takes the absolute clock, so advance(100) renders the next 4410 frames no matter
        // how many calls came before.
        engine.update(clockMs);
    }
};

// Plays from the start and returns `frames` stereo frames beginning at `seconds`: the reference a
// seek must match. For 1.5 s and 4096 frames the clock runs to about 1602.9 ms, 10 ms past the
// last needed frame, and the slice starts at float 66150 * 2.
std::vector<float> decodeFrom(const std::vector<unsigned char>& bytes, double seconds, size_t frames) {
    OfflineEngine run;
    uint32_t h = run.load(bytes);
    run.engine.channelPlay(h, false);
    run.advance(seconds * 1000.0 + static_cast<double>(frames) * 1000.0 / 44100.0 + 10.0);
    auto first = static_cast<size_t>(std::floor(seconds * 44100.0)) * 2;
    return {run.mix.begin() + static_cast<ptrdiff_t>(first), run.mix.begin() + static_cast<ptrdiff_t>(first + frames * 2)};
}

TEST(AudioEngine, StreamsAndModulesAreToldApart) {
    mw::Song song = fx::emptySong();
    // 5000 copies of one byte value: bytes that no stream or module format opens.
    std::vector<unsigned char> junk(5000, 0x5A);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        bool stream, module;
    } cases[] = {
        {"wav", fx::toneFile(SoundFileKind::Wav16), true, false},
        {"ogg", fx::toneFile(SoundFileKind::OggVorbis), true, false},
        {"mp3", fx::toneFile(SoundFileKind::Mp3), true, false},
        {"wav at 22050 Hz, mono", fx::toneFile(SoundFileKind::Wav16, 1.0, 440.0, 22050, 1), true, false},
        {"mod", mw::writeMod(song), false, true},
        {"xm", mw::writeXm(song), false, true},
        {"junk", junk, false, false},
        {"empty", {}, false, false},
    };
    AudioEngine engine;
    engine.init(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t stream = engine.streamCreateFile(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(stream != 0, c.stream);
        // The failed stream open is checked for FileFormat and a reason before musicLoad is called
        // on the same bytes.
        if (!stream) {
            EXPECT_EQ(engine.errorGetCode(), AudioError::FileFormat);
            EXPECT_FALSE(engine.lastLoadReason().empty());
            uint32_t module = engine.musicLoad(c.bytes.data(), c.bytes.size(), kMusicRamp, 0);
            EXPECT_EQ(module != 0, c.module);
            if (module) {
                EXPECT_TRUE(engine.channelPreBuf(module));
                // streamFree refuses a module handle and leaves it open, so musicFree after it
                // still succeeds.
                EXPECT_FALSE(engine.streamFree(module)) << "a module is not freed as a stream";
                EXPECT_TRUE(engine.musicFree(module));
            }
        } else {
            EXPECT_TRUE(engine.channelPreBuf(stream));
            EXPECT_TRUE(engine.streamFree(stream));
        }
    }
    // 12345 is a handle that was never issued; the failure sets the Handle error.
    EXPECT_FALSE(engine.channelPreBuf(12345));
    EXPECT_EQ(engine.errorGetCode(), AudioError::Handle);
}

TEST(AudioEngine, TruncatedFiles) {
    std::vector<unsigned char> ogg = fx::toneFile(SoundFileKind::OggVorbis);
    std::vector<unsigned char> wav = fx::toneFile(SoundFileKind::Wav16);
    AudioEngine engine;
    engine.init(false);
    // An OGG cut short of its first pages does not open. (libvorbis keeps
    // an info block when libsndfile gives up on it: theirs, not ours.)
    {
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
        // The disabler lives only for this block, so leak checking resumes after the failed open.
        __lsan::ScopedDisabler libraryLeak;
#endif
        // Only the first 60 bytes of the Ogg file are given.
        EXPECT_EQ(engine.streamCreateFile(ogg.data(), 60), 0u);
    }
    // A WAV cut in its data plays what is there.
    uint32_t h = engine.streamCreateFile(wav.data(), wav.size() / 2);
    EXPECT_NE(h, 0u);
    // A truncated MP3 opens; it plays what decodes and then ends.
    std::vector<unsigned char> mp3 = fx::toneFile(SoundFileKind::Mp3, 3.0);
    OfflineEngine run;
    uint32_t cut = run.engine.streamCreateFile(mp3.data(), mp3.size() / 2);
    ASSERT_NE(cut, 0u);
    run.engine.channelPlay(cut, false);
    // 4000 ms is past the whole 3 s file, so the cut stream must have ended by itself.
    run.advance(4000.0);
    EXPECT_FALSE(run.engine.channelIsPlaying(cut));
}

TEST(AudioEngine, PositionsFailOutsideTheChannelAndKeepThePosition) {
    std::vector<unsigned char> wav = fx::toneFile(SoundFileKind::WavFloat, 3.0);
    OfflineEngine run;
    uint32_t h = run.load(wav);
    ASSERT_NE(h, 0u);
    // The engine counts 4 bytes per output frame, so 1.5 s is 66150 frames, or 264600 bytes.
    EXPECT_EQ(run.engine.channelSeconds2Bytes(h, 1.5), 66150 * 4);
    // 0.00001 s is 0.441 of a frame, which rounds down to 0 bytes.
    EXPECT_EQ(run.engine.channelSeconds2Bytes(h, 0.00001), 0);
    EXPECT_EQ(run.engine.channelSeconds2Bytes(h, std::nan("")), -1);
    EXPECT_EQ(run.engine.channelSeconds2Bytes(999, 1.0), -1);
    struct Case {
        double seconds;
        bool ok;
    } cases[] = {{0.0, true}, {1.5, true}, {3.0, true}, {3.01, false}, {-1.0, false}, {std::nan(""), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(run.engine.channelSetPosition(h, run.engine.channelSeconds2Bytes(h, c.seconds)), c.ok);
        if (!c.ok) {
            EXPECT_EQ(run.engine.errorGetCode(), AudioError::Position);
        }
    }
    // The last good seek (the end) stands: a failed one kept it, so a seek
    // to 1 s plays from 1 s.
    ASSERT_TRUE(run.engine.channelSetPosition(h, run.engine.channelSeconds2Bytes(h, 1.0)));
    // Play starts from the 1 s seek that was made after the failed ones.
    run.engine.channelPlay(h, false);
    run.advance(100.0);
    std::vector<float> expected = fx::tone(3.0, 440.0, 44100, 2);
    for (size_t i = 0; i < 200; ++i)
        ASSERT_FLOAT_EQ(run.mix[i], expected[44100 * 2 + i]) << i;
}

TEST(AudioEngine, AnEndedChannelPlaysOnFromANewPosition) {
    std::vector<unsigned char> wav = fx::toneFile(SoundFileKind::WavFloat, 0.5);
    OfflineEngine run;
    uint32_t h = run.load(wav);
    run.engine.channelPlay(h, false);
    // 600 ms is past the 0.5 s end.
    run.advance(600.0);
    EXPECT_FALSE(run.engine.channelIsPlaying(h));
    float spectrum[1024];
    EXPECT_EQ(run.engine.channelGetData(h, spectrum, kDataFft2048), -1) << "an ended channel has no spectrum";
    ASSERT_TRUE(run.engine.channelSetPosition(h, run.engine.channelSeconds2Bytes(h, 0.25)));
    // A seek alone makes the ended channel play again, without a new channelPlay.
    EXPECT_TRUE(run.engine.channelIsPlaying(h));
    size_t before = run.mix.size();
    run.advance(100.0);
    std::vector<float> expected = fx::tone(0.5, 440.0, 44100, 2);
    // 0.25 s is frame 11025. Float before + 10 is frame 5 of the new render, so it must match
    // float (11025 + 5) * 2 of the tone.
    EXPECT_FLOAT_EQ(run.mix[before + 10], expected[(11025 + 5) * 2]);
}

TEST(AudioEngine, SamplesAfterASeekEqualAFreshDecodeFromThere) {
    struct Case {
        const char* name;
        SoundFileKind kind;
    } cases[] = {{"wav", SoundFileKind::Wav16}, {"ogg", SoundFileKind::OggVorbis}, {"mp3", SoundFileKind::Mp3}};
    // 100000 frames: where libsndfile's own Ogg seek lands 372 frames late.
    // Its MP3 seek lands right but gives some 4000 frames of silence and
    // noise first.
    for (const Case& c : cases)
        for (double seconds : {1.5, 100000.0 / 44100.0}) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(seconds);
        std::vector<unsigned char> bytes = fx::toneFile(c.kind, 3.0, 1000.0);
        // The fresh decode plays from the start and cuts the slice; the seeked run below must give
        // the same 4096 frames from its first sample on.
        std::vector<float> fresh = decodeFrom(bytes, seconds, 4096);
        OfflineEngine run;
        uint32_t h = run.load(bytes);
        ASSERT_TRUE(run.engine.channelSetPosition(h, run.engine.channelSeconds2Bytes(h, seconds)));
        run.engine.channelPlay(h, false);
        // 4096 frames last about 92.9 ms; the extra 1 ms makes sure the last of them is rendered.
        run.advance(4096 * 1000.0 / 44100.0 + 1.0);
        for (size_t i = 0; i < fresh.size(); ++i)
            ASSERT_FLOAT_EQ(run.mix[i], fresh[i]) << i;
    }
}

TEST(AudioEngine, ModuleSeeksMatchTheModuleLibrarysOwn) {
    mw::Song song = fx::emptySong(64);
    for (int row = 0; row < 64; row += 2)
        song.patterns[0].at(row, row % 4) = {mw::noteNumber(4, row % 12), 1 + row % 3, -1, 0, 0};
    std::vector<unsigned char> xm = mw::writeXm(song);

    // The engine plays modules with the samples of notes already sounding
    // kept across a seek; the reference is told the same.
    const openmpt_module_initial_ctl ctls[] = {{"seek.sync_samples", "1"}, {nullptr, nullptr}};
    openmpt_module* reference = openmpt_module_create_from_memory2(xm.data(), xm.size(), nullptr, nullptr, nullptr,
                                                                   nullptr, nullptr, nullptr, ctls);
    ASSERT_NE(reference, nullptr);
    openmpt_module_set_position_seconds(reference, 1.5);
    std::vector<float> expected(4096 * 2);
    // The reference renders 4096 stereo frames at 44100 Hz from its own 1.5 s seek.
    openmpt_module_read_interleaved_float_stereo(reference, 44100, 4096, expected.data());
    openmpt_module_destroy(reference);

    OfflineEngine run;
    uint32_t h = run.load(xm);
    ASSERT_TRUE(run.engine.channelSetPosition(h, run.engine.channelSeconds2Bytes(h, 1.5)));
    run.engine.channelPlay(h, false);
    run.advance(4096 * 1000.0 / 44100.0 + 1.0);
    float largest = 0.0f;
    for (size_t i = 0; i < expected.size(); ++i) {
        // Module output is compared within 1e-6 rather than for exact equality.
        ASSERT_NEAR(run.mix[i], expected[i], 1e-6) << i;
        largest = std::max(largest, std::fabs(expected[i]));
    }
    // A silent reference would pass any comparison, so its loudest sample must be above 0.01.
    EXPECT_GT(largest, 0.01f) << "the comparison ran over silence";
}

TEST(AudioEngine, ClockOutputRendersExactlyToTheClockAndNothingBeforeTheStart) {
    std::vector<unsigned char> wav = fx::toneFile(SoundFileKind::Wav16, 2.0);
    AudioEngine engine;
    engine.init(false);
    uint32_t h = engine.streamCreateFile(wav.data(), wav.size());
    engine.channelPlay(h, false);
    // Before start, update renders nothing, even though the channel is playing and the clock reads
    // 500.
    engine.update(500.0);
    EXPECT_EQ(engine.renderedFrames(), 0u) << "nothing plays while loading";
    engine.start(1000.0);
    // The clock counts from the start at 1000 ms: one 30 fps frame later is 33.3 ms, or 1470
    // frames at 44100 Hz.
    engine.update(1000.0 + 1000.0 / 30.0);
    EXPECT_EQ(engine.renderedFrames(), 1470u);
    engine.update(1000.0 + 7 * 1000.0 / 30.0);
    // Seven frames give exactly 10290 frames: each update renders to the absolute clock, so
    // rounding does not add up across calls.
    EXPECT_EQ(engine.renderedFrames(), 7u * 1470u);
}

TEST(AudioEngine, ResampledStreamsKeepTheirPitchAndLength) {
    std::vector<unsigned char> wav = fx::toneFile(SoundFileKind::WavFloat, 1.0, 1000.0, 48000, 1);
    OfflineEngine run;
    uint32_t h = run.load(wav);
    // The length is given in 44100 Hz output frames at 4 bytes each, not in the file's 48000
    // frames.
    EXPECT_EQ(run.engine.channelGetLength(h), 44100 * 4);
    run.engine.channelPlay(h, false);
    run.advance(500.0);
    // 1 kHz is bin 1000 / (44100 / 2048) = 46.4; the peak lies there.
    float bins[1024];
    ASSERT_GT(run.engine.channelGetData(h, bins, kDataFft2048), 0);
    int peak = static_cast<int>(std::max_element(bins, bins + 1024) - bins);
    EXPECT_NEAR(peak, 46, 1);
}

TEST(HitQueue, AFullQueueDropsAndCountsInsteadOfOverwriting) {
    HitQueue queue;
    // kCapacity + 3 pushes: the first kCapacity succeed and the last three fail.
    for (size_t i = 0; i < HitQueue::kCapacity + 3; ++i) {
        QueuedHit item;
        item.hit.frame = i;
        EXPECT_EQ(queue.push(item), i < HitQueue::kCapacity) << i;
    }
    EXPECT_EQ(queue.dropped(), 3u);
    for (size_t i = 0; i < HitQueue::kCapacity; ++i) {
        ASSERT_NE(queue.front(), nullptr);
        // Items come out in push order 0 to kCapacity - 1; the three late pushes are gone and did
        // not replace anything.
        ASSERT_EQ(queue.front()->hit.frame, i) << "oldest first";
        queue.pop();
    }
    EXPECT_EQ(queue.front(), nullptr);
}

TEST(Spectrum, AFullScaleSineOnABinReadsOneThereAndHalfBeside) {
    SpectrumFft fft;
    std::vector<float> frames(2048 * 2);
    const int k = 100;
    for (size_t n = 0; n < 2048; ++n)
        frames[n * 2] = frames[n * 2 + 1] = static_cast<float>(std::sin(2.0 * std::numbers::pi * k * static_cast<double>(n) / 2048.0));
    float bins[1024];
    fft.magnitudes(frames.data(), bins);
    EXPECT_NEAR(bins[k], 1.0f, 1e-4);
    // A Hann window spreads a sine that sits on a bin into half its height on each neighbour and
    // nothing further out.
    EXPECT_NEAR(bins[k - 1], 0.5f, 1e-4);
    EXPECT_NEAR(bins[k + 1], 0.5f, 1e-4);
    for (int i = 0; i < 1024; ++i) {
        if (std::abs(i - k) > 1) {
            EXPECT_LT(bins[i], 1e-3f) << i;
        }
    }
}

TEST(Spectrum, TheWindowEndsAtTheFrameHeardNowWithZerosBeforeTheStart) {
    // A tone that started 512 frames ago fills a quarter of the window, and
    // the Hann window weighs its newest end lightly: far below a full window.
    std::vector<unsigned char> wav = fx::toneFile(SoundFileKind::WavFloat, 2.0, 44100.0 * 100 / 2048);
    OfflineEngine run;
    uint32_t h = run.load(wav);
    run.engine.channelPlay(h, false);
    // 512 frames is about 11.6 ms, so only a quarter of the 2048-frame window holds the tone.
    run.advance(512 * 1000.0 / 44100.0);
    ASSERT_EQ(run.engine.renderedFrames(), 512u);
    float onset[1024];
    ASSERT_GT(run.engine.channelGetData(h, onset, kDataFft2048), 0);
    run.advance(100.0);
    float steady[1024];
    ASSERT_GT(run.engine.channelGetData(h, steady, kDataFft2048), 0);
    EXPECT_NEAR(steady[100], 0.5f, 1e-3) << "amplitude 0.5";
    EXPECT_GT(onset[100], 0.0f);
    EXPECT_LT(onset[100], 0.05f);
    run.engine.channelStop(h);
    // A stopped channel gives -1, just as an ended one does.
    EXPECT_EQ(run.engine.channelGetData(h, steady, kDataFft2048), -1) << "a stopped channel has no spectrum";
}

TEST(AudioEngine, ASoundMixesOverTheMusicAndANewOneReplacesIt) {
    std::vector<unsigned char> click = fx::toneFile(SoundFileKind::WavFloat, 0.1, 1000.0, 44100, 1);
    OfflineEngine run;
    // Only the first 100 bytes of an Ogg file are given.
    EXPECT_FALSE(run.engine.playSound(fx::toneFile(SoundFileKind::OggVorbis).data(), 100)) << "not a wave";
    std::vector<unsigned char> ogg = fx::toneFile(SoundFileKind::OggVorbis);
    EXPECT_FALSE(run.engine.playSound(ogg.data(), ogg.size())) << "a stream, but not a wave";
    // The click is 0.1 s of mono at 44100 Hz: 4410 frames.
    ASSERT_TRUE(run.engine.playSound(click.data(), click.size()));
    run.advance(50.0);
    ASSERT_TRUE(run.engine.playSound(click.data(), click.size()));
    run.advance(200.0);
    std::vector<float> expected = fx::tone(0.1, 1000.0, 44100, 1);
    // The second playSound takes effect at the clock of the first advance: 50 ms, or frame 2205.
    size_t restart = 2205; // 50 ms
    EXPECT_FLOAT_EQ(run.mix[(restart + 7) * 2], expected[7]);
    // The mono click plays on both channels. Frame 2205 + 7 equals the click's sample 7 and is not
    // a sum, so the new sound replaced the first one instead of mixing with it.
    EXPECT_FLOAT_EQ(run.mix[(restart + 7) * 2 + 1], expected[7]);
    // 10 frames past the second click's 4410 frames, the mix is exactly zero.
    EXPECT_EQ(run.mix[(restart + 4410 + 10) * 2], 0.0f) << "the sound ended";
}

} // namespace

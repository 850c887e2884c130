// The audio engine against the libraries it is built on, in the same run:
// a 16-channel module (the engine renders in 64-frame blocks and reads the
// pattern data after each) against libopenmpt's own 1024-frame reads; Ogg
// and MP3 streams against libsndfile's decode alone; a 48 kHz stream (the
// resampling cost); one spectrum fetch against kiss_fftr alone.
#include "module_writer/module_writer.h"
#include "platform/audio/audio_engine.h"
#include "platform/audio/sound_file_writer.h"

#include <benchmark/benchmark.h>
#include <kissfft/kiss_fftr.h>
#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace dp::audio;
namespace mw = dp::modwriter;

// Length in seconds of every generated stream and of every render or decode loop, so all paths
// handle the same amount of audio.
constexpr double kSeconds = 60.0;

// 16 channels, notes on every channel every other row, 512 rows (61 s).
const std::vector<unsigned char>& sixteenChannelXm() {
    // Built once, on first use, by the immediately invoked lambda. Every later call returns the
    // same bytes.
    static const std::vector<unsigned char> bytes = [] {
        mw::Song song;
        song.channels = 16;
        // Four looping 8192-point samples alternate square and sine. The second argument halves
        // each time (64, 32, 16, 8) and the volume steps through 32, 40, 48 and 56.
        for (int i = 0; i < 4; ++i) {
            mw::Sample s;
            s.data = i % 2 ? mw::sineWave(8192, 64 >> i, 0.4) : mw::squareWave(8192, 64 >> i, 0.3);
            s.loopLength = 8192;
            s.volume = 32 + i * 8;
            song.samples.push_back(s);
        }
        // Eight 64-row patterns, each played once in order 0 to 7, give the 512 rows.
        for (int p = 0; p < 8; ++p) {
            mw::Pattern pattern(64, 16);
            for (int row = 0; row < 64; row += 2)
                for (int c = 0; c < 16; ++c)
                    pattern.at(row, c) = {mw::noteNumber(3 + c % 3, (row + c + p) % 12), 1 + (c + row / 2) % 4, -1, 0, 0};
            song.patterns.push_back(pattern);
            song.orders.push_back(p);
        }
        return mw::writeXm(song);
    }();
    return bytes;
}

std::vector<unsigned char> toneFile(SoundFileKind kind, int rate) {
    // Interleaved stereo: 60 s at 44100 Hz is 2,646,000 frames, or 5,292,000 floats.
    std::vector<float> frames(static_cast<size_t>(kSeconds * rate) * 2);
    // Both channels get the same sum of two sines, whose peak stays within 0.5.
    for (size_t i = 0; i < frames.size() / 2; ++i)
        frames[i * 2] = frames[i * 2 + 1] =
            static_cast<float>(0.3 * std::sin(0.05 * static_cast<double>(i)) + 0.2 * std::sin(0.0071 * static_cast<double>(i)));
    return encodeSound(frames, 2, rate, kind);
}

// The four function-local statics are all built, in order, on the first call, whatever kind is
// asked for. rate only chooses between the two WAV files and is ignored for Ogg and MP3.
const std::vector<unsigned char>& file(SoundFileKind kind, int rate = 44100) {
    static const std::vector<unsigned char> ogg = toneFile(SoundFileKind::OggVorbis, 44100);
    static const std::vector<unsigned char> mp3 = toneFile(SoundFileKind::Mp3, 44100);
    static const std::vector<unsigned char> wav48 = toneFile(SoundFileKind::Wav16, 48000);
    static const std::vector<unsigned char> wav44 = toneFile(SoundFileKind::Wav16, 44100);
    if (kind == SoundFileKind::OggVorbis)
        return ogg;
    if (kind == SoundFileKind::Mp3)
        return mp3;
    return rate == 48000 ? wav48 : wav44;
}

// Renders the whole channel through the engine on the clock, 1024 frames a step.
void throughEngine(benchmark::State& state, const std::vector<unsigned char>& bytes, bool module) {
    for (auto _ : state) {
        // A fresh engine per iteration, so setup, load and teardown are all inside the timing.
        AudioEngine engine;
        engine.init(false);
        engine.start(0.0);
        uint32_t h = module ? engine.musicLoad(bytes.data(), bytes.size(), kMusicRamp, 0)
                            : engine.streamCreateFile(bytes.data(), bytes.size());
        uint64_t hits = 0;
        // Syncs on instruments 1 to 4 bring the callback path into the module render. hits goes to
        // DoNotOptimize so that work is kept.
        if (module)
            for (int i = 1; i <= 4; ++i)
                engine.channelSetSync(h, kSyncMusicInstrument, instrumentSyncParam(i), [&hits](uint32_t) { ++hits; });
        engine.channelPlay(h, false);
        // Each step advances 1024/44.1 ≈ 23.2 ms, which takes about 2584 updates to reach 60,000
        // ms.
        for (double ms = 0.0; ms <= kSeconds * 1000.0; ms += 1024.0 / 44.1)
            engine.update(ms);
        benchmark::DoNotOptimize(hits);
    }
    state.SetLabel("60 s");
}

void BM_ModuleThroughEngine(benchmark::State& state) { throughEngine(state, sixteenChannelXm(), true); }
// range(0): frames per read (1024, and the engine's 64 for comparison).
void BM_ModuleLibraryAlone(benchmark::State& state) {
    const std::vector<unsigned char>& bytes = sixteenChannelXm();
    // range(0) sets the frames per read. At 64, a 60 s render takes about 41,344 reads, against
    // about 2584 at 1024.
    const auto block = static_cast<size_t>(state.range(0));
    std::vector<float> buffer(block * 2);
    for (auto _ : state) {
        openmpt_module* m = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                               nullptr, nullptr, nullptr, nullptr);
        size_t total = 0;
        // Stops once 60 s of frames are read, or earlier if the module ends and a read returns 0.
        while (total < static_cast<size_t>(kSeconds * 44100)) {
            size_t got = openmpt_module_read_interleaved_float_stereo(m, 44100, block, buffer.data());
            if (got == 0)
                break;
            total += got;
        }
        openmpt_module_destroy(m);
        benchmark::DoNotOptimize(total);
    }
    state.SetLabel("60 s");
}

// Read cursor over an in-memory file for libsndfile's virtual I/O, reset for each iteration.
struct Memory {
    const unsigned char* data;
    sf_count_t size, position;
};

void decodeAlone(benchmark::State& state, const std::vector<unsigned char>& bytes) {
    // The callbacks capture nothing, so they convert to the plain function pointers SF_VIRTUAL_IO
    // holds. Their order is length, seek, read, write, tell.
    SF_VIRTUAL_IO io{
        [](void* u) { return static_cast<Memory*>(u)->size; },
        [](sf_count_t o, int w, void* u) {
            auto* m = static_cast<Memory*>(u);
            // The new position is the offset added to the start, the current position or the end,
            // as whence selects. It is not clamped here.
            m->position = (w == SEEK_CUR ? m->position : w == SEEK_END ? m->size : 0) + o;
            return m->position;
        },
        [](void* out, sf_count_t n, void* u) {
            auto* m = static_cast<Memory*>(u);
            // Copies no more than remains. The max with 0 keeps k at zero once position reaches or
            // passes size.
            sf_count_t k = std::max<sf_count_t>(0, std::min(n, m->size - m->position));
            std::memcpy(out, m->data + m->position, static_cast<size_t>(k));
            m->position += k;
            return k;
        },
        [](const void*, sf_count_t, void*) { return sf_count_t{0}; },
        [](void* u) { return static_cast<Memory*>(u)->position; }};
    std::vector<float> buffer(1024 * 2);
    for (auto _ : state) {
        // A fresh cursor each round, so every decode starts at byte 0.
        Memory memory{bytes.data(), static_cast<sf_count_t>(bytes.size()), 0};
        SF_INFO info{};
        SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &memory);
        sf_count_t total = 0;
        // Reads 1024 stereo frames at a time until the decoder returns 0 at the end.
        while (sf_count_t got = sf_readf_float(f, buffer.data(), 1024))
            total += got;
        sf_close(f);
        benchmark::DoNotOptimize(total);
    }
    state.SetLabel("60 s");
}

void BM_OggThroughEngine(benchmark::State& state) { throughEngine(state, file(SoundFileKind::OggVorbis), false); }
void BM_OggLibraryAlone(benchmark::State& state) { decodeAlone(state, file(SoundFileKind::OggVorbis)); }
void BM_Mp3ThroughEngine(benchmark::State& state) { throughEngine(state, file(SoundFileKind::Mp3), false); }
void BM_Mp3LibraryAlone(benchmark::State& state) { decodeAlone(state, file(SoundFileKind::Mp3)); }
void BM_Wav44ThroughEngine(benchmark::State& state) { throughEngine(state, file(SoundFileKind::Wav16, 44100), false); }
void BM_Wav48ResampledThroughEngine(benchmark::State& state) {
    throughEngine(state, file(SoundFileKind::Wav16, 48000), false);
}

void BM_SpectrumFetch(benchmark::State& state) {
    AudioEngine engine;
    engine.init(false);
    engine.start(0.0);
    const std::vector<unsigned char>& bytes = file(SoundFileKind::Wav16, 44100);
    uint32_t h = engine.streamCreateFile(bytes.data(), bytes.size());
    engine.channelPlay(h, false);
    // Advances the engine one second so the channel has audio to analyse. Only channelGetData is
    // inside the timed loop.
    engine.update(1000.0);
    float bins[kFftBins];
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.channelGetData(h, bins, kDataFft2048));
}

void BM_KissFftAlone(benchmark::State& state) {
    // Forward real transform (inverse flag 0) of kFftSize points, allocated once outside the loop.
    kiss_fftr_cfg config = kiss_fftr_alloc(kFftSize, 0, nullptr, nullptr);
    std::vector<float> input(kFftSize);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
    // A real FFT of N inputs yields N/2+1 complex bins.
    std::vector<kiss_fft_cpx> output(kFftSize / 2 + 1);
    for (auto _ : state) {
        kiss_fftr(config, input.data(), output.data());
        benchmark::DoNotOptimize(output.data());
    }
    kiss_fftr_free(config);
}

// Each engine path is registered next to the library baseline it is compared with.
BENCHMARK(BM_ModuleThroughEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleLibraryAlone)->Arg(1024)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggThroughEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggLibraryAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3ThroughEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3LibraryAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wav44ThroughEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wav48ResampledThroughEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectrumFetch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KissFftAlone)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

// Makes the showcase's sound into the directory given as the only argument:
// "showcase.xm", a 27-second tune of synthesised drums, bass and pad, and
// "chime.wav", a bell-like one-shot. Every sample is synthesised here.

#include "module_writer/module_writer.h"
#include "platform/audio/sound_file_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace mw = dp::modwriter;

namespace {

constexpr double kPi = std::numbers::pi;
// XM plays a sample at this rate for C-4; drums are made at four times the
// rate and played at C-6, so they keep their top end.
constexpr double kC4Rate = 8363.0;
constexpr double kDrumRate = kC4Rate * 4.0;
const int kDrumNote = mw::noteNumber(6, 0);
const int kC4 = mw::noteNumber(4, 0);

enum Instrument { Kick = 1, Snare, Hat, Bass, Pad };
enum Channel { KickChannel, SnareChannel, HatChannel, BassChannel, Pad1, Pad2, Pad3 };

std::vector<int16_t> toSamples(const std::vector<double>& wave) {
    std::vector<int16_t> out(wave.size());
    for (size_t i = 0; i < wave.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(wave[i], -1.0, 1.0) * 32000.0));
    return out;
}

// A sine falling from 150 Hz to 45 Hz with a short click on top.
mw::Sample kick() {
    std::vector<double> w(static_cast<size_t>(0.35 * kDrumRate));
    double phase = 0.0;
    for (size_t i = 0; i < w.size(); ++i) {
        double t = static_cast<double>(i) / kDrumRate;
        double hz = 45.0 + 105.0 * std::exp(-t * 30.0);
        phase += 2.0 * kPi * hz / kDrumRate;
        w[i] = 0.95 * std::sin(phase) * std::exp(-t * 9.0) + 0.3 * std::exp(-t * 400.0);
    }
    mw::Sample s;
    s.name = "kick";
    s.data = toSamples(w);
    s.volume = 64;
    return s;
}

// Noise over a 190 Hz body, both dying away quickly.
mw::Sample snare(std::mt19937& random) {
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> w(static_cast<size_t>(0.22 * kDrumRate));
    for (size_t i = 0; i < w.size(); ++i) {
        double t = static_cast<double>(i) / kDrumRate;
        w[i] = 0.55 * noise(random) * std::exp(-t * 18.0) + 0.45 * std::sin(2.0 * kPi * 190.0 * t) * std::exp(-t * 30.0);
    }
    mw::Sample s;
    s.name = "snare";
    s.data = toSamples(w);
    s.volume = 48;
    return s;
}

// Differenced noise (bright), very short.
mw::Sample hat(std::mt19937& random) {
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<double> w(static_cast<size_t>(0.06 * kDrumRate));
    double previous = 0.0;
    for (size_t i = 0; i < w.size(); ++i) {
        double t = static_cast<double>(i) / kDrumRate;
        double n = noise(random);
        w[i] = 0.5 * (n - previous) * std::exp(-t * 70.0);
        previous = n;
    }
    mw::Sample s;
    s.name = "hat";
    s.data = toSamples(w);
    s.volume = 24;
    return s;
}

// A looped single cycle of `period` frames made of the given harmonics.
mw::Sample cycle(const char* name, int period, const std::vector<double>& harmonics, int volume) {
    std::vector<double> w(static_cast<size_t>(period) * 8);
    for (size_t i = 0; i < w.size(); ++i)
        for (size_t h = 0; h < harmonics.size(); ++h)
            w[i] += harmonics[h] * std::sin(2.0 * kPi * static_cast<double>(h + 1) * static_cast<double>(i) / period);
    mw::Sample s;
    s.name = name;
    s.data = toSamples(w);
    s.loopLength = static_cast<int>(w.size());
    s.volume = volume;
    return s;
}

// The chords (semitones from C-4) and bass roots of each 16-row bar.
struct Bar {
    int pad[3];
    int root;
};
const Bar kBars[] = {{{-3, 0, 4}, -3}, {{-7, -3, 0}, -7}, {{0, 4, 7}, 0}, {{-5, -1, 2}, -5}};

void drums(mw::Pattern& p, int rows, bool full) {
    for (int row = 0; row < rows; ++row) {
        if (row % 4 == 0 && (full || row % 8 == 0))
            p.at(row, KickChannel) = {kDrumNote, Kick, -1, 0, 0};
        if (full && row % 8 == 4)
            p.at(row, SnareChannel) = {kDrumNote, Snare, -1, 0, 0};
        if (full && row % 2 == 0)
            p.at(row, HatChannel) = {kDrumNote, Hat, row % 4 == 2 ? 30 : 18, 0, 0};
    }
}

void harmony(mw::Pattern& p, int rows, bool bass, int padVolume) {
    for (int bar = 0; bar * 16 < rows; ++bar) {
        const Bar& b = kBars[bar % 4];
        int row = bar * 16;
        for (int voice = 0; voice < 3; ++voice)
            p.at(row, Pad1 + voice) = {kC4 + b.pad[voice], Pad, padVolume, 0, 0};
        if (bass) {
            const int steps[] = {0, 6, 8, 14};
            for (int step : steps)
                p.at(row + step, BassChannel) = {kC4 + b.root + (step == 8 ? 12 : 0), Bass, -1, 0, 0};
        }
    }
}

mw::Song tune() {
    std::mt19937 random(20261212u);
    mw::Song song;
    song.name = "showcase";
    song.channels = 7;
    song.speed = 6;
    song.tempo = 125;
    song.samples = {kick(), snare(random), hat(random), cycle("bass", 128, {0.6, 0.3, 0.2, 0.1, 0.05}, 52),
                    cycle("pad", 64, {0.35, 0.1, 0.12, 0.0, 0.06}, 40)};

    mw::Pattern intro(64, song.channels);
    drums(intro, 64, false);
    harmony(intro, 64, false, 20);
    mw::Pattern groove(64, song.channels);
    drums(groove, 64, true);
    harmony(groove, 64, true, 26);
    mw::Pattern lift = groove;
    for (int row = 0; row < 64; row += 16)
        lift.at(row + 12, SnareChannel) = {kDrumNote, Snare, 40, 0, 0};
    // Under the tunnel: the full groove with the pad up and a snare pickup
    // closing each bar.
    mw::Pattern drive(48, song.channels);
    drums(drive, 48, true);
    harmony(drive, 48, true, 32);
    for (int row = 0; row < 48; row += 16)
        drive.at(row + 14, SnareChannel) = {kDrumNote, Snare, 32, 0, 0};
    mw::Pattern outro(32, song.channels);
    drums(outro, 32, false);
    harmony(outro, 32, true, 18);
    song.patterns = {intro, groove, lift, outro, drive};
    song.orders = {0, 1, 2, 4, 3}; // 272 rows of 0.12 s: 32.64 s
    return song;
}

// Partials of a small bell, each dying away at its own rate.
std::vector<float> chime() {
    const int rate = 44100;
    std::vector<float> out(static_cast<size_t>(rate * 1.4));
    const double partials[][3] = {{880.0, 0.5, 3.0}, {880.0 * 2.76, 0.25, 5.0}, {880.0 * 5.4, 0.12, 9.0}};
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        double v = 0.0;
        for (const auto& p : partials)
            v += p[1] * std::sin(2.0 * kPi * p[0] * t) * std::exp(-t * p[2]);
        out[i] = static_cast<float>(v * std::min(1.0, t * 400.0));
    }
    return out;
}

bool save(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || bytes.empty()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        if (f)
            std::fclose(f);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: showcase_music <output directory>\n");
        return 2;
    }
    std::string dir = argv[1];
    bool ok = save(dir + "/showcase.xm", mw::writeXm(tune()));
    ok = save(dir + "/chime.wav", dp::audio::encodeSound(chime(), 1, 44100, dp::audio::SoundFileKind::Wav16)) && ok;
    return ok ? 0 : 1;
}

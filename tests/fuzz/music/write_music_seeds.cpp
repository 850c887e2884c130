// Writes the music fuzzer's seeds: a small MOD, XM, S3M and IT from our module writer,
// and short tones as WAV, OGG and MP3 from libsndfile.
//   music_seed_corpus <corpus dir>
#include "module_writer/module_writer.h"
#include "platform/audio/sound_file_writer.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// An empty byte vector is refused like an open failure. A failed encoder is then reported and
// leaves no empty seed file, and the file is closed if it was opened.
void save(const std::string& dir, const std::string& name, const std::vector<unsigned char>& bytes) {
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || bytes.empty()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        if (f)
            std::fclose(f);
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Interleaved stereo with the same value in both channels: amplitude 0.4, 0.07 rad per frame. The
// frame count truncates, so tone(22050, 0.05) has 1102 frames and 2204 floats.
std::vector<float> tone(int rate, double seconds) {
    std::vector<float> out(static_cast<size_t>(rate * seconds) * 2);
    for (size_t i = 0; i < out.size() / 2; ++i)
        out[i * 2] = out[i * 2 + 1] = static_cast<float>(0.4 * std::sin(0.07 * static_cast<double>(i)));
    return out;
}

dp::modwriter::Song song() {
    namespace mw = dp::modwriter;
    mw::Song s;
    // Two order entries both point at pattern 0, so the song plays it twice.
    s.orders = {0, 0};
    s.patterns.emplace_back(8, 4);
    mw::Sample a;
    a.data = mw::squareWave(64, 16, 0.5);
    a.loopLength = 64;
    a.volume = 48;
    mw::Sample b;
    b.data = mw::sineWave(64, 32, 0.5);
    b.volume = 20;
    s.samples = {a, b};
    mw::Pattern& p = s.patterns[0];
    p.at(0, 0) = {mw::noteNumber(4, 0), 1, -1, 0, 0};
    p.at(1, 1) = {mw::noteNumber(3, 5), 2, 30, 0, 0};
    p.at(2, 0) = {mw::noteNumber(4, 3), 0, -1, 0x3, 0x08};
    p.at(3, 2) = {mw::noteNumber(4, 7), 2, -1, 0xE, 0xD2};
    p.at(5, 3) = {mw::noteNumber(5, 0), 1, -1, 0xC, 0x10};
    p.at(7, 0) = {0, 0, -1, 0xE, 0x61};
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: music_seed_corpus <corpus dir>\n");
        return 2;
    }
    using dp::audio::SoundFileKind;
    const std::string dir = argv[1];
    // song() builds a fresh Song for each writer, so no writer sees another's input.
    save(dir, "song.mod", dp::modwriter::writeMod(song()));
    save(dir, "song.xm", dp::modwriter::writeXm(song()));
    save(dir, "song.s3m", dp::modwriter::writeS3m(song()));
    // Only the IT seed gets keymaps: two of 120 entries each, filled with 1 and with 2.
    dp::modwriter::Song withInstruments = song();
    withInstruments.keymaps = {std::vector<int>(120, 1), std::vector<int>(120, 2)};
    save(dir, "song.it", dp::modwriter::writeIt(withInstruments));
    // The three encodings get different rates and lengths: 1102 frames for WAV, 8820 for OGG and
    // 4410 for MP3.
    save(dir, "tone.wav", dp::audio::encodeSound(tone(22050, 0.05), 2, 22050, SoundFileKind::Wav16));
    save(dir, "tone.ogg", dp::audio::encodeSound(tone(44100, 0.2), 2, 44100, SoundFileKind::OggVorbis));
    save(dir, "tone.mp3", dp::audio::encodeSound(tone(44100, 0.1), 2, 44100, SoundFileKind::Mp3));
    return 0;
}

#pragma once
// Writes small tracker modules: 4-channel ProTracker MOD and uncompressed
// FastTracker 2 XM. The player's tests, fuzz seeds and the showcase's music
// are made with it (nothing in Debian writes modules).

#include <cstdint>
#include <string>
#include <vector>

namespace dp::modwriter {

// Notes are numbered as in XM files: 1 = C-0, 12 per octave; 97 = key off.
constexpr int kNoteOff = 97;
constexpr int noteNumber(int octave, int semitone) { return 1 + octave * 12 + semitone; }

struct Cell {
    int note = 0;       // 0: none
    int instrument = 0; // 1-based; 0: none (MOD: the sample number)
    int volume = -1;    // XM volume column set-volume 0..64; -1: empty
    int effect = 0;     // effect number (0..35, as stored in the file)
    int param = 0;
    int xmVolumeByte = -1; // XM only: the volume column byte as stored (e.g. 0xF5: tone portamento)
};

struct Pattern {
    int rows = 64;
    int channels = 4;
    std::vector<Cell> cells;

    Pattern(int rowCount, int channelCount)
        : rows(rowCount), channels(channelCount), cells(static_cast<size_t>(rowCount * channelCount)) {}
    Cell& at(int row, int channel) { return cells[static_cast<size_t>(row * channels + channel)]; }
    const Cell& at(int row, int channel) const { return cells[static_cast<size_t>(row * channels + channel)]; }
};

struct Sample {
    std::string name;
    std::vector<int16_t> data; // 16-bit in XM, the high byte in MOD
    int volume = 64;           // default volume 0..64
    int loopStart = 0;         // in frames; loopLength 0 = no loop
    int loopLength = 0;
    int relativeNote = 0;      // XM only: semitones added to every note
};

struct Song {
    std::string name = "generated";
    int channels = 4;
    int speed = 6;   // ticks per row
    int tempo = 125; // BPM
    std::vector<int> orders;
    std::vector<Pattern> patterns;
    std::vector<Sample> samples; // MOD: samples; XM: one instrument per sample
    // IT only: when set, instruments (keymaps[i] for instrument i + 1: the
    // sample number, 1-based, for each of the 120 notes C-0..B-9).
    std::vector<std::vector<int>> keymaps;
};

// A "M.K." MOD: 4 channels, 64-row patterns, 31 sample slots. Notes must lie
// in ProTracker's three octaves, written here as XM notes C-3..B-5.
std::vector<unsigned char> writeMod(const Song& song);

// An XM with linear frequencies, unpacked pattern data and one sample per
// instrument (every note maps to it).
std::vector<unsigned char> writeXm(const Song& song);

// A Scream Tracker 3 S3M: up to 16 channels, 64-row patterns, 8-bit
// samples. Cell effects are S3M command numbers (1 = A, 7 = G tone
// portamento, 19 = S, whose D0..DF are note delays); the volume column is
// set-volume 0..64. Notes as above (C-4 is noteNumber(4, 0)).
std::vector<unsigned char> writeS3m(const Song& song);

// An Impulse Tracker IT: up to 64 channels, 16-bit samples, sample mode or
// (with keymaps) instrument mode. Effects as in S3M (command numbers by
// letter); the volume column is set-volume 0..64.
std::vector<unsigned char> writeIt(const Song& song);

// S3M and IT command numbers by letter.
constexpr int s3mCommand(char letter) { return letter - 'A' + 1; }

// Sample synthesis helpers for fixtures and the showcase (16-bit, 8363 Hz
// for C-4 in MOD terms: one cycle of `period` frames sounds at the rate /
// period).
std::vector<int16_t> squareWave(int frames, int period, double amplitude);
std::vector<int16_t> sineWave(int frames, int period, double amplitude);

} // namespace dp::modwriter

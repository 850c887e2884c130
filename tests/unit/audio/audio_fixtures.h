#pragma once
// Sounds and modules the audio tests are made of, all generated here.

#include "module_writer/module_writer.h"
#include "platform/audio/sound_file_writer.h"

#include <vector>

namespace dp::audio::fixtures {

// `seconds` of a sine at `hz` (interleaved, `channels` channels).
std::vector<float> tone(double seconds, double hz, int rate, int channels, double amplitude = 0.5);

// The tone encoded as a file.
std::vector<unsigned char> toneFile(SoundFileKind kind, double seconds = 3.0, double hz = 440.0, int rate = 44100,
                                    int channels = 2, double amplitude = 0.5);

// A 4-channel song at speed 6 and 125 BPM (a row is 5292 frames) with one
// looping square-wave sample per instrument (default volumes 40, 64, 20)
// and `rows` empty rows in one pattern.
modwriter::Song emptySong(int rows = 16);

} // namespace dp::audio::fixtures

#pragma once
// What the seven music and sound script functions do, on a Runtime (its
// database, its seek request and its MusicState).

#include <cstdint>
#include <string>

namespace dp {

class Runtime;

void startMusic(Runtime& rt, const std::string& name);
void stopMusic(Runtime& rt);
void seekMusic(Runtime& rt, float seconds);
void musicSyncChannel(Runtime& rt, int32_t instrument);
int32_t musicChannelGetinfo(Runtime& rt, int32_t instrument, float& seconds, float& note, float& volume);
float musicGetSpectrumInfo(Runtime& rt, int32_t band, int32_t bands);
void playSound(Runtime& rt, const std::string& name);

// The player's part: the frame loop's first frame starts the output (and
// `--start S` moves a music started while loading to S); every frame begins
// with an update.
void musicFrameStarting(Runtime& rt, int64_t frameIndex, double startSeconds);

// A music that could not be pre-buffered ends the run: startMusic marks it
// (MusicState::prebufferFailed) and asks the frame loop to end; the player
// finishes the frame or the loading, tears everything down as on a normal
// exit, then shows the "Error BASS prebuf" box and exits with
// kPrebufferExitCode.
constexpr int kPrebufferExitCode = -1;

} // namespace dp

// Registration of the music and sound script functions.
#include "audio/music_api.h"

#include "audio/music_functions.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"

#include <string>

namespace dp {

namespace {

// The script engine calls these as plain global functions with only the script's arguments, so
// each one looks up the runtime itself through currentRuntime().
void scriptStartMusic(const std::string& name) { dp::startMusic(dp::currentRuntime(), name); }
void scriptStopMusic() { dp::stopMusic(dp::currentRuntime()); }
void scriptSeekMusic(float seconds) { dp::seekMusic(dp::currentRuntime(), seconds); }
void scriptMusicSyncChannel(int instrument) { dp::musicSyncChannel(dp::currentRuntime(), instrument); }
// The int references match the "int &in" declarations below, and the three float references
// receive the script's &out values.
int scriptMusicChannelGetinfo(const int& instrument, float& seconds, float& note, float& volume) {
    return dp::musicChannelGetinfo(dp::currentRuntime(), instrument, seconds, note, volume);
}
float scriptMusicGetSpectrumInfo(const int& band, const int& bands) {
    return dp::musicGetSpectrumInfo(dp::currentRuntime(), band, bands);
}
void scriptPlaySound(const std::string& name) { dp::playSound(dp::currentRuntime(), name); }

} // namespace

// asFUNCTION binds a wrapper by its address alone, so each declaration string must match its
// wrapper's C++ parameters; the compiler does not compare them.
void registerMusicApi(asIScriptEngine* engine, ScriptHost& host) {
    registerGlobal(engine, "void startMusic(string &in)", asFUNCTION(scriptStartMusic));
    registerGlobal(engine, "void stopMusic()", asFUNCTION(scriptStopMusic));
    registerGlobal(engine, "void seekMusic(float)", asFUNCTION(scriptSeekMusic));
    registerGlobal(engine, "void musicSyncChannel(int)", asFUNCTION(scriptMusicSyncChannel));
    registerGlobal(engine, "int musicChannelGetinfo(int &in,float &out,float &out,float &out)",
                   asFUNCTION(scriptMusicChannelGetinfo));
    registerGlobal(engine, "float musicGetSpectrumInfo(int &in,int &in)", asFUNCTION(scriptMusicGetSpectrumInfo));
    registerGlobal(engine, "void playSound(string &in)", asFUNCTION(scriptPlaySound));
}

} // namespace dp

// Registration of the music and sound script interface: filled in by its subsystem.
#include "audio/music_api.h"

void dp::registerMusicApi(asIScriptEngine* engine, ScriptHost& host) {}

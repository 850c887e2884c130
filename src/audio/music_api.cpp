// Registration of the music and sound script interface: filled in by its subsystem.
#include "api/api_groups.h"

void registerMusicApi(asIScriptEngine* engine, ScriptHost& host) {}

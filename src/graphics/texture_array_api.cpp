// Registration of the texture array script interface: filled in by its subsystem.
#include "api/api_groups.h"

void registerTextureArrayApi(asIScriptEngine* engine, ScriptHost& host) {}

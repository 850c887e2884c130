// Registration of the texture script interface: filled in by its subsystem.
#include "api/api_groups.h"

void registerTextureApi(asIScriptEngine* engine, ScriptHost& host) {}

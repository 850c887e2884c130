// Registration of the render state, camera, light and material script interface: filled in by its subsystem.
#include "api/api_groups.h"

void registerRenderStateApi(asIScriptEngine* engine, ScriptHost& host) {}

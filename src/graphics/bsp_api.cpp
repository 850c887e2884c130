// Registration of the space partition script interface: filled in by its subsystem.
#include "graphics/bsp_api.h"

void dp::registerBspApi(asIScriptEngine* engine, ScriptHost& host) {}

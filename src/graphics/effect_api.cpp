// Registration of the effect script interface: filled in by its subsystem.
#include "graphics/effect_api.h"

void dp::registerEffectApi(asIScriptEngine* engine, ScriptHost& host) {}

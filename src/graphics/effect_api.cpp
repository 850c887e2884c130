// Registration of the effect script interface: filled in by its subsystem.
#include "api/api_groups.h"

void registerEffectApi(asIScriptEngine* engine, ScriptHost& host) {}

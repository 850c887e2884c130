// Registration of the space partition script interface: filled in by its subsystem.
#include "api/api_groups.h"

void registerBspApi(asIScriptEngine* engine, ScriptHost& host) {}

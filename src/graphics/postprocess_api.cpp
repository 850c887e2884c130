// Registration of the post-processing script interface: filled in by its subsystem.
#include "api/api_groups.h"

void registerPostProcessApi(asIScriptEngine* engine, ScriptHost& host) {}

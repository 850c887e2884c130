// Registration of the string script interface: filled in by its subsystem.
#include "api/api_groups.h"

void registerStringApi(asIScriptEngine* engine, ScriptHost& host) {}

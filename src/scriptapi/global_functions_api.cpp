// Registration of the global function script interface: filled in by its subsystem.
#include "api/api_groups.h"

void registerGlobalFunctionsApi(asIScriptEngine* engine, ScriptHost& host) {}

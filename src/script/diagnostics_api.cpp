// Registration of the diagnostics script interface: filled in by its subsystem.
#include "api/api_groups.h"

void registerDiagnosticsApi(asIScriptEngine* engine, ScriptHost& host) {}

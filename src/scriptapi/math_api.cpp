// Registration of the math value type script interface: filled in by its subsystem.
#include "api/api_groups.h"

void registerMathApi(asIScriptEngine* engine, ScriptHost& host) {}

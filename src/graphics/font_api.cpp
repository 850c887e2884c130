// Registration of the font script interface: filled in by its subsystem.
#include "api/api_groups.h"

void registerFontApi(asIScriptEngine* engine, ScriptHost& host) {}

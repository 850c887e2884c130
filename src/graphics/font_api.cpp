// Registration of the texture font script interface: filled in by its subsystem.
#include "graphics/font_api.h"

void dp::registerFontApi(asIScriptEngine* engine, ScriptHost& host) {}

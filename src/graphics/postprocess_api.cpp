// Registration of the post-processing script interface: filled in by its subsystem.
#include "graphics/postprocess_api.h"

void dp::registerPostProcessApi(asIScriptEngine* engine, ScriptHost& host) {}

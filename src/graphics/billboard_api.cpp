// Billboards, 3D lines, screen lines and trails as scripts see them.
#include "graphics/billboard_api.h"

void dp::registerBillboardApi(asIScriptEngine*, ScriptHost&) {}

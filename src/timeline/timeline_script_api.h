#pragma once
// Registration group: the script functions that read or steer the timeline
// (scene queries, time tags, curves, paths, the end and call requests, the
// clear colour). registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

class ScriptHost;

namespace dp {

void registerTimelineApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

#pragma once
// Registration group: the script functions that read or steer the timeline
// (scene queries, time tags, curves, paths, the end and call requests, the
// clear colour). registerScriptApi (src/api) calls it in its place in the order.

#include <angelscript.h>

namespace dp {

class ScriptHost;

void registerTimelineApi(asIScriptEngine* engine, ScriptHost& host);

} // namespace dp

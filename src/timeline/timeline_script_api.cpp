// The timeline's script functions, one registration group; what each does
// is in timeline_api.h. Needs the string, vector3 and color types.

#include "timeline/timeline_script_api.h"

#include <string>

#include "core/runtime.h"
#include "platform/d3dx9/d3dx9math.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"
#include "timeline/timeline_api.h"

namespace dp {

namespace {

namespace tl = dp::timeline_api;

// Each wrapper looks up the current runtime when the script calls it, not at registration. So one
// registration serves whichever runtime is current, and the script sees functions without a
// runtime parameter.
float getSceneStart() { return tl::getSceneStart(dp::currentRuntime()); }
float getSceneEnd() { return tl::getSceneEnd(dp::currentRuntime()); }
float getSceneProgress() { return tl::getSceneProgress(dp::currentRuntime()); }
// The one query that takes no runtime.
float getAbsoluteTime() { return tl::getAbsoluteTime(); }
D3DXVECTOR3 getScenePos() { return tl::getScenePos(dp::currentRuntime()); }
D3DXVECTOR3 getSceneScale() { return tl::getSceneScale(dp::currentRuntime()); }
D3DXVECTOR3 getSceneRot() { return tl::getSceneRot(dp::currentRuntime()); }
D3DXVECTOR3 getSceneDir() { return tl::getSceneDir(dp::currentRuntime()); }
D3DXVECTOR3 getSceneUp() { return tl::getSceneUp(dp::currentRuntime()); }
// std::string by value matches the "string" parameter in the registered declaration.
float getTimeTag(std::string name) { return tl::getTimeTag(dp::currentRuntime(), name); }
void endDemo() { tl::endDemo(dp::currentRuntime()); }
void execSceneFunc(std::string scene, std::string function) { tl::execSceneFunc(dp::currentRuntime(), scene, function); }
float getCurveData(std::string name) { return tl::getCurveData(dp::currentRuntime(), name); }
float getCurveDataValue(std::string name, float x) { return tl::getCurveDataValue(dp::currentRuntime(), name, x); }
D3DXVECTOR3 getPathData(std::string name) { return tl::getPathData(dp::currentRuntime(), name); }
D3DXVECTOR3 getPathDataValue(std::string name, float u) { return tl::getPathDataValue(dp::currentRuntime(), name, u); }
// The script passes a colour by reference ("color &in"). Only r, g and b are forwarded, so the
// alpha is not used.
void setClearColor(const D3DXCOLOR& c) { tl::setClearColor(dp::currentRuntime(), c.r, c.g, c.b); }

// In this file's own namespace, so each name below is the wrapper above and
// never the timeline function of the same name.
void registerGroup(asIScriptEngine* engine) {
    // Only shortens the lines below: each call goes to registerGlobal with the same engine.
    auto global = [&](const char* declaration, const asSFuncPtr& function) {
        dp::registerGlobal(engine, declaration, function);
    };
    // Each declaration must match its wrapper's C++ signature: D3DXVECTOR3 appears as vector3,
    // std::string as string and D3DXCOLOR as color. These script types must already be registered
    // when this group runs.
    global("float getSceneStart()", asFUNCTION(getSceneStart));
    global("float getSceneEnd()", asFUNCTION(getSceneEnd));
    global("float getSceneProgress()", asFUNCTION(getSceneProgress));
    global("float getAbsoluteTime()", asFUNCTION(getAbsoluteTime));
    global("vector3 getScenePos()", asFUNCTION(getScenePos));
    global("vector3 getSceneScale()", asFUNCTION(getSceneScale));
    global("vector3 getSceneRot()", asFUNCTION(getSceneRot));
    global("vector3 getSceneDir()", asFUNCTION(getSceneDir));
    global("vector3 getSceneUp()", asFUNCTION(getSceneUp));
    global("float getTimeTag(string)", asFUNCTION(getTimeTag));
    global("void endDemo()", asFUNCTION(endDemo));
    global("void execSceneFunc(string,string)", asFUNCTION(execSceneFunc));
    global("float getCurveData(string)", asFUNCTION(getCurveData));
    global("float getCurveDataValue(string,float)", asFUNCTION(getCurveDataValue));
    global("vector3 getPathData(string)", asFUNCTION(getPathData));
    global("vector3 getPathDataValue(string,float)", asFUNCTION(getPathDataValue));
    global("void setClearColor(color &in)", asFUNCTION(setClearColor));
}

} // namespace

// Forwards to registerGroup, which registers the seventeen functions above on the engine; the host
// is not read.
void registerTimelineApi(asIScriptEngine* engine, ScriptHost&) { registerGroup(engine); }

} // namespace dp

#pragma once
// The behaviour of the script functions that read the timeline: scene
// queries, time tags, the end request, calls into other scenes, curves and
// paths. The timeline's registration group (timeline_script_api.cpp)
// registers them with these declarations:
//
//   "float getSceneStart()"                   getSceneStart
//   "float getSceneEnd()"                     getSceneEnd
//   "float getSceneProgress()"                getSceneProgress
//   "float getAbsoluteTime()"                 getAbsoluteTime
//   "vector3 getScenePos()"                   getScenePos
//   "vector3 getSceneScale()"                 getSceneScale
//   "vector3 getSceneRot()"                   getSceneRot
//   "vector3 getSceneDir()"                   getSceneDir
//   "vector3 getSceneUp()"                    getSceneUp
//   "float getTimeTag(string)"                getTimeTag
//   "void endDemo()"                          endDemo
//   "void execSceneFunc(string,string)"       execSceneFunc
//   "float getCurveData(string)"              getCurveData
//   "float getCurveDataValue(string,float)"   getCurveDataValue
//   "vector3 getPathData(string)"             getPathData
//   "vector3 getPathDataValue(string,float)"  getPathDataValue
//
//   "void setClearColor(color &in)"           setClearColor

#include <string>

#include "platform/d3dx9/d3dx9math.h"

namespace dp {
class Runtime;
}

namespace dp::timeline_api {

float getSceneStart(dp::Runtime& rt);
float getSceneEnd(dp::Runtime& rt);
float getSceneProgress(dp::Runtime& rt);
// The system millisecond clock in seconds; keeps counting across seeks.
float getAbsoluteTime();
D3DXVECTOR3 getScenePos(dp::Runtime& rt);
D3DXVECTOR3 getSceneScale(dp::Runtime& rt);
D3DXVECTOR3 getSceneRot(dp::Runtime& rt);
D3DXVECTOR3 getSceneDir(dp::Runtime& rt);
D3DXVECTOR3 getSceneUp(dp::Runtime& rt);
// -1 when there is no tag of that name.
float getTimeTag(dp::Runtime& rt, const std::string& name);
void endDemo(dp::Runtime& rt);
void execSceneFunc(dp::Runtime& rt, const std::string& sceneName, const std::string& functionName);
// A name not yet published is added with 0 (or (0, 0, 0)) and that is returned.
float getCurveData(dp::Runtime& rt, const std::string& name);
float getCurveDataValue(dp::Runtime& rt, const std::string& name, float x);
D3DXVECTOR3 getPathData(dp::Runtime& rt, const std::string& name);
// The path at a fraction u of its last key time.
D3DXVECTOR3 getPathDataValue(dp::Runtime& rt, const std::string& name, float u);
// Each component 0..1 times 255, truncated.
void setClearColor(dp::Runtime& rt, float red, float green, float blue);

} // namespace dp::timeline_api

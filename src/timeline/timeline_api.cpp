/*
 * Implements the timeline's script functions on top of the Runtime's SceneContext and
 * PublishedValues. The scene getters copy context fields, and the curve and path getters read what
 * sampleCurvesAndPaths last published. The remaining calls forward to the demo or set runtime
 * state. The Data getters return the values sampled for the current frame, while the DataValue
 * getters evaluate the published source at a position the caller chooses.
 */
#include "timeline/timeline_api.h"

#include <chrono>
#include <cstdint>

#include "core/runtime.h"
#include "timeline/curve_eval.h"
#include "timeline/demo.h"
#include "timeline/path_eval.h"
#include "timeline/published_values.h"
#include "scene/scene_context.h"

namespace dp::timeline_api {

namespace {
// Truncates like a C cast, but a value no int32 can hold becomes 0.
int32_t truncateToInt(float v) {
    // Both bounds are exclusive, so the cast only ever sees values that fit. For example, 1.9
    // gives 1, −1.9 gives −1, 3e9 gives 0, and NaN gives 0 because both comparisons are false.
    return v > -2147483648.0f && v < 2147483648.0f ? static_cast<int32_t>(v) : 0;
}
} // namespace

float getSceneStart(dp::Runtime& rt) { return rt.get<SceneContext>().sceneStart; }
float getSceneEnd(dp::Runtime& rt) { return rt.get<SceneContext>().sceneEnd; }
float getSceneProgress(dp::Runtime& rt) { return rt.get<SceneContext>().sceneProgress; }

float getAbsoluteTime() {
    // A wrapping 32-bit millisecond tick count, like the system clock the
    // data sets were made with.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    // Keeping the low 32 bits wraps the count every 2^32 ms. Converting large tick counts to float
    // rounds them.
    return static_cast<float>(static_cast<uint32_t>(ms)) / 1000.0f;
}

D3DXVECTOR3 getScenePos(dp::Runtime& rt) { return rt.get<SceneContext>().scenePos; }
D3DXVECTOR3 getSceneScale(dp::Runtime& rt) { return rt.get<SceneContext>().sceneScale; }
D3DXVECTOR3 getSceneRot(dp::Runtime& rt) { return rt.get<SceneContext>().sceneRot; }
D3DXVECTOR3 getSceneDir(dp::Runtime& rt) { return rt.get<SceneContext>().sceneDir; }
D3DXVECTOR3 getSceneUp(dp::Runtime& rt) { return rt.get<SceneContext>().sceneUp; }

float getTimeTag(dp::Runtime& rt, const std::string& name) {
    const auto& tags = rt.get<SceneContext>().globalTimeTags;
    auto it = tags.find(name);
    return it == tags.end() ? -1.0f : it->second;
}

// Only raises the runtime's flag; nothing else happens in this call.
void endDemo(dp::Runtime& rt) { rt.endRequested = true; }

// Does nothing when no demo is loaded.
void execSceneFunc(dp::Runtime& rt, const std::string& sceneName, const std::string& functionName) {
    if (rt.demo)
        rt.demo->execSceneFunc(sceneName, functionName);
}

// operator[] is what inserts 0 for a name not yet published.
float getCurveData(dp::Runtime& rt, const std::string& name) { return rt.get<PublishedValues>().curveValues[name]; }

float getCurveDataValue(dp::Runtime& rt, const std::string& name, float x) {
    const auto& sources = rt.get<PublishedValues>().curveSources;
    auto it = sources.find(name);
    // An unknown name gives 0 without being added, unlike getCurveData.
    return it == sources.end() ? 0.0f : curveValue(*it->second, x);
}

D3DXVECTOR3 getPathData(dp::Runtime& rt, const std::string& name) {
    auto& values = rt.get<PublishedValues>().pathValues;
    auto it = values.find(name);
    if (it == values.end())
        it = values.emplace(name, D3DXVECTOR3(0.0f, 0.0f, 0.0f)).first;
    return it->second;
}

D3DXVECTOR3 getPathDataValue(dp::Runtime& rt, const std::string& name, float u) {
    const auto& sources = rt.get<PublishedValues>().pathSources;
    auto it = sources.find(name);
    if (it == sources.end())
        return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    const KeyedPath& path = *it->second;
    // u is not clamped. u = 0.5 on a path whose last key is at 8 samples t = 4, and u > 1 samples
    // past the end, where the path holds its last key.
    return pathPosition(path, lastKeyTime(path) * u);
}

void setClearColor(dp::Runtime& rt, float red, float green, float blue) {
    if (!rt.demo)
        return;
    // Components outside 0..1 are not clamped, so 1.2 becomes 306.
    rt.demo->clearColour[0] = truncateToInt(red * 255.0f);
    rt.demo->clearColour[1] = truncateToInt(green * 255.0f);
    rt.demo->clearColour[2] = truncateToInt(blue * 255.0f);
}

} // namespace dp::timeline_api

// Playing the timeline: Demo::start and the four passes of Demo::renderFrame.

#include <algorithm>

#include "core/runtime.h"
#include "scene/state_tracker.h"
#include "timeline/camera_path.h"
#include "timeline/demo.h"
#include "scene/device_transform.h"
#include "timeline/path_eval.h"
#include "timeline/published_values.h"
#include "scene/scene_context.h"

namespace dp {

namespace {

// Both bounds are inclusive; an end of -1 never ends.
bool isActive(const TimelineEntry& entry, float time) {
    // With start 2 and end 5, the times 2 and 5 are both active; an end of -1 keeps the entry
    // active at any time from its start on.
    return entry.start <= time && (entry.end >= time || entry.end == -1.0f);
}

// Ignores start: true only when end is set and time is past it, so an entry with end -1 never
// ends.
bool hasEnded(const TimelineEntry& entry, float time) { return !(entry.end >= time || entry.end == -1.0f); }

bool runnableScene(const TimelineEntry& entry) { return entry.isScene() && entry.compiled && entry.enabled; }

// A tag name that is missing from the table resolves to time 0.
float tagTime(const std::map<std::string, float>& tags, const std::string& name) {
    auto it = tags.find(name);
    return it == tags.end() ? 0.0f : it->second;
}

D3DXMATRIX multiply(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, &a, &b);
    return r;
}

} // namespace

// Walks the tracks in order and each track's entries by position; every pass below, and so the
// order of script calls, follows this walk.
template <class F> void Demo::forEachEntry(F&& f) {
    for (Track& track : tracks)
        for (TimelineEntry& entry : track.entries)
            f(entry);
}

// Progress is clamped to 0..1: start 10, end 20, time 15 gives 0.5. With an open end of -1 and
// start 0, time 5 gives -5, which clamps to 0.
void Demo::setSceneContext(const TimelineEntry& entry, float time) {
    auto& context = rt_.get<dp::SceneContext>();
    rt_.seekSeconds = time;
    context.sceneStart = entry.start;
    context.sceneEnd = entry.end;
    context.sceneProgress = std::clamp((time - entry.start) / (entry.end - entry.start), 0.0f, 1.0f);
    context.currentSceneName = entry.name;
}

// The push and pop around the call restore any render states the entry point changes.
void Demo::guardedCall(const TimelineEntry& entry, EntryPoint point) {
    dp::pushRenderStates(rt_);
    backend_->callEntryPoint(entry.name, point);
    dp::popRenderStates(rt_);
}

// Saves the current world transform in baseWorld and restores it after the call. A variable the
// scene lacks leaves the previous context value in place, because getVariableFloat leaves out
// unchanged.
void Demo::callWithSceneTransform(const TimelineEntry& entry, EntryPoint point) {
    IDirect3DDevice9* device = rt_.device;
    auto& context = rt_.get<dp::SceneContext>();
    getDeviceTransform(device, D3DTS_WORLD, baseWorld);

    auto read = [&](const char* variable, float& out) { return backend_->getVariableFloat(entry.name, variable, out); };
    read("script_pos_x", context.scenePos.x);
    read("script_pos_y", context.scenePos.y);
    read("script_pos_z", context.scenePos.z);
    read("script_scal_x", context.sceneScale.x);
    read("script_scal_y", context.sceneScale.y);
    read("script_scal_z", context.sceneScale.z);
    // Rotation is applied only when script_rot_x exists; the y and z angles are then read on top
    // of the earlier context values.
    bool useRotation = read("script_rot_x", context.sceneRot.x);
    if (useRotation) {
        read("script_rot_y", context.sceneRot.y);
        read("script_rot_z", context.sceneRot.z);
    }
    float dirX = 1.0f;
    // Orientation is applied only when script_dir_x exists; the direction is reset to (dirX, 0, 0)
    // and up to (0, 1, 0) before the remaining components are read.
    bool useOrientation = read("script_dir_x", dirX);
    if (useOrientation) {
        context.sceneDir = {dirX, 0.0f, 0.0f};
        context.sceneUp = {0.0f, 1.0f, 0.0f};
        read("script_dir_y", context.sceneDir.y);
        read("script_dir_z", context.sceneDir.z);
        read("script_up_x", context.sceneUp.x);
        read("script_up_y", context.sceneUp.y);
        read("script_up_z", context.sceneUp.z);
    }

    // Row vectors: the matrix applied first stands leftmost.
    D3DXMATRIX m;
    // The final product is scale · orientation · Rz · Ry · Rx · baseWorld · translation, so with
    // row vectors a vertex is scaled first and translated last.
    D3DXMatrixTranslation(&m, context.scenePos.x, context.scenePos.y, context.scenePos.z);
    D3DXMATRIX world = multiply(baseWorld, m);
    if (useRotation) {
        D3DXMatrixRotationX(&m, context.sceneRot.x);
        world = multiply(m, world);
        D3DXMatrixRotationY(&m, context.sceneRot.y);
        world = multiply(m, world);
        D3DXMatrixRotationZ(&m, context.sceneRot.z);
        world = multiply(m, world);
    }
    if (useOrientation) {
        const D3DXVECTOR3& d = context.sceneDir;
        const D3DXVECTOR3& u = context.sceneUp;
        // The rows are d, u and d × u, taken as given; the code neither normalises them nor makes
        // them orthogonal.
        D3DXVECTOR3 k = cross(d, u);
        D3DXMATRIX orientation(d.x, d.y, d.z, 0.0f, u.x, u.y, u.z, 0.0f, k.x, k.y, k.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        world = multiply(orientation, world);
    }
    D3DXMatrixScaling(&m, context.sceneScale.x, context.sceneScale.y, context.sceneScale.z);
    world = multiply(m, world);
    setDeviceTransform(device, D3DTS_WORLD, world);

    backend_->callEntryPoint(entry.name, point);

    setDeviceTransform(device, D3DTS_WORLD, baseWorld);
}

// Runs every frame for every entry. The tagged times are adopted only when the start is
// non-negative and the span exceeds 0.1 s, so tags at 4 and 4.05 leave the bounds as they were.
void Demo::resolveTaggedBounds(TimelineEntry& entry) {
    if (entry.tagStart.empty() && entry.tagEnd.empty())
        return;
    float s = entry.start;
    float e = entry.end;
    if (!entry.tagStart.empty())
        s = tagTime(timeTags, entry.tagStart);
    if (!entry.tagEnd.empty())
        e = tagTime(timeTags, entry.tagEnd);
    if (s + 0.1f < e && s >= 0.0f) {
        entry.start = s;
        entry.end = e;
    }
    // Keys follow the tagged span even when the bounds were not adopted.
    if (entry.isCameraPath || entry.isPath)
        stretchKeys(entry.cameraPath, (e - s) - lastKeyTime(entry.cameraPath));
}

// busy makes renderFrame return at once while the scene inits run. The render-state capture here
// happens before any frame.
bool Demo::start() {
    busy = true;
    dp::captureRenderStates(rt_);
    dp::pushRenderStates(rt_); // the loading sequence's save point; never popped
    sampleCurvesAndPaths(rt_, *this, backend_->time());

    int n = 0;
    // n counts compiled scenes, disabled ones included, so disabled scenes still move the loading
    // bar forward.
    forEachEntry([&](const TimelineEntry& entry) { n += entry.isScene() && entry.compiled ? 1 : 0; });
    int k = 0;
    bool cancelled = false;
    forEachEntry([&](TimelineEntry& entry) {
        if (cancelled || !entry.isScene() || !entry.compiled)
            return;
        setSceneContext(entry, 0.0f);
        // setSceneContext has just computed progress from time 0; it is reset to 0 so init()
        // always sees 0.
        rt_.get<dp::SceneContext>().sceneProgress = 0.0f;
        // The bar goes from 0.1 to 1: with n = 4, the third scene reached (k = 2) shows 0.55. When
        // n is 0, this body never runs, so there is no division by zero.
        if (loadingScreen && !loadingScreen(0.1f + 0.9f * static_cast<float>(k) / static_cast<float>(n))) {
            cancelled = true;
            return;
        }
        ++k;
        // A disabled scene never runs, not even its init().
        if (!entry.enabled || entry.initialised)
            return;
        guardedCall(entry, EntryPoint::Init);
        entry.initialised = true;
    });
    busy = false;
    return !cancelled;
}

void Demo::renderFrame() {
    if (busy)
        return;
    // Render states are captured once, on the first frame, unless start() already ran its own
    // capture.
    if (!statesCaptured_) {
        dp::captureRenderStates(rt_);
        statesCaptured_ = true;
    }
    dp::pushRenderStates(rt_); // the frame's save point

    const float time = backend_->time();
    sampleCurvesAndPaths(rt_, *this, time);
    auto& context = rt_.get<dp::SceneContext>();
    context.globalTimeTags = timeTags;

    // Pass 1: bounds, init, begin, preRender.
    forEachEntry([&](TimelineEntry& entry) {
        // Tag resolution runs for every entry, including cameras and curves, before any scene
        // runs.
        resolveTaggedBounds(entry);
        if (!runnableScene(entry))
            return;
        setSceneContext(entry, time);
        // Initialises any runnable scene that start() left uninitialised, on the first frame,
        // whether or not the scene is active yet.
        if (!entry.initialised) {
            guardedCall(entry, EntryPoint::Init);
            entry.initialised = true;
        }
        if (!isActive(entry, time))
            return;
        // begin() runs once per activation; pass 4 clears begun after end(), so a scene that
        // becomes active again gets begin() again.
        if (!entry.begun) {
            guardedCall(entry, EntryPoint::Begin);
            entry.begun = true;
        }
        dp::pushRenderStates(rt_);
        callWithSceneTransform(entry, EntryPoint::PreRender);
        dp::popRenderStates(rt_);
    });

    // Pass 2: the active names, disabled scenes included, for variable sharing.
    context.activeSceneNames.clear();
    // Lists every compiled, active entry, enabled or not, and the backend links shared variables
    // across that list.
    forEachEntry([&](const TimelineEntry& entry) {
        if (entry.compiled && isActive(entry, time))
            context.activeSceneNames.push_back(entry.name);
    });
    backend_->linkSharedVariables(context.activeSceneNames);

    IDirect3DDevice9* device = rt_.device;
    // Without a device the frame skips BeginScene, Clear and EndScene, but the scripts still run.
    if (device) {
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                      D3DCOLOR_ARGB(255, clearColour[0], clearColour[1], clearColour[2]), 1.0f, 0);
    }

    // Pass 3: cameras and render. Render calls are not guarded: states one
    // scene sets stay in force for the scenes after it in this frame.
    forEachEntry([&](TimelineEntry& entry) {
        if (!entry.compiled || !entry.enabled)
            return;
        setSceneContext(entry, time);
        if (!isActive(entry, time))
            return;
        // A camera path earlier in the walk sets the view and projection that later scenes in the
        // same frame render with.
        if (entry.isCameraPath)
            applyCameraPath(rt_, entry.cameraPath, entry.start, time);
        else if (entry.isScene())
            callWithSceneTransform(entry, EntryPoint::Render);
    });

    // Pass 4: postRender, and end() once a scene's end time has passed.
    forEachEntry([&](TimelineEntry& entry) {
        // end() is called only for a scene that has begun and whose end has passed; a scene that
        // has not started yet gets neither postRender nor end.
        if (!runnableScene(entry))
            return;
        setSceneContext(entry, time);
        if (isActive(entry, time)) {
            guardedCall(entry, EntryPoint::PostRender);
        } else if (hasEnded(entry, time) && entry.begun) {
            guardedCall(entry, EntryPoint::End);
            entry.begun = false;
        }
    });

    if (device)
        device->EndScene();
    // Pops the frame's save point pushed at the top, which undoes the state changes that unguarded
    // render calls left in force.
    dp::popRenderStates(rt_);
}

} // namespace dp

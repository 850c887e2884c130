#pragma once
// What the timeline tells script functions about the scene being called.
// Set before every scriplet call by Demo::start and Demo::renderFrame; read by
// the scene query functions (getSceneStart, getScenePos, ...) and the baked
// physics. One instance per Runtime: rt.get<SceneContext>().
//
// The demo time of the call itself lives in Runtime::seekSeconds.

#include "platform/d3dx9/d3dx9math.h"

#include <map>
#include <string>
#include <vector>

namespace dp {

struct SceneContext {
    float sceneStart = 0.0f;
    float sceneEnd = 45.0f;
    float sceneProgress = 0.0f; // (time - start) / (end - start), clamped to 0..1
    std::string currentSceneName;

    // The scene transform values last read from a scene's variables
    // ("script_pos_*", "script_scal_*", "script_rot_*", "script_dir_*", "script_up_*").
    D3DXVECTOR3 scenePos{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 sceneScale{1.0f, 1.0f, 1.0f};
    D3DXVECTOR3 sceneRot{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 sceneDir{1.0f, 0.0f, 0.0f};
    D3DXVECTOR3 sceneUp{0.0f, 1.0f, 0.0f};

    // A copy of the demo's time tags, refreshed every frame (getTimeTag reads it).
    std::map<std::string, float> globalTimeTags;
    // Names of the entries active in the current frame, in walk order.
    std::vector<std::string> activeSceneNames;
};

} // namespace dp

#pragma once
// The render-state script functions that are not presets: transforms,
// clears, texture matrices, lights on and off, ambient light, fog, the
// camera and its override, and the script's own save points.

#include <cstdint>

#include "scriptapi/math_types.h"

namespace dp {

class Runtime;

// D3DCOLOR (ARGB) from a script colour, channel by channel (see
// colorChannelByte); alphaByte replaces the alpha channel when >= 0.
uint32_t packScriptColor(const D3DXCOLOR& c, int32_t alphaByte = -1);

void clearZBuffer(Runtime& rt);
void clearColorBuffer(Runtime& rt, const D3DXCOLOR& c);
void clearAllBuffers(Runtime& rt, const D3DXCOLOR& c);
void beginScene(Runtime& rt);
void endScene(Runtime& rt);
// Stages 0 ... 7; others do nothing.
void setTextureMatrix(Runtime& rt, int32_t stage, const D3DXMATRIX& m);
// Stages 0 ... 3 (tracked COUNT3 or DISABLE); others do nothing.
void enableTextureMatrix(Runtime& rt, int32_t stage, int32_t flag);
// Light index on or off (a negative index reaches no light); lighting on.
void enableLight(Runtime& rt, int32_t index, int32_t flag);
void setGlobalAmbient(Runtime& rt, const D3DXCOLOR& c);
void setSpecularEnabled(Runtime& rt, int32_t flag);
// Untracked linear table fog from start to end.
void enableFog(Runtime& rt, const D3DXCOLOR& c, float start, float end);
void disableFog(Runtime& rt);

// Projection from a field of view in degrees (converted with 3.1416, not pi)
// and the screen's aspect times aspectScale; stores fov, near and far in the
// camera state (not the projection).
void setCameraPerspective(Runtime& rt, float fovDegrees, float aspectScale, float zNear, float zFar);
// View = LookAtLH(eye, target, up), set on the device and kept as cameraView.
void updateCameraView(Runtime& rt);
void setCameraPos(Runtime& rt, const D3DXVECTOR3& v);
void setCameraTarget(Runtime& rt, const D3DXVECTOR3& v);
void setCameraUp(Runtime& rt, const D3DXVECTOR3& v);
// Saves the device's view and projection and the eye, target and up;
// endCameraOverride restores them (without recomputing cameraView). An end
// without a start does nothing.
void startCameraOverride(Runtime& rt);
void endCameraOverride(Runtime& rt);

// The script's own save points: the render-state tracker only, or one
// stage's tracker (stages 0 ... 3, others ignored).
void pushRenderState(Runtime& rt);
void popRenderState(Runtime& rt);
void pushTextureStageState(Runtime& rt, int32_t stage);
void popTextureStageState(Runtime& rt, int32_t stage);

// What startCameraOverride saved. One per runtime.
struct CameraOverrideState {
    bool saved = false;
    D3DXMATRIX view{};
    D3DXMATRIX projection{};
    D3DXVECTOR3 eye{};
    D3DXVECTOR3 target{};
    D3DXVECTOR3 up{};
};

} // namespace dp

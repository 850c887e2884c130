/*
 * Turns script render-state calls into Direct3D 9 device calls on the runtime's device and keeps
 * the camera fields of CameraState. Texture matrices, stage flags, lights, ambient, specular and
 * the camera transforms go through the tracked setters. Clears, scene brackets and fog call the
 * device directly and are dropped when rt.device is null. Each camera setter writes one
 * CameraState field and rebuilds the view, and the override pair saves and later restores that
 * state together with the device's view and projection.
 */
#include "scriptapi/render_state_ops.h"

#include "core/runtime.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/float_bits.h"
#include "scene/camera_state.h"
#include "scriptapi/matrix4_ops.h"
#include "scriptapi/render_presets.h"
#include "scene/state_tracker.h"

namespace dp {

// Alpha goes in the top byte. A non-negative alphaByte is masked to 8 bits, so 255 stays 255 and
// 300 becomes 44 (300 & 0xFF).
uint32_t packScriptColor(const D3DXCOLOR& c, int32_t alphaByte) {
    uint32_t a = alphaByte >= 0 ? static_cast<uint32_t>(alphaByte) & 0xFFu : colorChannelByte(c.a);
    return (a << 24) | (colorChannelByte(c.r) << 16) | (colorChannelByte(c.g) << 8) | colorChannelByte(c.b);
}

void clearZBuffer(Runtime& rt) {
    // Depth is cleared to 1.0, the far end of the depth range.
    if (rt.device)
        rt.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

void clearColorBuffer(Runtime& rt, const D3DXCOLOR& c) {
    if (rt.device)
        rt.device->Clear(0, nullptr, D3DCLEAR_TARGET, packScriptColor(c, 255), 1.0f, 0);
}

void clearAllBuffers(Runtime& rt, const D3DXCOLOR& c) {
    if (rt.device)
        rt.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, packScriptColor(c, 255), 1.0f, 0);
}

void beginScene(Runtime& rt) {
    if (rt.device)
        rt.device->BeginScene();
}

void endScene(Runtime& rt) {
    if (rt.device)
        rt.device->EndScene();
}

void setTextureMatrix(Runtime& rt, int32_t stage, const D3DXMATRIX& m) {
    // Texture transform states follow one another from D3DTS_TEXTURE0, so stage 3 selects
    // D3DTS_TEXTURE3.
    if (stage >= 0 && stage < 8)
        setDeviceTransform(rt, static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), m);
}

void enableTextureMatrix(Runtime& rt, int32_t stage, int32_t flag) {
    if (stage >= 0 && stage < 4)
        setTrackedStageState(rt, static_cast<uint32_t>(stage), D3DTSS_TEXTURETRANSFORMFLAGS,
                             flag != 0 ? D3DTTFF_COUNT3 : D3DTTFF_DISABLE);
}

void enableLight(Runtime& rt, int32_t index, int32_t flag) {
    if (index >= 0)
        setTrackedLightEnable(rt, static_cast<uint32_t>(index), flag != 0);
    // Lighting is switched on by every call, even for a negative index or when a light is being
    // turned off.
    setTrackedRenderState(rt, D3DRS_LIGHTING, 1);
}

void setGlobalAmbient(Runtime& rt, const D3DXCOLOR& c) {
    setTrackedRenderState(rt, D3DRS_AMBIENT, packScriptColor(c));
    setTrackedRenderState(rt, D3DRS_LIGHTING, 1);
}

void setSpecularEnabled(Runtime& rt, int32_t flag) {
    setTrackedRenderState(rt, D3DRS_SPECULARENABLE, flag != 0 ? 1 : 0);
}

void enableFog(Runtime& rt, const D3DXCOLOR& c, float start, float end) {
    if (!rt.device)
        return;
    rt.device->SetRenderState(D3DRS_FOGENABLE, 1);
    rt.device->SetRenderState(D3DRS_FOGCOLOR, packScriptColor(c));
    rt.device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    // Direct3D takes fog start and end as a float's bit pattern in the DWORD value, hence
    // floatBits and not a numeric cast.
    rt.device->SetRenderState(D3DRS_FOGSTART, dp::floatBits(start));
    rt.device->SetRenderState(D3DRS_FOGEND, dp::floatBits(end));
}

void disableFog(Runtime& rt) {
    if (rt.device)
        rt.device->SetRenderState(D3DRS_FOGENABLE, 0);
}

void setCameraPerspective(Runtime& rt, float fovDegrees, float aspectScale, float zNear, float zFar) {
    D3DXMATRIX projection;
    // Example: on an 800 x 600 screen with aspectScale 1 the aspect is 1.333, and a 60 degree fov
    // becomes about 1.0472 radians below.
    float aspect = float(rt.screenWidth) * aspectScale / float(rt.screenHeight);
    D3DXMatrixPerspectiveFovLH(&projection, fovDegrees * 3.1416f / 180.0f, aspect, zNear, zFar);
    setDeviceTransform(rt, D3DTS_PROJECTION, projection);
    CameraState& cam = rt.get<CameraState>();
    cam.cameraFov = fovDegrees;
    cam.cameraNear = zNear;
    cam.cameraFar = zFar;
}

void updateCameraView(Runtime& rt) {
    CameraState& cam = rt.get<CameraState>();
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &cam.cameraEye, &cam.cameraTarget, &cam.cameraUp);
    setDeviceTransform(rt, D3DTS_VIEW, view);
    cam.cameraView = view;
}

void setCameraPos(Runtime& rt, const D3DXVECTOR3& v) {
    rt.get<CameraState>().cameraEye = v;
    // Each setter rebuilds the view at once, so moving eye and then target gives two rebuilds, the
    // first still using the old target.
    updateCameraView(rt);
}

void setCameraTarget(Runtime& rt, const D3DXVECTOR3& v) {
    rt.get<CameraState>().cameraTarget = v;
    updateCameraView(rt);
}

void setCameraUp(Runtime& rt, const D3DXVECTOR3& v) {
    rt.get<CameraState>().cameraUp = v;
    updateCameraView(rt);
}

void startCameraOverride(Runtime& rt) {
    CameraOverrideState& saved = rt.get<CameraOverrideState>();
    const CameraState& cam = rt.get<CameraState>();
    // The device's current transforms are saved, not ones rebuilt from CameraState, so whatever
    // projection was last set is what comes back.
    saved.view = deviceTransform(rt, D3DTS_VIEW);
    saved.projection = deviceTransform(rt, D3DTS_PROJECTION);
    saved.eye = cam.cameraEye;
    saved.target = cam.cameraTarget;
    saved.up = cam.cameraUp;
    saved.saved = true;
}

void endCameraOverride(Runtime& rt) {
    const CameraOverrideState& saved = rt.get<CameraOverrideState>();
    // saved is never cleared, so a second end after a single start restores the same values again.
    if (!saved.saved)
        return;
    setDeviceTransform(rt, D3DTS_VIEW, saved.view);
    setDeviceTransform(rt, D3DTS_PROJECTION, saved.projection);
    CameraState& cam = rt.get<CameraState>();
    cam.cameraEye = saved.eye;
    cam.cameraTarget = saved.target;
    cam.cameraUp = saved.up;
}

void pushRenderState(Runtime& rt) {
    RenderStateTrackers& t = rt.get<RenderStateTrackers>();
    // Until the trackers are created, push and pop do nothing.
    if (t.created)
        t.renderStates.push();
}

void popRenderState(Runtime& rt) {
    RenderStateTrackers& t = rt.get<RenderStateTrackers>();
    if (t.created)
        t.renderStates.pop(rt.device);
}

void pushTextureStageState(Runtime& rt, int32_t stage) {
    RenderStateTrackers& t = rt.get<RenderStateTrackers>();
    if (t.created && stage >= 0 && stage < RenderStateTrackers::kStageCount)
        t.stages[stage].push();
}

void popTextureStageState(Runtime& rt, int32_t stage) {
    RenderStateTrackers& t = rt.get<RenderStateTrackers>();
    if (t.created && stage >= 0 && stage < RenderStateTrackers::kStageCount)
        t.stages[stage].pop(rt.device);
}

} // namespace dp

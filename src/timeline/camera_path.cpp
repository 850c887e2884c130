#include "timeline/camera_path.h"

#include "core/runtime.h"
#include "scene/camera_state.h"
#include "scene/device_transform.h"
#include "timeline/path_eval.h"

namespace dp {

void applyCameraPath(Runtime& rt, KeyedPath& path, float start, float time) {
    float t = time - start;
    auto& camera = rt.get<dp::CameraState>();
    camera.cameraEye = pathPosition(path, t);
    camera.cameraUp = pathUp(path, t);
    camera.cameraTarget = pathTarget(path, t);

    // Near and far come from the segment's first key; field of view and
    // aspect scale are interpolated. A path without keys uses the default key.
    PathKey fallback = defaultKey();
    const PathKey* ka = &fallback;
    const PathKey* kb = &fallback;
    float f = 0.0f;
    if (!path.keys.empty()) {
        KeySegment s = keySegment(path, t);
        ka = &path.keys[s.a];
        kb = &path.keys[s.b];
        f = s.f;
    }
    camera.cameraNear = ka->nearPlane;
    camera.cameraFar = ka->farPlane;
    camera.cameraFov = ka->fov + f * (kb->fov - ka->fov);
    float aspectScale = ka->aspectScale + f * (kb->aspectScale - ka->aspectScale);

    IDirect3DDevice9* device = rt.device;
    setDeviceTransform(device, D3DTS_WORLD, identityMatrix());
    path.world = identityMatrix();
    getDeviceTransform(device, D3DTS_WORLD, path.world);
    setDeviceTransform(device, D3DTS_WORLD, path.world);

    D3DXMatrixLookAtLH(&camera.cameraView, &camera.cameraEye, &camera.cameraTarget, &camera.cameraUp);
    setDeviceTransform(device, D3DTS_VIEW, camera.cameraView);

    // The field of view is converted with 3.1416, not pi: data sets were
    // tuned with this projection.
    float aspect = static_cast<float>(rt.screenWidth) * aspectScale / static_cast<float>(rt.screenHeight);
    float fovRadians = camera.cameraFov * 3.1416f / 180.0f;
    D3DXMatrixPerspectiveFovLH(&camera.cameraProjection, fovRadians, aspect, camera.cameraNear, camera.cameraFar);
    setDeviceTransform(device, D3DTS_PROJECTION, camera.cameraProjection);
}

} // namespace dp

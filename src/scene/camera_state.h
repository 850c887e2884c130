#pragma once
// The camera of a run: written by camera paths on the timeline and by the
// camera script functions, read by effects, fonts and camera-facing geometry.
// One instance per Runtime: rt.get<CameraState>().

#include "platform/d3dx9/d3dx9math.h"

namespace dp {

struct CameraState {
    D3DXVECTOR3 cameraEye{10.0f, 10.0f, 10.0f};
    D3DXVECTOR3 cameraTarget{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 cameraUp{0.0f, 1.0f, 0.0f};
    float cameraFov = 45.0f; // vertical field of view in degrees
    float cameraNear = 0.1f;
    float cameraFar = 100.0f;
    // All zero until a camera is applied.
    D3DXMATRIX cameraView{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    D3DXMATRIX cameraProjection{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

} // namespace dp

#pragma once
// The process-wide camera: written by camera paths on the timeline and by the
// camera script functions, read by effects, fonts and camera-facing geometry.
// One instance per Runtime: rt.get<CameraState>().
//
// CameraVec3 and CameraMatrix have the memory layout of D3DXVECTOR3 and
// D3DXMATRIX (x, y, z; m[row][column], row-vector convention) and will become
// aliases of them once the D3DX math header is in the tree; code that uses
// .x/.y/.z and .m[r][c] keeps working then.

struct CameraVec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct CameraMatrix {
    float m[4][4] = {};
};

struct CameraState {
    CameraVec3 cameraEye{10.0f, 10.0f, 10.0f};
    CameraVec3 cameraTarget{0.0f, 0.0f, 0.0f};
    CameraVec3 cameraUp{0.0f, 1.0f, 0.0f};
    float cameraFov = 45.0f; // vertical field of view in degrees
    float cameraNear = 0.1f;
    float cameraFar = 100.0f;
    CameraMatrix cameraView{};       // all zero until a camera is applied
    CameraMatrix cameraProjection{}; // all zero until a camera is applied
};

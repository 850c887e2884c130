#pragma once
// Writes the GLSL (version 330 core) of the fixed-function pipeline for one
// state key: a vertex shader doing Direct3D's transform, vertex blending,
// lighting, fog and texture coordinate generation and transforms, and a
// fragment shader doing the texture stage cascade, specular add, fog and
// alpha test.

#include <string>

#include "platform/d3d9/gl/ff_key.h"

namespace dp::gl {

struct FfShaderOptions {
    // ARB_clip_control with GL_ZERO_TO_ONE is on: clip z is Direct3D's 0..w
    // and needs no remapping.
    bool clipControl = true;
};

struct FfShaderSource {
    std::string vertex;
    std::string fragment;
};

FfShaderSource generateFfShaders(const FfKey& key, const FfShaderOptions& options);

// Vertex attribute locations shared by the fixed-function programs, vertex
// declarations and effect programs.
enum AttribLocation : int {
    kAttribPosition = 0,
    kAttribBlendWeight = 1,
    kAttribBlendIndices = 2,
    kAttribNormal = 3,
    kAttribPointSize = 4,
    kAttribDiffuse = 5,
    kAttribSpecular = 6,
    kAttribTexCoord0 = 7,   // 7..14
    kAttribTangent = 15,
    kAttribBinormal = 4,    // shares the point-size slot; no format uses both
};

}  // namespace dp::gl

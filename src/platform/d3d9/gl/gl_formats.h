#pragma once
// How each Direct3D surface format is stored in GL: internal format, the
// upload format and type for Direct3D's own byte layout, and a swizzle for
// formats GL has no exact match for (L8, A8, A8L8, X8R8G8B8...).

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9types.h"

namespace dp::gl {

struct GlFormat {
    GLenum internalFormat = 0;
    GLenum format = 0;      // upload/read format for Direct3D's bytes
    GLenum type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool compressed = false;    // uploaded with glCompressedTexImage
    bool decompress = false;    // DXT without S3TC: expanded to A8R8G8B8 before upload
    bool depth = false;
    bool stencil = false;
    bool renderable = false;
    bool supported = false;
};

GlFormat glFormatFor(D3DFORMAT format, bool s3tc);

// Expands DXT1/2/3/4/5 blocks of a width x height level into A8R8G8B8
// bytes (B, G, R, A per pixel), rows top first.
void decompressDxt(D3DFORMAT format, const uint8_t* blocks, UINT width, UINT height, std::vector<uint8_t>& out);

}  // namespace dp::gl

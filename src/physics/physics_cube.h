#pragma once
// Textured-cube bodies: batch vertices for plain cubes, face-by-face drawing
// for cubes with textures or texture transforms.

#include "graphics/vertex_formats.h"
#include "physics/physics_model.h"
#include "platform/d3d9/d3d9.h"

#include <vector>

namespace dp {

// Face `face` (0 .. 5) as two triangles (Q0, Q1, Q2), (Q0, Q2, Q3) in local
// coordinates (+-1 corners), white, with face or corner texture coordinates.
void cubeFaceVertices(const BodyRecord& body, int face, LitVertex out[6]);

// No base texture, face texture or face texture transform: goes to the batch.
bool isPlainCube(const BodyRecord& body);

// The 36 vertices of a plain cube, positions and normals through M.
void appendCubeVertices(const BodyRecord& body, const D3DXMATRIX& m, std::vector<LitVertex>& out);

// Draws a cube at once in world M, face by face.
void drawCubeFaces(IDirect3DDevice9* device, const BodyRecord& body, const D3DXMATRIX& m);

} // namespace dp

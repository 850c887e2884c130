#pragma once
// Generated geometry in vertex buffers and how it is drawn: plainly, one
// subset, or as a camera-facing sprite. Plain functions on Runtime and
// handles, so that script functions and other subsystems (the physics
// playback) share them and tests call them without a script engine.

#include "graphics/vertex_buffer_data.h"
#include "platform/d3dx9/d3dx9math.h"

#include <cstdint>
#include <string>

namespace dp {

class Runtime;

class EffectPassTarget;

// ---- Generators ----
// Each returns a new handle owning a new record, or an empty handle (and one
// line on standard error) when the buffer cannot be made.

// The quad (-1, -1, 0) .. (1, 1, 0), normal +z, white, u, v 0..1.
VertexBufferHandle createTexturedQuad(Runtime& rt);
// A screen-space quad of pre-transformed vertices, x, y, width, height in pixels.
VertexBufferHandle createTexturedQuad2D(Runtime& rt, int32_t x, int32_t y, int32_t width, int32_t height);
// The cube [0, 1]^3, one four-vertex strip (subset) per face.
VertexBufferHandle createTexturedCube(Runtime& rt);
// A grid plane of `columns` x `rows` cells, one strip per row. With a
// scriplet name, the function of that name in that scriplet is called with
// (columns + 1, rows + 1, vectorN) to write displacements into the grid.
VertexBufferHandle createMeshPlane(Runtime& rt, int32_t columns, int32_t rows, const std::string& scriplet = {},
                                   const std::string& function = {});
// Three axis lines through the origin, x blue-ish (0xFF0000FF), y and z white.
VertexBufferHandle createAxis(Runtime& rt);

// ---- Drawing ----
// Every subset in the current world transform.
void drawVertexBuffer(Runtime& rt, const VertexBufferHandle& buffer);
// Subset `index` only, when its vertices lie inside the buffer.
void drawVertexBufferSubset(Runtime& rt, const VertexBufferHandle& buffer, int32_t index);

// Camera-facing draws at `position` with `size`; the world transform is
// restored afterwards. Only draw2D applies the billboard fudge angles.
void draw2D(Runtime& rt, const VertexBufferHandle& buffer, const D3DXVECTOR3& position, float size);
void draw2DOffset(Runtime& rt, const VertexBufferHandle& buffer, const D3DXVECTOR3& position, float size,
                  const D3DXVECTOR3& offset);
void draw2DRotate(Runtime& rt, const VertexBufferHandle& buffer, const D3DXVECTOR3& position, float size,
                  float angle);
void draw2DRotateOffset(Runtime& rt, const VertexBufferHandle& buffer, const D3DXVECTOR3& position, float size,
                        float angle, const D3DXVECTOR3& offset);
void draw2DUp(Runtime& rt, const VertexBufferHandle& buffer, const D3DXVECTOR3& position, float size,
              const D3DXVECTOR3& up);
// Through pass 0 of `effect`; a null effect, or one that cannot begin, draws
// without it.
void draw2DWithEffect(Runtime& rt, const VertexBufferHandle& buffer, const D3DXVECTOR3& position, float size,
                      EffectPassTarget* effect);

} // namespace dp

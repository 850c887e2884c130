#pragma once
// What the mesh script functions and methods do, callable from C++ (tests,
// other subsystems). Every method is a no-op on an empty handle.

#include "graphics/mesh_handles.h"
#include "platform/d3dx9/d3dx9math.h"

#include <cstdint>
#include <string>

namespace dp {

class Runtime;
struct VectorN;

// The loader options of the five file functions.
enum class MeshLoadKind { Shared, Editable, WithTangents, WithBinormals, UniqueInstance, UniqueEditable };

MeshHandle createMeshFromFile(Runtime& rt, const std::string& name, MeshLoadKind kind);
// The teapot in a new handle of its own.
MeshHandle createTeapot(Runtime& rt);
// Extruded text in the named face (deviation 0.001); empty when the font or
// the text cannot be made.
MeshHandle createText(Runtime& rt, const std::string& text, const std::string& face, float extrusion);
// The mesh of the first character (a space as "_"), extruded by 0.1 and
// cached by that byte for the rest of the run, whatever face a later call names.
MeshHandle createFontLetter(Runtime& rt, const std::string& text, const std::string& face);
// Bytes as Windows-1252, up to the first NUL and at most `maxChars` characters.
std::u16string fromWindows1252(const std::string& bytes, size_t maxChars);

// Vertex access through the one locked-vertex record (see mesh_state.h).
void lockVertex(Runtime& rt, const MeshHandle& mesh);
int32_t getNumVertices(const MeshHandle& mesh);
void getVertexData(Runtime& rt, const MeshHandle& mesh, VectorN& out);
void getVertex(Runtime& rt, const MeshHandle& mesh, int32_t i, D3DXVECTOR3& out);
void getNormal(Runtime& rt, const MeshHandle& mesh, int32_t i, D3DXVECTOR3& out);
void setVertex(Runtime& rt, const MeshHandle& mesh, int32_t i, const D3DXVECTOR3& v);
void setUV(Runtime& rt, const MeshHandle& mesh, int32_t i, float u, float v);
void releaseVertex(Runtime& rt, const MeshHandle& mesh, int32_t recomputeNormals);

// The deformers.
void updateSphereEnvMap(Runtime& rt, const MeshHandle& mesh, int32_t recomputeNormals);
void radialDeform(Runtime& rt, const MeshHandle& mesh, float t, float r, float a, float k1, float k2);
void getVertices(Runtime& rt, const MeshHandle& mesh, VectorN& inout);

// The wobble's formula for one vertex: rest position p, current position v.
// Exposed so that the benchmark and tests run exactly the same arithmetic.
struct WobbleTerms {
    double sinT;                          // sin(0.2 (t + 0.5) + 0.4)
    double cosS, sinS, cosK;              // the three terms of fS
};
WobbleTerms wobbleTerms(float t);
bool wobbleVertex(const float p[3], const float v[3], float r, float a, float k1, float k2, const WobbleTerms& w,
                  float out[3]);

} // namespace dp

// The script type mesh: a value type holding one mesh handle (copies share
// the mesh), its vertex access and deformer methods, and the functions that
// load or make meshes.
#include "graphics/mesh_script_api.h"

#include "core/runtime.h"
#include "graphics/mesh_draw.h"
#include "graphics/mesh_ops.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"
#include "scriptapi/math_types.h"
#include "scriptapi/vector_n.h"

#include <string>

namespace dp {

// The wrappers share names with the mesh functions they call, so they
// live in a namespace of their own that is local to this file.
namespace {
namespace script_calls {

// Every wrapper fetches the runtime from dp::currentRuntime() when it is called, because none of
// the script signatures carries a Runtime argument.
Runtime& rt() { return dp::currentRuntime(); }

MeshHandle createMeshFromFile(std::string name) {
    return dp::createMeshFromFile(rt(), name, MeshLoadKind::Shared);
}
MeshHandle createEditableMeshFromFile(std::string name) {
    return dp::createMeshFromFile(rt(), name, MeshLoadKind::Editable);
}
MeshHandle createMeshFromFileWithTangents(std::string name) {
    return dp::createMeshFromFile(rt(), name, MeshLoadKind::WithTangents);
}
MeshHandle createMeshFromFileWithBinormals(std::string name) {
    return dp::createMeshFromFile(rt(), name, MeshLoadKind::WithBinormals);
}
// Any nonzero value picks UniqueEditable, so 1 and -1 both load an editable unique instance; only
// 0 picks UniqueInstance.
MeshHandle createMeshFromFileUnique(std::string name, int editable) {
    return dp::createMeshFromFile(rt(), name,
                                  editable != 0 ? MeshLoadKind::UniqueEditable : MeshLoadKind::UniqueInstance);
}
MeshHandle createTeapot() { return dp::createTeapot(rt()); }
MeshHandle createText(const std::string& text, const std::string& face, const float& extrusion) {
    return dp::createText(rt(), text, face, extrusion);
}
MeshHandle createFontLetter(const std::string& text, const std::string& face) {
    return dp::createFontLetter(rt(), text, face);
}

// In every method wrapper, self is the last parameter, after the arguments that the script
// declaration lists.
void draw(MeshHandle* self) { dp::drawMesh(rt(), self->object); }
void lockVertex(MeshHandle* self) { dp::lockVertex(rt(), *self); }
int getNumVertices(MeshHandle* self) { return dp::getNumVertices(*self); }
void getVertexData(VectorN& out, MeshHandle* self) { dp::getVertexData(rt(), *self, out); }
// The script's "int &in" and "vector3 &out" arrive as i and out. out is written only when the
// index lies inside the locked vertex data.
void getVertex(const int& i, D3DXVECTOR3& out, MeshHandle* self) { dp::getVertex(rt(), *self, i, out); }
void getNormal(const int& i, D3DXVECTOR3& out, MeshHandle* self) { dp::getNormal(rt(), *self, i, out); }
void setVertex(const int& i, const D3DXVECTOR3& v, MeshHandle* self) { dp::setVertex(rt(), *self, i, v); }
void setUV(const int& i, const float& u, const float& v, MeshHandle* self) { dp::setUV(rt(), *self, i, u, v); }
// The script's int reaches releaseVertex as recomputeNormals, and only the value 1 recomputes
// normals.
void releaseVertex(int normals, MeshHandle* self) { dp::releaseVertex(rt(), *self, normals); }
void updateSphereEnvMap(int normals, MeshHandle* self) { dp::updateSphereEnvMap(rt(), *self, normals); }
void radialDeform(float t, float r, float a, float k1, float k2, MeshHandle* self) {
    dp::radialDeform(rt(), *self, t, r, a, k1, k2);
}
void getVertices(VectorN& inout, MeshHandle* self) { dp::getVertices(rt(), *self, inout); }

} // namespace script_calls
} // namespace

// Only the name and size are registered here. registerMeshFunctions must run after this, because
// every declaration it registers names the type "mesh".
void registerMeshType(asIScriptEngine* engine) {
    // asOBJ_VALUE, together with MeshHandle's type traits, makes the engine keep the handle inside
    // script variables rather than behind a reference.
    registerObjectType(engine, "mesh", sizeof(MeshHandle), asOBJ_VALUE | asGetTypeTraits<MeshHandle>());
}

void registerMeshFunctions(asIScriptEngine* engine) {
    using namespace registration_detail;
    // A value type needs construction, destruction and assignment registered, so that the engine
    // can create, copy and free handles in variables and temporaries.
    registerBehaviour(engine, "mesh", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(construct<MeshHandle>));
    registerBehaviour(engine, "mesh", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(destruct<MeshHandle>));
    registerMethod(engine, "mesh", "mesh &opAssign(const mesh &in)", asFUNCTION(assign<MeshHandle>));

    registerMethod(engine, "mesh", "void draw()", asFUNCTION(script_calls::draw));
    // getVertex, getNormal, setVertex, setUV and getVertexData work on the data of the most recent
    // lock. Scripts call lockVertex first and releaseVertex when done.
    registerMethod(engine, "mesh", "void lockVertex()", asFUNCTION(script_calls::lockVertex));
    registerMethod(engine, "mesh", "int getNumVertices()", asFUNCTION(script_calls::getNumVertices));
    registerMethod(engine, "mesh", "void getVertexData(vectorN &out)", asFUNCTION(script_calls::getVertexData));
    registerMethod(engine, "mesh", "void getVertex(int &in,vector3 &out)", asFUNCTION(script_calls::getVertex));
    registerMethod(engine, "mesh", "void getNormal(int &in,vector3 &out)", asFUNCTION(script_calls::getNormal));
    registerMethod(engine, "mesh", "void setVertex(int &in,vector3 &in)", asFUNCTION(script_calls::setVertex));
    registerMethod(engine, "mesh", "void setUV(int &in,float &in,float &in)", asFUNCTION(script_calls::setUV));
    registerMethod(engine, "mesh", "void releaseVertex(int)", asFUNCTION(script_calls::releaseVertex));
    registerMethod(engine, "mesh", "void updateSphereEnvMap(int)", asFUNCTION(script_calls::updateSphereEnvMap));
    // radialDeform, updateSphereEnvMap and getVertices lock and unlock by themselves, so they need
    // no lockVertex. Each of them replaces whatever lock record lockVertex left.
    registerMethod(engine, "mesh", "void radialDeform(float,float,float,float,float)", asFUNCTION(script_calls::radialDeform));
    registerMethod(engine, "mesh", "void getVertices(vectorN &inout)", asFUNCTION(script_calls::getVertices));

    // The four file loaders differ only in the MeshLoadKind they pass on.
    registerGlobal(engine, "mesh createMeshFromFile(string)", asFUNCTION(script_calls::createMeshFromFile));
    registerGlobal(engine, "mesh createEditableMeshFromFile(string)", asFUNCTION(script_calls::createEditableMeshFromFile));
    registerGlobal(engine, "mesh createMeshFromFile_withTangents(string)", asFUNCTION(script_calls::createMeshFromFileWithTangents));
    registerGlobal(engine, "mesh createMeshFromFile_withBinormals(string)",
                   asFUNCTION(script_calls::createMeshFromFileWithBinormals));
    // This one script name covers both unique kinds, chosen by its int argument.
    registerGlobal(engine, "mesh createMeshFromFile_uniqueInstance(string,int)", asFUNCTION(script_calls::createMeshFromFileUnique));
    registerGlobal(engine, "mesh createTeapot()", asFUNCTION(script_calls::createTeapot));
    registerGlobal(engine, "mesh createText(string &in,string &in,float &in)", asFUNCTION(script_calls::createText));
    // The result is cached by the text's first byte, so "Ab" and "A" in any face give the same
    // mesh.
    registerGlobal(engine, "mesh createMesh_GetFontLetter(string &in,string &in)",
                   asFUNCTION(script_calls::createFontLetter));
}

} // namespace dp

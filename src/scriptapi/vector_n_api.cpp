// vectorN: a growable float vector, or a view of floats that a drawing or
// fill callback hands the script.

#include <new>
#include <string>

#include "script/registration_helpers.h"
#include "script/script_runtime.h"
#include "scriptapi/math_api_parts.h"
#include "scriptapi/math_types.h"
#include "scriptapi/vector_n.h"

namespace dp {

namespace {

// The script engine hands in the memory for the object; placement new builds the VectorN there,
// and destruct runs only the destructor, leaving that memory to the engine.
void constructEmpty(VectorN* self) { new (self) VectorN(); }
void constructSized(int n, VectorN* self) { new (self) VectorN(n); }
void destruct(VectorN* self) { self->~VectorN(); }
// Default copy assignment also copies external and externalCount, so assigning a view gives
// another view over the same caller-owned floats, not an owned copy of them.
VectorN& assign(const VectorN& other, VectorN* self) {
    *self = other;
    return *self;
}

int size(VectorN* self) { return self->size(); }
void set(int i, float v, VectorN* self) { self->set(i, v); }
void pushBack(float v, VectorN* self) { self->push_back(v); }
void setVector3(const int& i, const D3DXVECTOR3& v, VectorN* self) { self->setVector3(i, v); }
void set3(int i, float x, float y, float z, VectorN* self) { self->set3(i, x, y, z); }
void set4(int i, float x, float y, float z, float w, VectorN* self) { self->set4(i, x, y, z, w); }
float get(int i, VectorN* self) { return self->get(i); }
void getVector3(const int& i, D3DXVECTOR3& out, VectorN* self) { self->getVector3(i, out); }
void copyN(int from, int to, int n, VectorN* self) { self->copyN(from, to, n); }
// Script methods receive no Runtime, so the database read goes through the runtime returned by
// dp::currentRuntime().
void readFromFile(const std::string& name, VectorN* self) {
    self->readFromFile(dp::currentRuntime(), name);
}
void writeToFile(const std::string& name, VectorN* self) { self->writeToFile(name); }

} // namespace

// Each wrapper above takes the object as its last parameter; the declarations here give the
// script-side signatures those wrappers are bound to.
void registerVectorNApi(asIScriptEngine* engine) {
    const char* type = "vectorN";
    // The lambdas capture engine and type by reference, so each registration below only supplies a
    // declaration and a function.
    auto behaviour = [&](asEBehaviours b, const char* decl, const asSFuncPtr& f) {
        registerBehaviour(engine, type, b, decl, f);
    };
    behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(constructEmpty));
    behaviour(asBEHAVE_CONSTRUCT, "void f(int)", asFUNCTION(constructSized));
    behaviour(asBEHAVE_DESTRUCT, "void f()", asFUNCTION(destruct));
    auto method = [&](const char* decl, const asSFuncPtr& f) {
        registerMethod(engine, type, decl, f);
    };
    method("vectorN &opAssign(const vectorN &in)", asFUNCTION(assign));
    method("int size()", asFUNCTION(size));
    method("void set(int,float)", asFUNCTION(set));
    method("void push_back(float)", asFUNCTION(pushBack));
    // The index is declared as int &in so that it matches the const int& parameter of the wrapper;
    // getVector3 writes its result through vector3 &out.
    method("void setVector3(int &in,vector3 &in)", asFUNCTION(setVector3));
    method("void set3(int,float,float,float)", asFUNCTION(set3));
    method("void set4(int,float,float,float,float)", asFUNCTION(set4));
    method("float get(int)", asFUNCTION(get));
    method("void getVector3(int &in,vector3 &out)", asFUNCTION(getVector3));
    method("void copyN(int,int,int)", asFUNCTION(copyN));
    // The file methods need the string type of the string group.
    if (engine->GetTypeInfoByName("string")) {
        // Without a registered string type these two methods are left out, and scripts then see a
        // vectorN that has no file methods.
        method("void readFromFile(string)", asFUNCTION(readFromFile));
        method("void writeToFile(string)", asFUNCTION(writeToFile));
    }
}

} // namespace dp

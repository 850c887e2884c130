#pragma once
// The helpers every registration group uses to declare its part of the
// scripting interface. Each call checks the engine's answer: a declaration
// the engine rejects is written to standard error with its text and marks
// the engine's registration as failed, so createScripletEngine refuses the
// engine and the player stops at start-up instead of running scriplets
// against an interface that is missing a piece.

#include <angelscript.h>

#include <new>
#include <string>

namespace dp {

// Records the result of one registration call. False (and reported) when
// the engine refused `declaration`.
bool checkRegistration(asIScriptEngine* engine, int result, const char* declaration);
// True once any registration call on this engine has failed.
bool registrationFailed(asIScriptEngine* engine);

void registerObjectType(asIScriptEngine* engine, const char* name, int byteSize, asDWORD flags);
void registerObjectProperty(asIScriptEngine* engine, const char* type, const char* declaration, int byteOffset);
void registerBehaviour(asIScriptEngine* engine, const char* type, asEBehaviours behaviour, const char* declaration,
                       const asSFuncPtr& function, asDWORD callConvention = asCALL_CDECL_OBJLAST);
void registerMethod(asIScriptEngine* engine, const char* type, const char* declaration, const asSFuncPtr& function,
                    asDWORD callConvention = asCALL_CDECL_OBJLAST);
void registerGlobal(asIScriptEngine* engine, const char* declaration, const asSFuncPtr& function,
                    asDWORD callConvention = asCALL_CDECL);

namespace registration_detail {
template <class T> void construct(T* self) { new (self) T(); }
template <class T> void destruct(T* self) { self->~T(); }
template <class T> T& assign(const T& other, T* self) { return *self = other; }
} // namespace registration_detail

// A value type held by the C++ class T: its default constructor, destructor
// and copy assignment become the script's, e.g. a resource handle whose
// copies share the resource.
template <class T> void registerValueType(asIScriptEngine* engine, const char* name) {
    registerObjectType(engine, name, sizeof(T), asOBJ_VALUE | asGetTypeTraits<T>());
    registerBehaviour(engine, name, asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(registration_detail::construct<T>));
    registerBehaviour(engine, name, asBEHAVE_DESTRUCT, "void f()", asFUNCTION(registration_detail::destruct<T>));
    const std::string assign = std::string(name) + " &opAssign(const " + name + " &in)";
    registerMethod(engine, name, assign.c_str(), asFUNCTION(registration_detail::assign<T>));
}

} // namespace dp

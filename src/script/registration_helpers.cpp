/*
 * Every registration helper passes the engine's result to checkRegistration, which prints a
 * refused declaration to standard error and counts it in a user-data slot of the engine;
 * registrationFailed reads that slot. The slot holds the count as a pointer-sized integer, not a
 * pointer to memory, so a slot that was never set reads as zero failures.
 */
#include "script/registration_helpers.h"

#include <cstdint>
#include <cstdio>

namespace dp {
namespace {

// The engine user-data slot that counts failed registrations; next to the
// runtime's slot and away from the add-ons' ones.
constexpr asPWORD kRegistrationFailuresUserDataType = 0x44504c5a; // 'DPLZ'

} // namespace

bool checkRegistration(asIScriptEngine* engine, int result, const char* declaration) {
    if (result >= 0) return true;
    std::fprintf(stderr, "script interface: cannot register \"%s\" (error %d)\n", declaration, result);
    // With a null engine the failure is only printed, and registrationFailed cannot see it.
    if (engine) {
        auto failures = reinterpret_cast<uintptr_t>(engine->GetUserData(kRegistrationFailuresUserDataType));
        engine->SetUserData(reinterpret_cast<void*>(failures + 1), kRegistrationFailuresUserDataType);
    }
    return false;
}

bool registrationFailed(asIScriptEngine* engine) {
    // Any non-null slot means at least one failure; a null engine never counts as failed.
    return engine && engine->GetUserData(kRegistrationFailuresUserDataType) != nullptr;
}

void registerObjectType(asIScriptEngine* engine, const char* name, int byteSize, asDWORD flags) {
    checkRegistration(engine, engine->RegisterObjectType(name, byteSize, flags), name);
}

void registerObjectProperty(asIScriptEngine* engine, const char* type, const char* declaration, int byteOffset) {
    checkRegistration(engine, engine->RegisterObjectProperty(type, declaration, byteOffset), declaration);
}

void registerBehaviour(asIScriptEngine* engine, const char* type, asEBehaviours behaviour, const char* declaration,
                       const asSFuncPtr& function, asDWORD callConvention) {
    int result = engine->RegisterObjectBehaviour(type, behaviour, declaration, function, callConvention);
    // The type name is joined to the declaration only after a failure, so the message shows which
    // type's behaviour or method was refused.
    if (result < 0) {
        const std::string named = std::string(type) + ": " + declaration;
        checkRegistration(engine, result, named.c_str());
    }
}

void registerMethod(asIScriptEngine* engine, const char* type, const char* declaration, const asSFuncPtr& function,
                    asDWORD callConvention) {
    int result = engine->RegisterObjectMethod(type, declaration, function, callConvention);
    if (result < 0) {
        const std::string named = std::string(type) + "::" + declaration;
        checkRegistration(engine, result, named.c_str());
    }
}

void registerGlobal(asIScriptEngine* engine, const char* declaration, const asSFuncPtr& function,
                    asDWORD callConvention) {
    checkRegistration(engine, engine->RegisterGlobalFunction(declaration, function, callConvention), declaration);
}

} // namespace dp

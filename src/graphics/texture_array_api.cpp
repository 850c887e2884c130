// The script type arrayTexture: a sequence of texture handles, registered
// after the other groups. Indices outside the sequence do nothing.
#include "api/api_groups.h"
#include "graphics/texture_handles.h"
#include "scriptapi/registration_check.h"

#include <cstdio>
#include <new>

namespace {

using dp::checkRegistration;

// More elements than any demo uses; a larger count is a script error, not
// a reason to allocate gigabytes.
constexpr int kMaxElements = 1 << 20;

void construct(ArrayTexture* self) { new (self) ArrayTexture(); }
void constructSized(int count, ArrayTexture* self) {
    new (self) ArrayTexture();
    if (count > kMaxElements) {
        std::fprintf(stderr, "demoplayer: arrayTexture(%d): more than %d elements, made empty\n", count, kMaxElements);
        return;
    }
    if (count > 0)
        self->items.resize(size_t(count));
}
void destruct(ArrayTexture* self) { self->~ArrayTexture(); }
ArrayTexture& assign(const ArrayTexture& other, ArrayTexture* self) {
    if (&other != self)
        self->items = other.items;
    return *self;
}

bool inRange(const ArrayTexture& a, int i) { return i >= 0 && size_t(i) < a.items.size(); }

void set(int i, TextureHandle texture, ArrayTexture* self) {
    if (inRange(*self, i))
        self->items[size_t(i)] = texture;
}
void get(int i, TextureHandle& out, ArrayTexture* self) {
    if (inRange(*self, i))
        out = self->items[size_t(i)];
}

} // namespace

void registerTextureArrayApi(asIScriptEngine* engine, ScriptHost&) {
    const char* type = "arrayTexture";
    checkRegistration(engine->RegisterObjectType(type, sizeof(ArrayTexture), asOBJ_VALUE | asGetTypeTraits<ArrayTexture>()),
                      type);
    auto behaviour = [&](asEBehaviours b, const char* decl, const asSFuncPtr& f) {
        checkRegistration(engine->RegisterObjectBehaviour(type, b, decl, f, asCALL_CDECL_OBJLAST), decl);
    };
    behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(construct));
    behaviour(asBEHAVE_CONSTRUCT, "void f(int)", asFUNCTION(constructSized));
    behaviour(asBEHAVE_DESTRUCT, "void f()", asFUNCTION(destruct));
    auto method = [&](const char* decl, const asSFuncPtr& f) {
        checkRegistration(engine->RegisterObjectMethod(type, decl, f, asCALL_CDECL_OBJLAST), decl);
    };
    method("arrayTexture &opAssign(const arrayTexture &in)", asFUNCTION(assign));
    method("void set(int,texture)", asFUNCTION(set));
    method("void get(int,texture &out)", asFUNCTION(get));
}

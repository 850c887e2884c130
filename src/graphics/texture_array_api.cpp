// The script type arrayTexture: a sequence of texture handles, registered
// after the other groups. Indices outside the sequence do nothing.
#include "graphics/texture_array_api.h"

#include "graphics/texture_handles.h"
#include "script/registration_helpers.h"

#include <cstdio>
#include <new>

namespace dp {

namespace {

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
    registerObjectType(engine, type, sizeof(ArrayTexture), asOBJ_VALUE | asGetTypeTraits<ArrayTexture>());
    auto behaviour = [&](asEBehaviours b, const char* decl, const asSFuncPtr& f) {
        registerBehaviour(engine, type, b, decl, f);
    };
    behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(construct));
    behaviour(asBEHAVE_CONSTRUCT, "void f(int)", asFUNCTION(constructSized));
    behaviour(asBEHAVE_DESTRUCT, "void f()", asFUNCTION(destruct));
    auto method = [&](const char* decl, const asSFuncPtr& f) {
        registerMethod(engine, type, decl, f);
    };
    method("arrayTexture &opAssign(const arrayTexture &in)", asFUNCTION(assign));
    method("void set(int,texture)", asFUNCTION(set));
    method("void get(int,texture &out)", asFUNCTION(get));
}

} // namespace dp

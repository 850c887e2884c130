// The script string type: the standard library's byte string held by value,
// with literals, comparison, concatenation, length, letter() and number
// texts.

#include "scriptapi/string_api.h"

#include <angelscript.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "core/runtime.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"
#include "scriptapi/string_number_text.h"

namespace dp {

namespace {

// Literals become strings up to their first NUL byte. The factory holds no
// state: each constant is its own allocation, freed when the engine lets go.
class StringFactory final : public asIStringFactory {
public:
    const void* GetStringConstant(const char* data, asUINT length) override {
        // strnlen stops at the first NUL but never reads past length, so "ab\0cd" with length 5
        // gives "ab".
        return new std::string(data, strnlen(data, length));
    }
    int ReleaseStringConstant(const void* text) override {
        delete static_cast<const std::string*>(text);
        return asSUCCESS;
    }
    // Either pointer may be null, so a caller can ask for the size first and copy into a buffer
    // afterwards. No terminating NUL is written.
    int GetRawStringData(const void* text, char* data, asUINT* length) const override {
        const auto* string = static_cast<const std::string*>(text);
        if (length) *length = static_cast<asUINT>(string->size());
        if (data) std::memcpy(data, string->data(), string->size());
        return asSUCCESS;
    }
};

// The factory has no state, so this one shared instance serves every engine that registers it.
StringFactory stringFactory;

// The one text every letter() call returns, kept per runtime.
struct StringLetter {
    std::string text;
};

void construct(std::string* self) {
    // The engine supplies the memory, so the string is built in place and later destroyed by
    // destruct without freeing that memory.
    new (self) std::string();
}
void copyConstruct(const std::string& other, std::string* self) {
    new (self) std::string(other);
}
void destruct(std::string* self) {
    self->~basic_string();
}

std::string& assign(const std::string& other, std::string& self) {
    return self = other;
}
std::string& append(const std::string& other, std::string& self) {
    return self += other;
}

// Byte-wise: the first differing byte decides, compared unsigned; a proper
// prefix is the smaller.
int compare(const std::string& other, const std::string& self) {
    // Example: "ab" against "abc" matches on the two common bytes, and the shorter one is smaller,
    // giving -1. memcmp compares bytes unsigned, so byte 0xE9 sorts after 'z'.
    size_t common = self.size() < other.size() ? self.size() : other.size();
    int order = std::memcmp(self.data(), other.data(), common);
    if (order != 0) return order < 0 ? -1 : 1;
    if (self.size() == other.size()) return 0;
    return self.size() < other.size() ? -1 : 1;
}
bool equals(const std::string& other, const std::string& self) {
    return self == other;
}
std::string concatenate(const std::string& other, const std::string& self) {
    return self + other;
}
asUINT length(const std::string& self) {
    return static_cast<asUINT>(self.size());
}

// Every call returns a reference to the same per-runtime string, so a second letter() overwrites
// the text an earlier call returned. "abc".letter(1) gives "b", while letter(3) or letter(-1)
// gives "".
std::string& letter(int index, const std::string& self) {
    std::string& shared = dp::currentRuntime().get<StringLetter>().text;
    if (index < 0 || static_cast<size_t>(index) >= self.size())
        shared.clear();
    else
        shared.assign(1, self[static_cast<size_t>(index)]);
    return shared;
}

// Text is a template argument, so each number type gets its own plain function that the engine can
// register with asFUNCTION.
template <class T, std::string (*Text)(T)> std::string& assignNumber(T value, std::string& self) {
    return self = Text(value);
}
template <class T, std::string (*Text)(T)> std::string& appendNumber(T value, std::string& self) {
    return self += Text(value);
}
template <class T, std::string (*Text)(T)> std::string addNumber(T value, const std::string& self) {
    return self + Text(value);
}
// Backs opAdd_r, used when the number is on the left: 5 + "x" gives "5x".
template <class T, std::string (*Text)(T)> std::string addNumberFirst(T value, const std::string& self) {
    return Text(value) + self;
}

// These wrappers give intText and uintText the exact std::string(T) signature that the Text
// template parameter requires.
std::string intTextOf(int value) {
    return intText(value);
}
std::string uintTextOf(asUINT value) {
    return uintText(value);
}
// bits, bits16 and bits8 arrive as their unsigned storage.
template <class T> std::string bitsTextOf(T value) {
    // uint16_t and uint8_t widen to bitsText's uint32_t, so bits8 255 reads "ff".
    return bitsText(value);
}

template <class T, std::string (*Text)(T)>
void registerNumber(asIScriptEngine* engine, const char* scriptType) {
    const std::string type = scriptType;
    // Declarations are built as strings so that the same four operators can be registered for each
    // number type.
    auto method = [&](const std::string& declaration, const asSFuncPtr& function) {
        dp::registerMethod(engine, "string", declaration.c_str(), function);
    };
    method("string &opAssign(" + type + ")", asFUNCTION((assignNumber<T, Text>)));
    method("string &opAddAssign(" + type + ")", asFUNCTION((appendNumber<T, Text>)));
    method("string opAdd(" + type + ") const", asFUNCTION((addNumber<T, Text>)));
    method("string opAdd_r(" + type + ") const", asFUNCTION((addNumberFirst<T, Text>)));
}

} // namespace

void registerStringApi(asIScriptEngine* engine, ScriptHost& host) {
    // asGetTypeTraits supplies the flags that tell the engine which constructors, destructor and
    // assignment std::string has.
    registerObjectType(engine, "string", sizeof(std::string), asOBJ_VALUE | asGetTypeTraits<std::string>());
    checkRegistration(engine, engine->RegisterStringFactory("string", &stringFactory), "string literals");
    auto behaviour = [&](asEBehaviours kind, const char* declaration, const asSFuncPtr& function) {
        registerBehaviour(engine, "string", kind, declaration, function);
    };
    behaviour(asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(construct));
    behaviour(asBEHAVE_CONSTRUCT, "void f(const string &in)", asFUNCTION(copyConstruct));
    behaviour(asBEHAVE_DESTRUCT, "void f()", asFUNCTION(destruct));
    auto method = [&](const char* declaration, const asSFuncPtr& function) {
        registerMethod(engine, "string", declaration, function);
    };
    method("string &opAssign(const string &in)", asFUNCTION(assign));
    method("string &opAddAssign(const string &in)", asFUNCTION(append));
    method("bool opEquals(const string &in) const", asFUNCTION(equals));
    method("int opCmp(const string &in) const", asFUNCTION(compare));
    method("string opAdd(const string &in) const", asFUNCTION(concatenate));
    method("uint length() const", asFUNCTION(length));
    method("string &letter(int) const", asFUNCTION(letter));

    // Double uses doubleText, which gives at least three exponent digits, for example 1e+006.
    registerNumber<double, doubleText>(engine, "double");
    registerNumber<int, intTextOf>(engine, "int");
    registerNumber<asUINT, uintTextOf>(engine, "uint");
    // The bits types are value types of their own (src/script/bits_types.h),
    // so these overloads are chosen over the uint ones: hexadecimal.
    registerNumber<uint32_t, bitsTextOf<uint32_t>>(engine, "bits");
    registerNumber<uint16_t, bitsTextOf<uint16_t>>(engine, "bits16");
    registerNumber<uint8_t, bitsTextOf<uint8_t>>(engine, "bits8");
}

} // namespace dp

/*
 * Registers the script value types bits, bits16 and bits8 over uint32_t, uint16_t and uint8_t.
 * BitsOps<T> supplies every behaviour as a static function that takes the object pointer last.
 * Each operand arrives widened to uint, the operation runs in 32 bits, and the result is truncated
 * back to T. For example, bits8 0xF0 | 0x1FF computes 0x1FF and stores 0xFF.
 */
#include "script/bits_types.h"

#include "script/registration_helpers.h"

#include <cstdint>
#include <string>

namespace dp {
namespace {

// The operations of one bits type over its storage T. Operands arrive as
// uint (any bits or integer converts to it) and results are cut to T.
template <class T> struct BitsOps {
    static T cut(uint32_t v) { return static_cast<T>(v); }
    static uint32_t wide(const T* self) { return *self; }

    static void construct(uint32_t value, T* self) { *self = cut(value); }
    static T value(const T* self) { return *self; }
    static T& assign(uint32_t value, T* self) { return *self = cut(value); }

    static T bitAnd(uint32_t v, const T* self) { return cut(wide(self) & v); }
    static T bitOr(uint32_t v, const T* self) { return cut(wide(self) | v); }
    static T bitXor(uint32_t v, const T* self) { return cut(wide(self) ^ v); }
    static T complement(const T* self) { return cut(~wide(self)); }
    // Shift counts use their low five bits, as the engine's integer shifts do.
    static T shiftLeft(uint32_t n, const T* self) { return cut(wide(self) << (n & 31)); }
    static T shiftRight(uint32_t n, const T* self) { return cut(wide(self) >> (n & 31)); }
    // ">>>" keeps the top bit of the type's own width.
    static T shiftRightArithmetic(uint32_t n, const T* self) {
        // kUnused counts the bits above T: 24 for bits8, 16 for bits16 and 0 for bits.
        constexpr int kUnused = 32 - 8 * static_cast<int>(sizeof(T));
        // Shifting left and then signed right copies T's top bit upward. For bits8 0x80 >>> 1,
        // widened is -128, the shift gives -64, and the cut leaves 0xC0.
        int32_t widened = static_cast<int32_t>(wide(self) << kUnused) >> kUnused;
        return cut(static_cast<uint32_t>(widened >> (n & 31)));
    }
    // Shift counts on the left of an operator are the operand (e.g. "1 << b").
    static T shiftLeftOf(uint32_t v, const T* self) { return cut(v << (wide(self) & 31)); }
    // In the reversed forms the bits value is the count, so b = 35 acts as a shift of 3 and 0x100
    // >> b gives 0x20.
    static T shiftRightOf(uint32_t v, const T* self) { return cut(v >> (wide(self) & 31)); }

    static T& andAssign(uint32_t v, T* self) { return *self = bitAnd(v, self); }
    static T& orAssign(uint32_t v, T* self) { return *self = bitOr(v, self); }
    static T& xorAssign(uint32_t v, T* self) { return *self = bitXor(v, self); }
    static T& shiftLeftAssign(uint32_t n, T* self) { return *self = shiftLeft(n, self); }
    static T& shiftRightAssign(uint32_t n, T* self) { return *self = shiftRight(n, self); }
    static T& shiftRightArithmeticAssign(uint32_t n, T* self) { return *self = shiftRightArithmetic(n, self); }

    // The operand is compared at full width without being cut, so bits8 1 does not equal 257 and
    // compares less than it.
    static bool equals(uint32_t v, const T* self) { return wide(self) == v; }
    static int compare(uint32_t v, const T* self) { return wide(self) < v ? -1 : wide(self) > v ? 1 : 0; }
};

template <class T> void registerBitsType(asIScriptEngine* engine, const char* type, const char* unsignedType) {
    using Ops = BitsOps<T>;
    const std::string self = type;
    // The lambda captures engine, type and self by reference; it runs only inside this call, while
    // they are alive.
    auto method = [&](const std::string& declaration, const asSFuncPtr& function) {
        registerMethod(engine, type, declaration.c_str(), function);
    };
    registerObjectType(engine, type, sizeof(T), asOBJ_VALUE | asOBJ_POD | asOBJ_APP_PRIMITIVE);
    registerBehaviour(engine, type, asBEHAVE_CONSTRUCT, "void f(uint)", asFUNCTION(Ops::construct));
    // The conversion returns T under the unsigned type's name, which lets bits flow into integer
    // arithmetic and calls.
    method(std::string(unsignedType) + " opImplConv() const", asFUNCTION(Ops::value));
    method(self + " &opAssign(uint)", asFUNCTION(Ops::assign));

    struct Named {
        const char* name;
        asSFuncPtr function;
    };
    // The reversed forms of &, | and ^ reuse the same function because order does not matter. The
    // shift reversals use the Of variants, where the bits value is the count. opUShr has no
    // reversed form.
    const Named binaries[] = {
        {"opAnd", asFUNCTION(Ops::bitAnd)},        {"opAnd_r", asFUNCTION(Ops::bitAnd)},
        {"opOr", asFUNCTION(Ops::bitOr)},          {"opOr_r", asFUNCTION(Ops::bitOr)},
        {"opXor", asFUNCTION(Ops::bitXor)},        {"opXor_r", asFUNCTION(Ops::bitXor)},
        {"opShl", asFUNCTION(Ops::shiftLeft)},     {"opShl_r", asFUNCTION(Ops::shiftLeftOf)},
        {"opShr", asFUNCTION(Ops::shiftRight)},    {"opShr_r", asFUNCTION(Ops::shiftRightOf)},
        {"opUShr", asFUNCTION(Ops::shiftRightArithmetic)},
    };
    // Each binary operator is const, takes a uint and returns a new value of the type.
    for (const Named& b : binaries)
        method(self + " " + b.name + "(uint) const", b.function);
    method(self + " opCom() const", asFUNCTION(Ops::complement));

    const Named assignments[] = {
        {"opAndAssign", asFUNCTION(Ops::andAssign)},
        {"opOrAssign", asFUNCTION(Ops::orAssign)},
        {"opXorAssign", asFUNCTION(Ops::xorAssign)},
        {"opShlAssign", asFUNCTION(Ops::shiftLeftAssign)},
        {"opShrAssign", asFUNCTION(Ops::shiftRightAssign)},
        {"opUShrAssign", asFUNCTION(Ops::shiftRightArithmeticAssign)},
    };
    // Compound assignments store the truncated result and return a reference to the object itself.
    for (const Named& a : assignments)
        method(self + " &" + a.name + "(uint)", a.function);

    method("bool opEquals(uint) const", asFUNCTION(Ops::equals));
    method("int opCmp(uint) const", asFUNCTION(Ops::compare));
}

} // namespace

// Each call registers its type before that type's behaviours and methods.
void registerBitsTypes(asIScriptEngine* engine) {
    registerBitsType<uint32_t>(engine, "bits", "uint");
    registerBitsType<uint16_t>(engine, "bits16", "uint16");
    registerBitsType<uint8_t>(engine, "bits8", "uint8");
}

} // namespace dp

// The scripts' free functions, the last registration group: logging, quality
// settings, random numbers, scalar math in the style of shading languages,
// number-to-text conversions and text utilities. Registered in this order.

#include "scriptapi/global_functions_api.h"

#include <angelscript.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/runtime.h"
#include "script/registration_helpers.h"
#include "script/script_runtime.h"
#include "scriptapi/global_function_ops.h"
#include "scriptapi/math_types.h"
#include "scriptapi/script_log.h"
#include "scriptapi/script_random.h"
#include "scriptapi/text_resource.h"

namespace dp {

namespace {

// Each wrapper looks up the current runtime at call time and hands the finished text to
// scriptLogWrite. The formatting and cutting are done by the global_function_ops helpers.
void logPrint(std::string text) { scriptLogWrite(dp::currentRuntime(), dp::logTextPlain(text)); }
void logPrint1f(const std::string& label, const float& v) {
    scriptLogWrite(dp::currentRuntime(), dp::logTextFloat(label, v));
}
void logPrint1v(const std::string& label, const D3DXVECTOR3& v) {
    scriptLogWrite(dp::currentRuntime(), dp::logTextVector(label, v));
}
void logPrint1m(const std::string& label, const D3DXMATRIX& m) {
    scriptLogWrite(dp::currentRuntime(), dp::logTextMatrix(label, m));
}

// Indexes 0 and 1 read the runtime's quality settings, and 2 and 3 always report 1. Any other
// index, negative ones included, reports 0.
int engineGetQualitySettings(int index) {
    const QualitySettings& q = dp::currentRuntime().quality;
    switch (index) {
    case 0:
        return q.reduceLOD ? 1 : 0;
    case 1:
        return q.pixShaders ? 1 : 0;
    case 2:
    case 3:
        return 1;
    default:
        return 0;
    }
}
// The two named queries go through the indexed one, so they always give the same answers as
// indexes 0 and 1.
int qualityReduceLOD() { return engineGetQualitySettings(0); }
int qualityPixShaders() { return engineGetQualitySettings(1); }

// Both draw from the single ScriptRandom of the current runtime, the generator that registerGroup
// reseeds.
float randf() { return dp::randf(dp::currentRuntime().get<ScriptRandom>()); }
int randInt(int n) { return dp::randInt(dp::currentRuntime().get<ScriptRandom>(), n); }

// Computed in double from the float argument and rounded on return.
float sinF(const float& x) { return static_cast<float>(std::sin(double(x))); }
float cosF(const float& x) { return static_cast<float>(std::cos(double(x))); }
float tanF(const float& x) { return static_cast<float>(std::tan(double(x))); }
float asinF(const float& x) { return static_cast<float>(std::asin(double(x))); }
float acosF(const float& x) { return static_cast<float>(std::acos(double(x))); }
float atanF(const float& x) { return static_cast<float>(std::atan(double(x))); }
float degreesF(const float& x) { return dp::degrees(x); }
float radiansF(const float& x) { return dp::radians(x); }
float powF(const float& x, const float& y) { return static_cast<float>(std::pow(double(x), double(y))); }
float sqrtF(const float& x) { return static_cast<float>(std::sqrt(double(x))); }
// abs, floor and ceil use the float overloads directly, with no round trip through double.
float absF(const float& x) { return std::fabs(x); }
float floorF(const float& x) { return std::floor(x); }
float ceilF(const float& x) { return std::ceil(x); }
float modF(const float& x, const float& y) { return dp::fmodTruncating(x, y); }
float fractF(const float& x) { return dp::fract(x); }
float minF(const float& a, const float& b) { return dp::minOf(a, b); }
float maxF(const float& a, const float& b) { return dp::maxOf(a, b); }
float clampF(const float& x, const float& lo, const float& hi) { return dp::clampTo(x, lo, hi); }
float mixF(const float& a, const float& b, const float& t) { return dp::mix(a, b, t); }
float stepF(const float& a, const float& b) { return dp::step(a, b); }
float smoothstepF(const float& e0, const float& e1, const float& x) { return dp::smoothstep(e0, e1, x); }
int floatToInt(const float& x) { return dp::floatToInt(x); }
// An int beyond float's 24-bit mantissa rounds to the nearest float: 16777217 gives 16777216.
float intToFloat(const int& x) { return static_cast<float>(x); }

// Each conversion assigns to the script's inout string and replaces whatever it held.
void intToChar(int v, std::string& out) { out = dp::intToChar(v); }
void intToString(int v, std::string& out) { out = dp::intToStringDecimal(v); }
void intToStringAsHex(int v, std::string& out) { out = dp::intToStringHex(v); }
void intToStringAsBinary(int v, std::string& out) { out = dp::intToStringBinary(v); }
void floatToString(float v, std::string& out) { out = dp::floatToStringFixed(v); }
// Returns the length in bytes, not in characters.
int strlenF(const std::string& s) { return static_cast<int>(s.size()); }
void substr(const std::string& s, int start, int count, std::string& out) {
    out = dp::substring(s, start, count);
}
// The text is read into a local, so out changes only when loadTextResource reports success. A
// failed load leaves the script's string as it was.
void loadStringFromFile(const std::string& name, std::string& out) {
    std::string text;
    if (dp::loadTextResource(dp::currentRuntime(), name, text))
        out = text;
}

// In this file's own namespace, so each name below is the script's
// wrapper above and never a same-named function of the subsystem.
void registerGroup(asIScriptEngine* engine) {
    // Every compiled scriplet reseeds the one generator (with the calendar
    // time, or the player's fixed seed).
    dp::runtimeOf(engine).get<ScriptRandom>().reseedForScriplet();

    // Forwards each declaration and its function pointer to registerGlobal for this engine.
    auto global = [&](const char* decl, const asSFuncPtr& f) {
        dp::registerGlobal(engine, decl, f);
    };
    // The script declaration takes the string by value, matching the wrapper's parameter.
    global("void logPrint(string)", asFUNCTION(logPrint));
    global("void logPrint1f(string &in,float &in)", asFUNCTION(logPrint1f));
    global("void logPrint1v(string &in,vector3 &in)", asFUNCTION(logPrint1v));
    global("void logPrint1m(string &in,matrix4 &in)", asFUNCTION(logPrint1m));
    global("int engineGetQualitySettings(int)", asFUNCTION(engineGetQualitySettings));
    global("int engineGetQualitySettings_ReduceLOD()", asFUNCTION(qualityReduceLOD));
    global("int engineGetQualitySettings_PixShaders()", asFUNCTION(qualityPixShaders));
    global("float randf()", asFUNCTION(randf));
    // The script name is rand, bound to the randInt wrapper.
    global("int rand(int)", asFUNCTION(randInt));
    // Each float &in in these declarations matches a const float& parameter of its wrapper.
    global("float sin(float &in)", asFUNCTION(sinF));
    global("float cos(float &in)", asFUNCTION(cosF));
    global("float tan(float &in)", asFUNCTION(tanF));
    global("float asin(float &in)", asFUNCTION(asinF));
    global("float acos(float &in)", asFUNCTION(acosF));
    global("float atan(float &in)", asFUNCTION(atanF));
    global("float degrees(float &in)", asFUNCTION(degreesF));
    global("float radians(float &in)", asFUNCTION(radiansF));
    global("float pow(float &in,float &in)", asFUNCTION(powF));
    global("float sqrt(float &in)", asFUNCTION(sqrtF));
    global("float abs(float &in)", asFUNCTION(absF));
    global("float floor(float &in)", asFUNCTION(floorF));
    global("float ceil(float &in)", asFUNCTION(ceilF));
    global("float mod(float &in,float &in)", asFUNCTION(modF));
    global("float fract(float &in)", asFUNCTION(fractF));
    global("float min(float &in,float &in)", asFUNCTION(minF));
    global("float max(float &in,float &in)", asFUNCTION(maxF));
    // The arguments reach clampTo in the order value, low, high.
    global("float clamp(float &in,float &in,float &in)", asFUNCTION(clampF));
    global("float mix(float &in,float &in,float &in)", asFUNCTION(mixF));
    // Returns 0 when the first argument is at least the second: step(2, 1) gives 0 and step(1, 2)
    // gives 1.
    global("float step(float &in,float &in)", asFUNCTION(stepF));
    global("float smoothstep(float &in,float &in,float &in)", asFUNCTION(smoothstepF));
    // For NaN or a value out of int range, the script gets INT32_MIN instead of an error.
    global("int floatToInt(float &in)", asFUNCTION(floatToInt));
    global("float intToFloat(int &in)", asFUNCTION(intToFloat));
    // string &inout lets the wrapper write its result into the caller's variable.
    global("void intToChar(int,string &inout)", asFUNCTION(intToChar));
    global("void intToString(int,string &inout)", asFUNCTION(intToString));
    global("void intToStringAsHex(int,string &inout)", asFUNCTION(intToStringAsHex));
    global("void intToStringAsBinary(int,string &inout)", asFUNCTION(intToStringAsBinary));
    global("void floatToString(float,string &inout)", asFUNCTION(floatToString));
    global("int strlen(string &in)", asFUNCTION(strlenF));
    global("void substr(string &in,int,int,string &inout)", asFUNCTION(substr));
    // After a failed load, the inout string keeps its previous contents.
    global("void loadStringFromFile(string &in,string &inout)", asFUNCTION(loadStringFromFile));
}

} // namespace

void registerGlobalFunctionsApi(asIScriptEngine* engine, ScriptHost&) { registerGroup(engine); }

} // namespace dp

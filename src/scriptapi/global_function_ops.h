#pragma once
// The global script functions that compute something of their own: log
// texts, the random numbers, scalar math in the style of shading languages,
// number-to-text conversions and text utilities. Registration lives in
// global_functions_api.cpp; these are kept apart so tests can call them.

#include <cstdint>
#include <string>
#include <string_view>

#include "scriptapi/math_types.h"

namespace dp {

class ScriptRandom;

// Log texts, cut to fit the buffers the log functions always had: 127
// characters after formatting for one value or vector, 1023 for a matrix
// and for plain logPrint.
inline constexpr std::size_t kLogValueLimit = 127;
inline constexpr std::size_t kLogMatrixLimit = 1023;
inline constexpr std::size_t kLogPlainLimit = 1023;

std::string logTextFloat(std::string_view label, float v);             // "%s %f"
std::string logTextVector(std::string_view label, const D3DXVECTOR3& v); // "%s %f %f %f"
std::string logTextMatrix(std::string_view label, const D3DXMATRIX& m); // label, then 4 rows
std::string logTextPlain(std::string_view text);

// (rand() mod 10000) / 9999.0: 0.0 ... 1.0, both included.
float randf(ScriptRandom& random);
// rand() mod n with the sign of rand() (so 0 ... |n| - 1). n = 0 gives 0.
int32_t randInt(ScriptRandom& random, int32_t n);

float degrees(float x); // x * 180 / 3.14159265
float radians(float x); // x * 3.14159265 / 180
float fmodTruncating(float x, float y);
float fract(float x);
float minOf(float a, float b); // a when b > a, else b
float maxOf(float a, float b); // a when b < a, else b
float clampTo(float x, float lo, float hi); // lo tested first
float mix(float a, float b, float t);
float step(float a, float b); // 0 when a >= b, else 1
float smoothstep(float e0, float e1, float x);
// Truncation toward zero. A value outside the int range (or NaN) gives
// INT32_MIN, the integer-indefinite value the original processor's
// conversion produces.
int32_t floatToInt(float x);

std::string intToChar(int32_t v);          // one byte, the low 8 bits; empty when they are 0
std::string intToStringDecimal(int32_t v); // "%d"
std::string intToStringHex(int32_t v);     // "%X" of the 32-bit pattern
std::string intToStringBinary(int32_t v);  // 32 digits, most significant first
std::string floatToStringFixed(float v);   // "%lf"
// count bytes from start (fewer at the end); a negative count takes the rest;
// a negative start or one beyond the end gives the empty string.
std::string substring(std::string_view s, int32_t start, int32_t count);

} // namespace dp

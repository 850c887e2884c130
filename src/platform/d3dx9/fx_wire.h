#pragma once
// Byte encodings of shader requests and results: the messages between the
// player and its compiler process, and the payload of disk-cache records.
// Decoding checks every length against what is left, so damaged or
// truncated bytes give false, never a crash or a huge allocation.

#include "platform/d3dx9/fx_compiled_shader.h"

#include <string>
#include <string_view>

namespace dp::fx {

std::string encodeRequest(const ShaderRequest& request);
bool decodeRequest(std::string_view bytes, ShaderRequest& out);

// defaultRegisters and processFailure are not part of the encoding: the
// former is worked out by the player, the latter never leaves it.
std::string encodeResult(const CompiledShader& shader);
bool decodeResult(std::string_view bytes, CompiledShader& out);

// The compiler's answer: its times and the result.
std::string encodeResponse(const CompiledShader& shader, const TranslateTimes& times);
bool decodeResponse(std::string_view bytes, CompiledShader& out, TranslateTimes& times);

} // namespace dp::fx

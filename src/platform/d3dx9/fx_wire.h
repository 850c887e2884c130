#pragma once
// Byte encodings of shader requests and results: the messages between the
// player and its compiler process, and the payload of disk-cache records.
// Decoding checks every length against what is left, so damaged or
// truncated bytes give false, never a crash or a huge allocation.

#include "platform/d3dx9/fx_compiled_shader.h"

#include <string>
#include <string_view>
#include <vector>

namespace dp::fx {

std::string encodeRequest(const ShaderRequest& request);
bool decodeRequest(std::string_view bytes, ShaderRequest& out);

// One message to the compiler: the shaders of one file, in order.
std::string encodeRequests(const std::vector<ShaderRequest>& requests);
bool decodeRequests(std::string_view bytes, std::vector<ShaderRequest>& out);

// defaultRegisters and processFailure are not part of the encoding: the
// former is worked out by the player, the latter never leaves it.
std::string encodeResult(const CompiledShader& shader);
bool decodeResult(std::string_view bytes, CompiledShader& out);

// The compiler's answer to one message: its times and a result for each
// request up to and including the first that failed.
std::string encodeResponses(const std::vector<CompiledShader>& shaders, const TranslateTimes& times);
bool decodeResponses(std::string_view bytes, std::vector<CompiledShader>& out, TranslateTimes& times);

} // namespace dp::fx

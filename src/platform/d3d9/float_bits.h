#pragma once
// A float handed to a DWORD-valued state call (fog start and end, point
// size, depth bias, effect state values) travels as its bit pattern.

#include "platform/d3d9/windows_types.h"

#include <bit>

namespace dp {

inline DWORD floatBits(float v) { return std::bit_cast<DWORD>(v); }

} // namespace dp

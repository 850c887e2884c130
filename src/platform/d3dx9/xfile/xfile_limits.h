#pragma once
// Limits that keep hostile files from exhausting the stack or memory.

#include <cstddef>

namespace dp::xfile {

inline constexpr int kMaxObjectDepth = 64;        // nested data objects
inline constexpr int kMaxTemplateDepth = 16;      // templates used inside templates
inline constexpr size_t kMaxInflated = 256u << 20; // bytes a compressed file may inflate to

} // namespace dp::xfile

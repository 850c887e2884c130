#pragma once
// Reads a conformance case file (JSON, format "d3d9-ffp-conformance/1").
// The file is outside input: nothing in it is trusted, every name must be a
// known Direct3D name, every list the size its fields announce, and every
// size one a device could make. On failure the result is false and `error`
// names the case, the step and what is wrong with it.

#include <string>
#include <string_view>

#include "tools/d3d9replay/case_model.h"

namespace dp::replay {

bool readCaseFile(std::string_view text, CaseFile& out, std::string& error);

// Largest texture or render-target edge and texel count a case may ask for,
// so a damaged file cannot make the runner allocate without bound.
constexpr UINT kMaxEdge = 8192;
constexpr uint64_t kMaxTexels = 1u << 24;

}  // namespace dp::replay

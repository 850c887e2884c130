#pragma once
// The engine's parser and compiler recurse once per level of nesting, and
// nested conditional operators take them time that grows steeply with the
// depth. A scriplet nested absurdly deep would overflow the stack or stall
// the build, so the host measures the nesting first and refuses such a
// source with a compiler-style message.

#include <cstddef>
#include <string>

namespace dp {

struct SourceLimitFault {
    bool found = false;
    int row = 0;    // from 1
    int column = 0; // from 1
    std::string message;
};

// Scans the (preprocessed) text, skipping comments and string literals.
SourceLimitFault checkSourceLimits(const std::string& text);

} // namespace dp

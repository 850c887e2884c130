#pragma once
// One line that says why a scriplet failed to compile, from the report that
// compileScriplet leaves in its errorText: the preprocessor's message, the
// first compiler message with its line, or "No render() function". The full
// report (quoted line and caret) is what `demoplayer --check` prints.

#include <string>

namespace dp {

std::string summariseCompileFailure(const std::string& errorText);

} // namespace dp
